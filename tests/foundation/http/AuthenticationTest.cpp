#include "foundation/http/AuthenticationDialog.h"
#include "foundation/http/HTTPRequest.h"
#include "platform/crypto/Md5.h"
#include "platform/net/HttpAuthentication.h"
#include "platform/os/StringUtil.h"
#include "tests/foundation/http/HttpTestHarness.h"
#include "tests/foundation/http/TestUtil.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProcessUtil.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using foundation::AuthenticationDialog;
using foundation::AuthenticationErrorType;
using foundation::HTTPRequest;
using foundation::HTTPRequestPtr;
using foundation::InternalErrorWhileApplyingCredentialsType;
using foundation::ScriptedAuthenticationPresenter;

using namespace http_test;
using testsupport::TestConnection;
using testsupport::TestHttpServer;
using testsupport::TestRequest;
using testsupport::TestResponse;

namespace {

std::string basic(const std::string& user, const std::string& password)
{
    std::string pair = user + ":" + password;
    return "Basic " + HTTPRequest::base64forData(platform::Bytes(pair.begin(), pair.end()));
}

// A route that wants Basic credentials user/password; anything else gets a 401.
testsupport::TestHandler basicProtected(std::string realm, std::string user, std::string password)
{
    return [=](const TestRequest& request, TestConnection& connection) {
        if (request.header("Authorization").value_or("") == basic(user, password)) {
            connection.respond(TestResponse::make(200, "secret " + request.path));
            return;
        }
        connection.respond(TestResponse::make(401, "no", { { "WWW-Authenticate", "Basic realm=\"" + realm + "\"" } }));
    };
}

std::string digestParam(const std::string& header, const std::string& name)
{
    auto at = header.find(name + "=");
    if (at == std::string::npos)
        return {};
    at += name.size() + 1;
    if (header[at] == '"') {
        auto end = header.find('"', at + 1);
        return header.substr(at + 1, end - at - 1);
    }
    auto end = header.find_first_of(", ", at);
    return header.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

} // namespace

// Waits, without running the main loop, until every request has met its
// challenge and handed the question on (it then waits, not complete).
bool waitUntilAllAsk(const std::vector<std::shared_ptr<HTTPRequest>>& requests, int kind)
{
    for (int i = 0; i < 500; ++i) {
        bool all = true;
        for (auto& r : requests)
            all = all && r->authenticationNeeded() == kind && !r->complete();
        if (all) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {

class AuthenticationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        HTTPRequest::clearSession();
        for (auto& entry : HTTPRequest::sessionProxyCredentialsStore())
            HTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(entry.credentials);
    }
    void TearDown() override
    {
        server.stop();
        HTTPRequest::clearSession();
        AuthenticationDialog::setPresenter(nullptr);
    }
    std::shared_ptr<HTTPRequest> request(const std::string& path)
    {
        return HTTPRequest::requestWithURL(*platform::Url::parse(server.url(path)));
    }
    TestHttpServer server;
};

} // namespace

TEST_F(AuthenticationTest, BasicCredentialsFromTheRequestAreSentAfterTheChallengeAndReusedPreemptively)
{
    server.onPrefix("/school/", basicProtected("School", "teacher", "chalk"));
    auto first = request("/school/a");
    first->setUsername("teacher");
    first->setPassword("chalk");
    ASSERT_TRUE(runRequest(first));
    ASSERT_FALSE(first->error()) << first->error()->description();
    EXPECT_EQ(bodyText(first), "secret /school/a");
    EXPECT_EQ(first->authenticationScheme().value_or(""), "Basic");
    EXPECT_EQ(first->authenticationRealm().value_or(""), "School");
    EXPECT_EQ(first->authenticationRetryCount(), 1);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].header("Authorization"));
    EXPECT_EQ(log[1].header("Authorization").value_or(""), basic("teacher", "chalk"));
    ASSERT_EQ(HTTPRequest::sessionCredentialsStore().size(), 1u);

    // Another path of the same server: the credentials go out before any challenge.
    server.clearLog();
    auto second = request("/school/b");
    ASSERT_TRUE(runRequest(second));
    EXPECT_EQ(bodyText(second), "secret /school/b");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization").value_or(""), basic("teacher", "chalk"));

    // Credentials in the URL answer without anyone being asked.
    HTTPRequest::clearSession();
    server.clearLog();
    auto inUrl = HTTPRequest::requestWithURL(
        *platform::Url::parse("http://teacher:chalk@127.0.0.1:" + std::to_string(server.port()) + "/school/c"));
    ASSERT_TRUE(runRequest(inUrl));
    EXPECT_EQ(bodyText(inUrl), "secret /school/c");
    EXPECT_EQ(HTTPRequest::sessionCredentialsStore().size(), 1u);
}

TEST_F(AuthenticationTest, RefusedPasswordFailsWithCode3AndLeavesTheSessionStore)
{
    std::atomic<int> challenges { 0 };
    server.on("/locked", [&](const TestRequest&, TestConnection& connection) {
        ++challenges;
        connection.respond(TestResponse::make(401, "no", { { "WWW-Authenticate", "Basic realm=\"Locked\"" } }));
    });
    auto locked = request("/locked");
    locked->setUsername("teacher");
    locked->setPassword("wrong");
    ASSERT_TRUE(runRequest(locked));
    ASSERT_TRUE(locked->error());
    EXPECT_EQ(locked->error()->code(), AuthenticationErrorType);
    EXPECT_EQ(locked->error()->localizedDescription(), "Authentication needed");
    // Tried once with the credentials, and not again: no endless loop.
    EXPECT_EQ(challenges.load(), 2);
    EXPECT_TRUE(HTTPRequest::sessionCredentialsStore().empty());

    // Nobody to ask and no credentials: code 3 at once.
    auto bare = request("/locked");
    ASSERT_TRUE(runRequest(bare));
    ASSERT_TRUE(bare->error());
    EXPECT_EQ(bare->error()->code(), AuthenticationErrorType);

    // A challenge with no scheme we can answer: code 7.
    server.on(
        "/negotiate", TestHttpServer::reply(TestResponse::make(401, "", { { "WWW-Authenticate", "Negotiate" } })));
    auto negotiate = request("/negotiate");
    negotiate->setUsername("u");
    negotiate->setPassword("p");
    ASSERT_TRUE(runRequest(negotiate));
    ASSERT_TRUE(negotiate->error());
    EXPECT_EQ(negotiate->error()->code(), InternalErrorWhileApplyingCredentialsType);
    EXPECT_EQ(negotiate->error()->localizedDescription(), "Failed to get authentication object from response headers");
}

TEST_F(AuthenticationTest, AuthenticationObjectsGoWithANewAddressAndWhenTheRequestEnds)
{
    // Behind the guard, the answer moves on to another page.
    server.on("/guarded", [](const TestRequest& request, TestConnection& connection) {
        if (request.header("Authorization").value_or("") == basic("parent", "pw")) {
            connection.respond(TestResponse::make(302, "", { { "Location", "/open" } }));
            return;
        }
        connection.respond(TestResponse::make(401, "no", { { "WWW-Authenticate", "Basic realm=\"Guard\"" } }));
    });
    server.on("/open", TestHttpServer::text(200, "open"));

    // While the owner confirms the redirect the request waits, holding the
    // object that answered the challenge.
    bool heldWhileWaiting = false, keptForTheSameAddress = false, droppedForANewAddress = false;
    auto confirming = std::make_shared<RecordingDelegate>();
    std::string elsewhere = server.url("/elsewhere");
    confirming->requestWillRedirectToURL = [&](const HTTPRequestPtr& waiting, const platform::Url& target) {
        heldWhileWaiting = waiting->requestAuthentication() != nullptr;
        waiting->setURL(waiting->url());
        keptForTheSameAddress = waiting->requestAuthentication() != nullptr;
        waiting->setURL(*platform::Url::parse(elsewhere));
        droppedForANewAddress = !waiting->requestAuthentication() && !waiting->proxyAuthentication();
        waiting->redirectToURL(target);
    };
    auto guarded = request("/guarded");
    guarded->setUsername("parent");
    guarded->setPassword("pw");
    guarded->setDelegate(confirming);
    ASSERT_TRUE(runRequest(guarded));
    ASSERT_FALSE(guarded->error()) << guarded->error()->description();
    EXPECT_EQ(bodyText(guarded), "open");
    EXPECT_TRUE(heldWhileWaiting);
    EXPECT_TRUE(keptForTheSameAddress);
    EXPECT_TRUE(droppedForANewAddress);
    // Finished: nothing of the challenge is held any longer.
    EXPECT_FALSE(guarded->requestAuthentication());
    EXPECT_FALSE(guarded->proxyAuthentication());
    EXPECT_EQ(guarded->authenticationScheme().value_or(""), "Basic");

    // A request that ends right after its challenge lets go as well.
    HTTPRequest::clearSession();
    server.on("/school", basicProtected("School", "teacher", "chalk"));
    auto plain = request("/school");
    plain->setUsername("teacher");
    plain->setPassword("chalk");
    ASSERT_TRUE(runRequest(plain));
    ASSERT_FALSE(plain->error()) << plain->error()->description();
    EXPECT_EQ(plain->authenticationRetryCount(), 1);
    EXPECT_FALSE(plain->requestAuthentication());
}

TEST_F(AuthenticationTest, DigestResponseVerifiedByTheServer)
{
    const std::string realm = "digest@school", nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    std::atomic<int> accepted { 0 };
    std::string firstAuthorization;
    std::mutex seenLock;
    server.on("/digest", [&](const TestRequest& request, TestConnection& connection) {
        auto header = request.header("Authorization");
        if (header && header->rfind("Digest ", 0) == 0) {
            std::string cnonce = digestParam(*header, "cnonce"), nc = digestParam(*header, "nc");
            std::string ha1 = platform::Md5::hex("parent:" + realm + ":secret");
            std::string ha2 = platform::Md5::hex("GET:" + digestParam(*header, "uri"));
            std::string expected = platform::Md5::hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
            {
                std::lock_guard<std::mutex> lock(seenLock);
                firstAuthorization = *header;
            }
            if (digestParam(*header, "response") == expected && digestParam(*header, "uri") == "/digest?x=1") {
                ++accepted;
                connection.respond(TestResponse::make(200, "digest ok"));
                return;
            }
        }
        connection.respond(TestResponse::make(401, "",
            { { "WWW-Authenticate",
                "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce + "\", opaque=\"5ccc\"" } }));
    });
    auto digest = request("/digest?x=1");
    digest->setUsername("parent");
    digest->setPassword("secret");
    ASSERT_TRUE(runRequest(digest));
    ASSERT_FALSE(digest->error()) << digest->error()->description();
    EXPECT_EQ(bodyText(digest), "digest ok");
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(digest->authenticationScheme().value_or(""), "Digest");
    std::lock_guard<std::mutex> lock(seenLock);
    EXPECT_EQ(digestParam(firstAuthorization, "opaque"), "5ccc");
}

TEST_F(AuthenticationTest, DelegateIsPreferredToTheBlockAndAnswersLater)
{
    server.on("/ask", basicProtected("Ask", "parent", "answer"));
    auto delegate = std::make_shared<RecordingDelegate>();
    std::atomic<int> delegateAsked { 0 }, blockAsked { 0 };
    delegate->authenticationNeededForRequest = [&](const HTTPRequestPtr& asked) {
        ++delegateAsked;
        EXPECT_TRUE(platform::RunLoop::isMainThread());
        asked->setUsername("parent");
        asked->setPassword("answer");
        asked->retryUsingSuppliedCredentials();
    };
    auto ask = request("/ask");
    ask->setDelegate(delegate);
    ask->setAuthenticationNeededBlock([&] { ++blockAsked; });
    ASSERT_TRUE(runRequest(ask));
    ASSERT_FALSE(ask->error()) << ask->error()->description();
    EXPECT_EQ(bodyText(ask), "secret /ask");
    EXPECT_EQ(delegateAsked.load(), 1);
    EXPECT_EQ(blockAsked.load(), 0);

    // The block answers when no delegate can, here by cancelling.
    HTTPRequest::clearSession();
    auto viaBlock = request("/ask");
    std::weak_ptr<HTTPRequest> weak = viaBlock;
    viaBlock->setAuthenticationNeededBlock([&blockAsked, weak] {
        ++blockAsked;
        if (auto r = weak.lock())
            r->cancelAuthentication();
    });
    ASSERT_TRUE(runRequest(viaBlock));
    EXPECT_EQ(blockAsked.load(), 1);
    ASSERT_TRUE(viaBlock->error());
    EXPECT_EQ(viaBlock->error()->code(), AuthenticationErrorType);
}

TEST_F(AuthenticationTest, ScriptedDialogAnswersTwoMatchingRequestsAtOnce)
{
    server.onPrefix("/dialog/", [&](const TestRequest& request, TestConnection& connection) {
        // Slow enough that both requests meet their challenge while the dialog is up.
        basicProtected("Dialog", "user", "pw")(request, connection);
    });
    server.onPrefix("/other/", basicProtected("Other", "user", "pw"));
    auto presenter = std::make_shared<ScriptedAuthenticationPresenter>();
    presenter->addAnswer({ true, "user", "pw", "" });
    presenter->addAnswer({ false, "", "", "" });
    AuthenticationDialog::setPresenter(presenter);

    std::vector<std::shared_ptr<HTTPRequest>> requests { request("/dialog/1"), request("/dialog/2"),
        request("/other/3") };
    auto done = std::make_shared<int>(0);
    for (auto& r : requests) {
        r->setShouldPresentAuthenticationDialog(true);
        r->setUseSessionPersistence(false);
        r->setCompletionBlock([done] { ++*done; });
        r->setFailedBlock([done] { ++*done; });
    }
    // All three are asked before the first dialog answers: the answer is
    // posted to the main loop, which is not running yet.
    for (auto& r : requests)
        r->startAsynchronous();
    ASSERT_TRUE(waitUntilAllAsk(requests, 1));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([done] { return *done == 3; }, 10));

    auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    // One dialog for both requests to the same server and realm, one more for the other realm.
    EXPECT_EQ(shown[0].matchingRequests + shown[1].matchingRequests, 3u);
    EXPECT_EQ(shown[0].prompt.value_or(""), "Login to this secure server.");
    EXPECT_EQ(shown[0].title, "127.0.0.1");
    EXPECT_EQ(shown[0].footer, "Password will be sent in the clear.");
    EXPECT_FALSE(shown[0].domainField);
    int succeeded = 0, cancelled = 0;
    for (auto& r : requests) {
        if (!r->error())
            ++succeeded;
        else if (r->error()->code() == AuthenticationErrorType)
            ++cancelled;
    }
    EXPECT_EQ(succeeded + cancelled, 3);
    EXPECT_EQ(succeeded, static_cast<int>(shown[0].matchingRequests));
    EXPECT_EQ(AuthenticationDialog::waitingRequestCount(), 0u);
    EXPECT_FALSE(AuthenticationDialog::currentDialog());
}

TEST_F(AuthenticationTest, SynchronousRequestNeverAsks)
{
    server.on("/sync", basicProtected("Sync", "a", "b"));
    auto delegate = std::make_shared<RecordingDelegate>();
    std::atomic<int> asked { 0 };
    delegate->authenticationNeededForRequest = [&](const HTTPRequestPtr&) { ++asked; };
    auto sync = request("/sync");
    sync->setDelegate(delegate);
    sync->setShouldPresentAuthenticationDialog(true);
    sync->startSynchronous();
    ASSERT_TRUE(sync->error());
    EXPECT_EQ(sync->error()->code(), AuthenticationErrorType);
    pumpMainLoop(0.1);
    EXPECT_EQ(asked.load(), 0);
}

TEST_F(AuthenticationTest, NtlmHandshakeOnOneConnectionAndAThirdChallengeFails)
{
    // A server that runs the three messages and then refuses.
    std::mutex lock;
    std::vector<std::uint64_t> connections;
    std::vector<std::string> authorizations;
    const std::string type2 = "TlRMTVNTUAACAAAADAAMADgAAAAzgoriASNFZ4mrze8AAAAAAAAAACQAJABEAAAABgBwFwAAAA9TAGUAcgB2AGUA"
                              "cgACAAwARABvAG0AYQBpAG4AAQAMAFMAZQByAHYAZQByAAAAAAA=";
    server.on("/ntlm", [&](const TestRequest& request, TestConnection& connection) {
        auto header = request.header("Authorization").value_or("");
        {
            std::lock_guard<std::mutex> guard(lock);
            connections.push_back(request.connectionId);
            authorizations.push_back(header);
        }
        std::string challenge = "NTLM";
        if (!header.empty() && authorizations.size() == 2)
            challenge = "NTLM " + type2;
        connection.respond(TestResponse::make(401, "", { { "WWW-Authenticate", challenge } }));
    });
    auto ntlm = request("/ntlm");
    ntlm->setUsername("Domain\\User");
    ntlm->setPassword("Password");
    ntlm->setRequestMethod("POST");
    ntlm->appendPostData(toBytes("body"));
    ASSERT_TRUE(runRequest(ntlm));
    ASSERT_TRUE(ntlm->error());
    EXPECT_EQ(ntlm->error()->code(), AuthenticationErrorType);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(authorizations.size(), 3u);
    EXPECT_EQ(authorizations[1].rfind("NTLM ", 0), 0u);
    EXPECT_EQ(authorizations[2].rfind("NTLM ", 0), 0u);
    // Negotiate and authenticate went out on the same connection, even for a POST.
    EXPECT_EQ(connections[1], connections[2]);
    EXPECT_EQ(ntlm->authenticationScheme().value_or(""), "NTLM");
}

// The answer's fields carry 16-bit lengths: a user name or a server's target
// information that would make one longer is refused with the reason, not
// sent with a length that wrapped (the server then read another message and
// refused the sign-in as if the password were wrong).
TEST_F(AuthenticationTest, NtlmFieldsTooLongForTheirLengthsAreRefusedWithTheReason)
{
    // A challenge whose target information is `infoSize` bytes: one server
    // name pair filling it, then the end-of-list pair.
    auto challengeWith = [](std::size_t infoSize) {
        platform::Bytes message = { 'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0 };
        auto put16 = [&](std::size_t v) {
            message.push_back(std::uint8_t(v));
            message.push_back(std::uint8_t(v >> 8));
        };
        auto put32 = [&](std::size_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        put16(0), put16(0), put32(48); // no target name
        put32(0x00800201); // unicode, NTLM, target information
        message.insert(message.end(), { 1, 2, 3, 4, 5, 6, 7, 8 });
        message.insert(message.end(), 8, 0);
        put16(infoSize), put16(infoSize), put32(48);
        put16(1), put16(infoSize - 8);
        message.insert(message.end(), infoSize - 8, 'S');
        put32(0);
        return HTTPRequest::base64forData(message);
    };
    struct Case {
        const char* name;
        std::size_t infoSize;
        std::string user;
        bool sent;
    };
    // The NT response is 48 bytes and the target information; a user name
    // is written in two bytes a letter.
    const Case cases[] = {
        { "target information that just fits", 65535 - 48, "User", true },
        { "target information one byte too long", 65536 - 48, "User", false },
        { "a user name that just fits", 64, std::string(32767, 'u'), true },
        { "a user name one letter too long", 64, std::string(32768, 'u'), false },
        { "a long user name of wide letters", 64, [] {
             std::string name;
             for (int i = 0; i < 40000; ++i)
                 name += "\xe7\x8e\x8b"; // 王, three bytes here, two in the message
             return name;
         }(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::vector<std::string> authorizations;
        const std::string type2 = challengeWith(c.infoSize);
        server.on("/ntlm-long", [&](const TestRequest& request, TestConnection& connection) {
            auto header = request.header("Authorization").value_or("");
            std::size_t seen = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                authorizations.push_back(header);
                seen = authorizations.size();
            }
            if (seen == 3) {
                connection.respond(TestResponse::make(200, "in"));
                return;
            }
            connection.respond(
                TestResponse::make(401, "", { { "WWW-Authenticate", seen == 2 ? "NTLM " + type2 : "NTLM" } }));
        });
        auto ntlm = request("/ntlm-long");
        ntlm->setUsername(c.user);
        ntlm->setPassword("Password");
        ntlm->setDomain("Domain");
        ASSERT_TRUE(runRequest(ntlm));
        std::lock_guard<std::mutex> guard(lock);
        if (c.sent) {
            EXPECT_FALSE(ntlm->error());
            ASSERT_EQ(authorizations.size(), 3u);
            EXPECT_EQ(ntlm->responseStatusCode(), 200);
            continue;
        }
        ASSERT_TRUE(ntlm->error());
        EXPECT_EQ(ntlm->error()->code(), InternalErrorWhileApplyingCredentialsType);
        EXPECT_NE(ntlm->error()->localizedDescription().find("too long for an NTLM message"), std::string::npos)
            << ntlm->error()->localizedDescription();
        EXPECT_EQ(authorizations.size(), 2u) << "nothing sent with a wrapped length";
    }
}

TEST_F(AuthenticationTest, BasicAgainstNginxAuthBasic)
{
    if (!testsupport::NginxServer::available())
        ORB_SKIP_WITHOUT_TOOL("nginx is not installed");
    TempDir dir;
    int status = 0;
    std::string hash = runCommand("openssl passwd -apr1 'nginx pass' 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    hash = platform::trimWhitespaceAndNewlines(hash);
    writeFile(dir.file("htpasswd"), toBytes("principal:" + hash + "\n"));
    testsupport::NginxServer::Options options;
    options.extraServerConfig
        = "location /private/ { auth_basic \"Staff\"; auth_basic_user_file " + dir.file("htpasswd") + "; }";
    std::string error;
    auto nginx = testsupport::NginxServer::start(options, &error);
    ASSERT_TRUE(nginx) << error;
    ASSERT_TRUE(nginx->writeFile("private/report.txt", "term report"));

    auto good = HTTPRequest::requestWithURL(*platform::Url::parse(nginx->baseUrl() + "/private/report.txt"));
    good->setUsername("principal");
    good->setPassword("nginx pass");
    ASSERT_TRUE(runRequest(good));
    ASSERT_FALSE(good->error()) << good->error()->description();
    EXPECT_EQ(good->responseStatusCode(), 200);
    EXPECT_EQ(bodyText(good), "term report");
    EXPECT_EQ(good->authenticationRealm().value_or(""), "Staff");

    HTTPRequest::clearSession();
    auto bad = HTTPRequest::requestWithURL(*platform::Url::parse(nginx->baseUrl() + "/private/report.txt"));
    bad->setUsername("principal");
    bad->setPassword("guess");
    ASSERT_TRUE(runRequest(bad));
    ASSERT_TRUE(bad->error());
    EXPECT_EQ(bad->error()->code(), AuthenticationErrorType);
}
