#include "platform/os/Url.h"

#include "tests/platform/os/TextTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using platform::Url;

namespace {

using Cases = std::vector<std::pair<const char*, const char*>>;

void expectResolutions(const Url& base, const Cases& cases)
{
    for (const auto& [reference, expected] : cases) {
        std::optional<Url> resolved = Url::parse(reference, base);
        ASSERT_TRUE(resolved.has_value()) << "reference \"" << reference << "\"";
        EXPECT_EQ(resolved->absoluteString(), expected) << "reference \"" << reference << "\"";
        EXPECT_TRUE(resolved->isAbsolute());
        // What we produce must itself be a URL that reads back the same.
        std::optional<Url> reparsed = Url::parse(resolved->absoluteString());
        ASSERT_TRUE(reparsed.has_value());
        EXPECT_EQ(reparsed->host(), resolved->host());
        EXPECT_EQ(reparsed->rawPath(), resolved->rawPath());
        EXPECT_EQ(reparsed->query(), resolved->query());
    }
}

// Python's quote with the given safe characters, over the raw bytes.
std::string pythonQuote(const std::string& bytes, const std::string& safe)
{
    textsupport::ScratchFolder folder;
    std::string file = folder.write("input", bytes);
    std::optional<std::string> out
        = textsupport::runCommand("python3 -c \"import sys,urllib.parse;"
                                  "sys.stdout.write(urllib.parse.quote(open(sys.argv[1],'rb')"
                                  ".read(), safe=sys.argv[2]))\" '"
            + file + "' '" + safe + "'");
    EXPECT_TRUE(out.has_value()) << "python3 failed";
    return out.value_or("");
}

TEST(Url, ResolvesTheNormalExamplesOfRfc3986)
{
    std::optional<Url> base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    expectResolutions(*base,
        {
            { "g:h", "g:h" },
            { "g", "http://a/b/c/g" },
            { "./g", "http://a/b/c/g" },
            { "g/", "http://a/b/c/g/" },
            { "/g", "http://a/g" },
            { "//g", "http://g" },
            { "?y", "http://a/b/c/d;p?y" },
            { "g?y", "http://a/b/c/g?y" },
            { "#s", "http://a/b/c/d;p?q#s" },
            { "g#s", "http://a/b/c/g#s" },
            { "g?y#s", "http://a/b/c/g?y#s" },
            { ";x", "http://a/b/c/;x" },
            { "g;x", "http://a/b/c/g;x" },
            { "g;x?y#s", "http://a/b/c/g;x?y#s" },
            { "", "http://a/b/c/d;p?q" },
            { ".", "http://a/b/c/" },
            { "./", "http://a/b/c/" },
            { "..", "http://a/b/" },
            { "../", "http://a/b/" },
            { "../g", "http://a/b/g" },
            { "../..", "http://a/" },
            { "../../", "http://a/" },
            { "../../g", "http://a/g" },
        });
}

TEST(Url, ResolvesTheAbnormalExamplesOfRfc3986)
{
    std::optional<Url> base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    expectResolutions(*base,
        {
            { "../../../g", "http://a/g" },
            { "../../../../g", "http://a/g" },
            { "/./g", "http://a/g" },
            { "/../g", "http://a/g" },
            { "g.", "http://a/b/c/g." },
            { ".g", "http://a/b/c/.g" },
            { "g..", "http://a/b/c/g.." },
            { "..g", "http://a/b/c/..g" },
            { "./../g", "http://a/b/g" },
            { "./g/.", "http://a/b/c/g/" },
            { "g/./h", "http://a/b/c/g/h" },
            { "g/../h", "http://a/b/c/h" },
            { "g;x=1/./y", "http://a/b/c/g;x=1/y" },
            { "g;x=1/../y", "http://a/b/c/y" },
            { "g?y/./x", "http://a/b/c/g?y/./x" },
            { "g?y/../x", "http://a/b/c/g?y/../x" },
            { "g#s/./x", "http://a/b/c/g#s/./x" },
            { "g#s/../x", "http://a/b/c/g#s/../x" },
            { "http:g", "http:g" },
        });
}

TEST(Url, ResolutionAgreesWithPythonForRedirectLocations)
{
    // Redirect targets as servers send them, against a base with user, port and query.
    const std::string base = "https://user@example.com:8443/x/y/z?k=v";
    const std::vector<std::string> references = { "/login?next=%2Fhome", "../up", "//cdn.example.net/a.png", "?page=2",
        "#top", "./same/./dir/../file", "https://other.example/", "z2", "" };
    std::optional<Url> parsedBase = Url::parse(base);
    ASSERT_TRUE(parsedBase);
    for (const std::string& reference : references) {
        std::optional<std::string> expected = textsupport::runCommand(
            "python3 -c \"import sys,urllib.parse;sys.stdout.write(urllib.parse.urljoin(sys.argv[1], sys.argv[2]))\" '"
            + base + "' '" + reference + "'");
        ASSERT_TRUE(expected) << "python3 failed";
        std::optional<Url> resolved = Url::parse(reference, *parsedBase);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), *expected) << reference;
    }
}

TEST(Url, ResolutionNeedsAnAbsoluteBase)
{
    std::optional<Url> relativeBase = Url::parse("b/c");
    ASSERT_TRUE(relativeBase);
    EXPECT_FALSE(relativeBase->isAbsolute());
    EXPECT_FALSE(Url::parse("g", *relativeBase));
    std::optional<Url> base = Url::parse("http://a/b");
    ASSERT_TRUE(base);
    EXPECT_FALSE(Url::parse("g h", *base)) << "an illegal reference stays illegal";
}

TEST(Url, RefusesIllegalCharactersBadEscapesAndBadPorts)
{
    const std::vector<std::string> refused = {
        "http://example.com/a b",
        "http://exa mple.com/",
        " http://example.com/",
        "http://example.com/\xE4\xB8\xAD",
        "http://\xE4\xBE\x8B\xE5\xAD\x90.com/",
        "http://example.com/\x01",
        "http://example.com/\x7F",
        std::string("http://example.com/a\0b", 22),
        "http://example.com/\"q\"",
        "http://example.com/<x>",
        "http://example.com/{x}",
        "http://example.com/a|b",
        "http://example.com/a\\b",
        "http://example.com/a^b",
        "http://example.com/a`b",
        "http://example.com/%zz",
        "http://example.com/%4",
        "http://example.com/%",
        "http://example.com/?q=%G1",
        "http://example.com:99999/",
        "http://example.com:65536/",
        "http://example.com:8o/",
        "http://example.com:-1/",
        "http://example.com:80:81/",
        "http://[::1/",
        "http://::1/",
        "http://[zz::1]/",
        "http://[::1]x/",
        "http://example.com/a[b]",
        "http://example.com/#frag#ment",
        "http://.example.com/",
        "http://./",
        "https://..example.com:443/",
        "http://user@.example.com/",
        "http://www..example.com/",
        "http://a@b@example.com/",
        "1http://example.com/",
        ":no-scheme",
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(Url::parse(text)) << "accepted \"" << text << "\"";
    // A colon is fine in a path once a scheme is there, and in a later segment of a relative path.
    EXPECT_TRUE(Url::parse("a:b:c/d"));
    EXPECT_TRUE(Url::parse("./b:c"));
    EXPECT_FALSE(Url::parse("b:c/d:e:f g"));
}

TEST(Url, ReadsComponents)
{
    std::optional<Url> url = Url::parse("HTTP://us%40er:p%3Ass@Example.COM:8080/a%20b/c?x=1&y=%26#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "HTTP");
    EXPECT_EQ(url->host(), "Example.COM");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->user(), "us@er");
    EXPECT_EQ(url->password(), "p:ss");
    EXPECT_TRUE(url->hasPassword());
    EXPECT_EQ(url->path(), "/a b/c");
    EXPECT_EQ(url->rawPath(), "/a%20b/c");
    EXPECT_EQ(url->query(), "x=1&y=%26");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->requestTarget(), "/a%20b/c?x=1&y=%26");
    EXPECT_EQ(url->origin(), "HTTP://Example.COM:8080");
    EXPECT_EQ(url->authority(), "us%40er:p%3Ass@Example.COM:8080");
    EXPECT_FALSE(url->isFileUrl());

    std::optional<Url> plain = Url::parse("http://example.com");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->port().has_value());
    EXPECT_EQ(plain->user(), "");
    EXPECT_FALSE(plain->hasPassword());
    EXPECT_EQ(plain->requestTarget(), "/");
    EXPECT_FALSE(plain->query().has_value());

    std::optional<Url> emptyPort = Url::parse("http://example.com:/x?");
    ASSERT_TRUE(emptyPort);
    EXPECT_FALSE(emptyPort->port().has_value());
    EXPECT_EQ(emptyPort->query(), "");
    EXPECT_EQ(emptyPort->requestTarget(), "/x?");
    EXPECT_EQ(Url::parse("http://example.com:0/")->port(), 0);
    EXPECT_EQ(Url::parse("http://example.com:65535/")->port(), 65535);
}

TEST(Url, ReadsIpv6Literals)
{
    std::optional<Url> url = Url::parse("http://[2001:db8::7]:8443/p?q");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "2001:db8::7");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->origin(), "http://[2001:db8::7]:8443");
    EXPECT_EQ(url->requestTarget(), "/p?q");

    std::optional<Url> loopback = Url::parse("http://[::1]/");
    ASSERT_TRUE(loopback);
    EXPECT_EQ(loopback->host(), "::1");
    EXPECT_FALSE(loopback->port());

    std::optional<Url> mapped = Url::parse("http://[::ffff:127.0.0.1]:80");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->host(), "::ffff:127.0.0.1");

    std::optional<Url> zoned = Url::parse("http://[fe80::1%25eth0]/");
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->host(), "fe80::1%25eth0");
    EXPECT_FALSE(Url::parse("http://[fe80::1%eth0]/"));
    EXPECT_TRUE(Url::parse("http://[v1.fe:80]/"));
    EXPECT_FALSE(Url::parse("http://[1:2:3:4:5:6:7:8:9]/"));
}

TEST(Url, FileUrlsEscapeWhatAPathMayHold)
{
    Url url = Url::fileUrl("/tmp/a b#1?%.txt");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b%231%3F%25.txt");
    EXPECT_TRUE(url.isFileUrl());
    EXPECT_EQ(url.path(), "/tmp/a b#1?%.txt");
    EXPECT_FALSE(url.query());

    Url chinese = Url::fileUrl("/data/\xE8\xAF\xAD\xE9\x9F\xB3.amr");
    EXPECT_EQ(chinese.absoluteString(), "file:///data/%E8%AF%AD%E9%9F%B3.amr");
    EXPECT_EQ(chinese.path(), "/data/\xE8\xAF\xAD\xE9\x9F\xB3.amr");
    EXPECT_TRUE(Url::parse("FILE:///x")->isFileUrl());
}

TEST(Url, QueryComponentsMatchPythonQuote)
{
    const std::vector<std::string> inputs = { "&", "=", "+", "#", " ", "a b", "a+b=c&d#e",
        "\xE4\xB8\xAD\xE6\x96\x87 \xE6\xB5\x8B\xE8\xAF\x95", "100%", "~user/._-", "\x01\x7F\xFF", "" };
    for (const std::string& input : inputs)
        EXPECT_EQ(platform::encodeQueryComponent(input), pythonQuote(input, "-_.~")) << input;
    // The pieces a server would misread if they went out raw.
    EXPECT_EQ(platform::encodeQueryComponent("a&b=c+d #"), "a%26b%3Dc%2Bd%20%23");
}

TEST(Url, EscapingIllegalCharactersKeepsReservedOnes)
{
    EXPECT_EQ(platform::escapeUrlIllegalCharacters("http://h/p a?x=1&y=2+3#f"), "http://h/p%20a?x=1&y=2+3#f");
    EXPECT_EQ(platform::escapeUrlIllegalCharacters("a\"<>\\^`{|}b"), "a%22%3C%3E%5C%5E%60%7B%7C%7Db");
    EXPECT_EQ(platform::escapeUrlIllegalCharacters("\xE4\xB8\xAD"), "%E4%B8%AD");
    // An existing escape stays; a stray '%' is escaped so the result parses.
    EXPECT_EQ(platform::escapeUrlIllegalCharacters("%41%zz%"), "%41%25zz%25");
    for (std::string text : { "http://h/p a", "http://h/%", "http://h/\x01\xFF", "http://h/\"{}\"" })
        EXPECT_TRUE(Url::parse(platform::escapeUrlIllegalCharacters(text))) << text;
}

TEST(Url, FormEscapingLeavesOnlyLettersDigitsAndThreeMarks)
{
    EXPECT_EQ(platform::kFormForcedEscapes.size(), 30u);
    std::string everyAscii;
    for (int c = 0x20; c < 0x7F; ++c) {
        if (c != '~')
            everyAscii += static_cast<char>(c);
    }
    std::string withChinese = everyAscii + "\xE4\xB8\xAD\xE6\x96\x87";
    EXPECT_EQ(platform::escapeUrlIllegalCharacters(withChinese, platform::kFormForcedEscapes),
        pythonQuote(withChinese, "-_."));
    EXPECT_EQ(platform::escapeUrlIllegalCharacters("~", platform::kFormForcedEscapes), "%7E");

    // The same in another encoding: the escaped bytes are that encoding's bytes.
    std::string text = "\xE4\xB8\xAD a&b";
    std::optional<std::string> gbk
        = platform::escapeUrlIllegalCharacters(text, platform::kFormForcedEscapes, platform::kGBKStringEncoding);
    ASSERT_TRUE(gbk);
    std::optional<std::string> gbkBytes = textsupport::runCommand("printf '%s' '" + text + "' | iconv -f UTF-8 -t GBK");
    ASSERT_TRUE(gbkBytes);
    EXPECT_EQ(*gbk, pythonQuote(*gbkBytes, "-_."));
    EXPECT_EQ(platform::escapeUrlIllegalCharacters(text, platform::kFormForcedEscapes, platform::kUTF8StringEncoding),
        pythonQuote(text, "-_."));
    EXPECT_FALSE(platform::escapeUrlIllegalCharacters(
        "\xE4\xB8\xAD", platform::kFormForcedEscapes, platform::kISOLatin1StringEncoding));
    EXPECT_FALSE(platform::escapeUrlIllegalCharacters("\xC3", {}, platform::kUTF8StringEncoding));
}

TEST(Url, PercentDecoding)
{
    EXPECT_EQ(platform::percentDecode("%E4%b8%AD%20a+b"), "\xE4\xB8\xAD a+b");
    EXPECT_EQ(platform::percentDecode(""), "");
    EXPECT_EQ(platform::percentDecode("%00"), std::string(1, '\0'));
    EXPECT_FALSE(platform::percentDecode("%4"));
    EXPECT_FALSE(platform::percentDecode("%G0"));
    EXPECT_FALSE(platform::percentDecode("abc%"));
    for (std::string text : { "a b&c=d", "\xE4\xB8\xAD\xE6\x96\x87", "%", "\x01\xFF" })
        EXPECT_EQ(platform::percentDecode(platform::encodeQueryComponent(text)), text);
}

} // namespace
