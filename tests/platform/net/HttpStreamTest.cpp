#include "platform/net/HttpStream.h"
#include "platform/net/NetErrors.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using testsupport::TestConnection;
using testsupport::TestHttpServer;
using testsupport::TestRequest;
using testsupport::TestResponse;

namespace {

constexpr double kWait = 2.0; // seconds; every wait below is bounded by it

std::string patternBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return body;
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

HttpMessage request(const std::string& method, const std::string& url, HttpVersion version = HttpVersion::Http11)
{
    auto parsed = Url::parse(url);
    EXPECT_TRUE(parsed) << url;
    auto message = HttpMessage::createRequest(method, parsed.value_or(Url()), version);
    EXPECT_TRUE(message) << url;
    return message.value_or(HttpMessage::createResponse(0, ""));
}

// Plays the engine's part: reads on every bytes-available event and records
// what it saw.
struct Reader {
    std::shared_ptr<HttpStream> stream;
    std::string body;
    std::vector<HttpStream::Event> events;
    std::optional<HttpMessage> head;
    std::optional<Error> error;
    bool ended = false;
    bool failed = false;
    std::size_t readSize = 64 * 1024;
    std::function<void(Reader&)> afterRead;
    std::function<void(Reader&)> onDone;

    bool done() const { return ended || failed; }

    void start(std::shared_ptr<HttpStream> s, RunLoop& loop = RunLoop::current())
    {
        stream = std::move(s);
        ASSERT_TRUE(stream);
        stream->setClient(
            HttpStream::kEventHasBytesAvailable | HttpStream::kEventErrorOccurred | HttpStream::kEventEndEncountered,
            [this](HttpStream& which, HttpStream::Event event) { onEvent(which, event); });
        ASSERT_TRUE(stream->scheduleInRunLoop(loop));
        ASSERT_TRUE(stream->open());
    }

    void onEvent(HttpStream& which, HttpStream::Event event)
    {
        EXPECT_EQ(&which, stream.get());
        EXPECT_FALSE(done()) << "an event after the end";
        events.push_back(event);
        if (auto h = which.responseHeader(); h && h->isHeaderComplete())
            head = h;
        switch (event) {
        case HttpStream::kEventHasBytesAvailable: {
            EXPECT_TRUE(which.hasBytesAvailable());
            std::vector<std::uint8_t> buffer(readSize);
            long n = which.read(buffer.data(), buffer.size());
            EXPECT_GT(n, 0);
            if (n > 0)
                body.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(n));
            if (afterRead)
                afterRead(*this);
            break;
        }
        case HttpStream::kEventEndEncountered:
            ended = true;
            EXPECT_EQ(which.status(), HttpStream::Status::AtEnd);
            break;
        case HttpStream::kEventErrorOccurred:
            failed = true;
            error = which.error();
            EXPECT_EQ(which.status(), HttpStream::Status::Error);
            EXPECT_LT(which.read(nullptr, 0), 0);
            break;
        default:
            ADD_FAILURE() << "unexpected event " << event;
        }
        if (done() && onDone)
            onDone(*this);
    }

    bool run(double seconds = kWait)
    {
        return RunLoop::current().runUntil([this] { return done(); }, seconds);
    }
};

// A body source that hands out its bytes in small pieces, optionally failing.
class PieceStream final : public InputStream {
public:
    PieceStream(std::string data, std::size_t piece, std::optional<std::size_t> failAfter = std::nullopt)
        : data_(std::move(data))
        , piece_(piece)
        , failAfter_(failAfter)
    {
    }
    long read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        if (failAfter_ && offset_ >= *failAfter_)
            return -1;
        std::size_t n = std::min({ maxLength, piece_, data_.size() - offset_ });
        std::memcpy(buffer, data_.data() + offset_, n);
        offset_ += n;
        return static_cast<long>(n);
    }
    std::optional<Error> streamError() const override
    {
        if (failAfter_ && offset_ >= *failAfter_)
            return Error::withDescription("TestBodyDomain", 42, "the disk went away");
        return std::nullopt;
    }

private:
    std::string data_;
    std::size_t piece_;
    std::optional<std::size_t> failAfter_;
    std::size_t offset_ = 0;
};

class HttpStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
    }

    std::shared_ptr<HttpStream> persistentStream(const std::string& path, std::int64_t id)
    {
        auto stream = HttpStream::createForHTTPRequest(request("GET", server.url(path)));
        stream->setAttemptPersistentConnection(true);
        stream->setConnectionId(id);
        return stream;
    }

    TestHttpServer server;
};

TEST_F(HttpStreamTest, SendsOnlyTheMessageHeadersInTheirOrder)
{
    server.on("/echo", TestHttpServer::echo());
    auto message = request("GET", "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/echo?q=1#top");
    ASSERT_TRUE(message.setHeaderFieldValue("X-First", "1"));
    ASSERT_TRUE(message.setHeaderFieldValue("User-Agent", "Orb/1.0 (Linux)"));
    ASSERT_TRUE(message.setHeaderFieldValue("Accept-Encoding", "gzip"));
    ASSERT_TRUE(message.setHeaderFieldValue("X-Empty", ""));
    Reader reader;
    reader.start(HttpStream::createForHTTPRequest(message));
    ASSERT_TRUE(reader.run());
    ASSERT_TRUE(reader.ended) << (reader.error ? reader.error->description() : "");

    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->target, "/echo?q=1");
    EXPECT_EQ(seen->version, "HTTP/1.1");
    std::vector<std::pair<std::string, std::string>> expected {
        { "Host", "127.0.0.1:" + std::to_string(server.port()) },
        { "X-First", "1" },
        { "User-Agent", "Orb/1.0 (Linux)" },
        { "Accept-Encoding", "gzip" },
        { "X-Empty", "" },
    };
    EXPECT_EQ(seen->headers, expected);
    ASSERT_TRUE(reader.head);
    EXPECT_EQ(reader.head->statusCode(), 200);
    EXPECT_EQ(reader.head->statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reader.head->headerFieldValue("content-type"), "text/plain");
    EXPECT_EQ(reader.body, seen->rawHead);
}

TEST_F(HttpStreamTest, BodiesFramedByLengthChunksAndClose)
{
    const std::string body = patternBody(150000);
    TestResponse chunked;
    chunked.body = body;
    chunked.framing = TestResponse::Framing::Chunked;
    chunked.chunkSizes = { 1, 7, 4093, 65537, 3 };
    server.on("/chunked", TestHttpServer::reply(chunked));
    TestResponse sized;
    sized.body = body;
    server.on("/sized", TestHttpServer::reply(sized));
    TestResponse toClose;
    toClose.version = "HTTP/1.0";
    toClose.body = body;
    toClose.framing = TestResponse::Framing::ReadToClose;
    server.on("/close", TestHttpServer::reply(toClose));

    for (const char* path : { "/chunked", "/sized", "/close" }) {
        Reader reader;
        reader.start(HttpStream::createForHTTPRequest(request("GET", server.url(path))));
        ASSERT_TRUE(reader.run()) << path;
        EXPECT_TRUE(reader.ended) << path << " " << (reader.error ? reader.error->description() : "");
        EXPECT_EQ(reader.body.size(), body.size()) << path;
        EXPECT_TRUE(reader.body == body) << path;
        EXPECT_EQ(reader.events.back(), HttpStream::kEventEndEncountered);
    }
}

TEST_F(HttpStreamTest, NoBodyForHeadNoContentNotModifiedAndInterimResponses)
{
    server.on("/resource", [](const TestRequest& request, TestConnection& connection) {
        if (request.method == "HEAD") {
            connection.sendHead(200, { { "Content-Length", "5000" }, { "Content-Type", "text/plain" } });
            return;
        }
        connection.respond(TestResponse::make(200, "full body"));
    });
    server.on("/nocontent", [](const TestRequest&, TestConnection& connection) {
        connection.sendHead(204, { { "X-Why", "nothing" } });
    });
    server.on("/notmodified", [](const TestRequest&, TestConnection& connection) {
        connection.sendHead(304, { { "Content-Length", "9" }, { "ETag", "\"v1\"" } });
    });
    server.on("/interim", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-Step: 1\r\n\r\n");
        connection.respond(TestResponse::make(201, "made", { { "X-Final", "yes" } }));
    });

    // One kept connection for all: a wrongly framed answer would break the next.
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;
    };
    std::shared_ptr<HttpStream> previous;
    for (const Case& c : { Case { "HEAD", "/resource", 200, "" }, Case { "GET", "/nocontent", 204, "" },
             Case { "GET", "/notmodified", 304, "" }, Case { "GET", "/interim", 201, "made" },
             Case { "GET", "/resource", 200, "full body" } }) {
        auto stream = HttpStream::createForHTTPRequest(request(c.method, server.url(c.path)));
        stream->setAttemptPersistentConnection(true);
        stream->setConnectionId(21);
        Reader reader;
        reader.start(stream);
        // As the engine does: the record's previous stream closes once the new one is open.
        if (previous)
            previous->close();
        previous = stream;
        ASSERT_TRUE(reader.run()) << c.path;
        ASSERT_TRUE(reader.ended) << c.path << " " << (reader.error ? reader.error->description() : "");
        ASSERT_TRUE(reader.head) << c.path;
        EXPECT_EQ(reader.head->statusCode(), c.status) << c.path;
        EXPECT_EQ(reader.body, c.body) << c.path;
        if (std::string(c.path) == "/interim") {
            EXPECT_EQ(reader.head->headerFieldValue("X-Final"), "yes");
            EXPECT_FALSE(reader.head->headerFieldValue("X-Step"));
        }
    }
    auto log = server.requests();
    ASSERT_EQ(log.size(), 5u);
    for (const auto& seen : log)
        EXPECT_EQ(seen.connectionId, log.front().connectionId) << seen.path;
}

TEST_F(HttpStreamTest, TinyPullReadsThroughASmallBufferKeepEveryByte)
{
    const std::string body = patternBody(30000);
    TestResponse response;
    response.body = body;
    response.framing = TestResponse::Framing::Chunked;
    response.chunkSizes = { 5000, 1, 9999 };
    server.on("/big", TestHttpServer::reply(response));
    auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/big")));
    stream->setReceiveBufferLimit(1024); // the transfer must pause and resume many times
    Reader reader;
    reader.readSize = 3;
    reader.start(stream);
    ASSERT_TRUE(reader.run(10));
    ASSERT_TRUE(reader.ended);
    EXPECT_TRUE(reader.body == body);
    // One read per event: the stream keeps signalling while bytes are left.
    EXPECT_GE(reader.events.size(), body.size() / 3);
}

TEST_F(HttpStreamTest, ReadsAppendingToTheCallersBytesKeepEveryByte)
{
    const std::string body = patternBody(300000);
    TestResponse response;
    response.body = body;
    response.framing = TestResponse::Framing::Chunked;
    response.chunkSizes = { 70000, 1, 99999 };
    server.on("/big", TestHttpServer::reply(response));
    for (std::size_t pieceSize : { std::size_t(7), std::size_t(1) << 30 }) {
        auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/big")));
        stream->setReceiveBufferLimit(4096); // pauses and resumes along the way
        Bytes received;
        bool ended = false;
        bool failed = false;
        stream->setClient(
            HttpStream::kEventHasBytesAvailable | HttpStream::kEventErrorOccurred | HttpStream::kEventEndEncountered,
            [&](HttpStream& which, HttpStream::Event event) {
                if (event == HttpStream::kEventHasBytesAvailable) {
                    std::size_t before = received.size();
                    long n = which.readAppending(received, pieceSize);
                    EXPECT_GT(n, 0);
                    EXPECT_EQ(received.size(), before + static_cast<std::size_t>(std::max(n, 0L)));
                } else {
                    ended = event == HttpStream::kEventEndEncountered;
                    failed = !ended;
                }
            });
        ASSERT_TRUE(stream->scheduleInRunLoop(RunLoop::current()));
        ASSERT_TRUE(stream->open());
        ASSERT_TRUE(RunLoop::current().runUntil([&] { return ended || failed; }, 10));
        EXPECT_TRUE(ended) << "piece size " << pieceSize;
        EXPECT_TRUE(std::string(received.begin(), received.end()) == body) << "piece size " << pieceSize;
        EXPECT_EQ(stream->status(), HttpStream::Status::AtEnd);
        stream->setClient(0, nullptr);
    }
}

TEST_F(HttpStreamTest, BodyPulledFromAnInputStreamIsCountedAsWritten)
{
    server.on("/upload", [](const TestRequest& request, TestConnection& connection) {
        connection.respond(TestResponse::make(200, std::to_string(request.body.size())));
    });
    const std::string body = patternBody(300000);

    // With a length: sent as is.
    auto sized = request("POST", server.url("/upload"));
    ASSERT_TRUE(sized.setHeaderFieldValue("Content-Length", std::to_string(body.size())));
    Reader first;
    first.start(HttpStream::createForStreamedHTTPRequest(sized, std::make_shared<PieceStream>(body, 1000)));
    ASSERT_TRUE(first.run());
    ASSERT_TRUE(first.ended) << (first.error ? first.error->description() : "");
    EXPECT_EQ(first.stream->requestBytesWritten(), body.size());
    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->body == body);
    EXPECT_FALSE(seen->chunked);
    EXPECT_FALSE(seen->header("Expect"));
    EXPECT_FALSE(seen->header("Content-Type"));
    EXPECT_FALSE(seen->header("Accept"));
    EXPECT_EQ(seen->header("Content-Length"), std::to_string(body.size()));

    // Without one: chunked.
    Reader second;
    second.start(HttpStream::createForStreamedHTTPRequest(
        request("PUT", server.url("/upload")), std::make_shared<PieceStream>(body, 777)));
    ASSERT_TRUE(second.run());
    ASSERT_TRUE(second.ended);
    seen = server.lastRequest();
    EXPECT_EQ(seen->method, "PUT");
    EXPECT_TRUE(seen->chunked);
    EXPECT_TRUE(seen->body == body);
    EXPECT_EQ(second.stream->requestBytesWritten(), body.size());

    // The message's own body, length added for it.
    auto withBody = request("PATCH", server.url("/upload"));
    withBody.setBody(toBytes("name=value"));
    Reader third;
    third.start(HttpStream::createForHTTPRequest(withBody));
    ASSERT_TRUE(third.run());
    ASSERT_TRUE(third.ended);
    seen = server.lastRequest();
    EXPECT_EQ(seen->method, "PATCH");
    EXPECT_EQ(seen->body, "name=value");
    EXPECT_EQ(seen->header("Content-Length"), "10");
    EXPECT_EQ(third.stream->requestBytesWritten(), 10u);
}

TEST_F(HttpStreamTest, BodyStreamFailuresFailTheStream)
{
    server.on("/upload", TestHttpServer::text(200, "ok"));
    const std::string body = patternBody(50000);

    auto broken = request("POST", server.url("/upload"));
    broken.setHeaderFieldValue("Content-Length", std::to_string(body.size()));
    Reader failing;
    failing.start(HttpStream::createForStreamedHTTPRequest(broken, std::make_shared<PieceStream>(body, 1000, 3000)));
    ASSERT_TRUE(failing.run());
    ASSERT_TRUE(failing.failed);
    EXPECT_EQ(failing.error->domain(), "TestBodyDomain");
    EXPECT_EQ(failing.error->code(), 42);

    auto tooLong = request("POST", server.url("/upload"));
    tooLong.setHeaderFieldValue("Content-Length", "5000");
    Reader shortBody;
    shortBody.start(HttpStream::createForStreamedHTTPRequest(tooLong, std::make_shared<PieceStream>("tiny", 10)));
    ASSERT_TRUE(shortBody.run());
    ASSERT_TRUE(shortBody.failed);
    EXPECT_EQ(shortBody.error->domain(), kPosixErrorDomain);
    EXPECT_EQ(shortBody.error->code(), kPhoneEIO);

    // Our own malformed length is refused before anything is sent.
    auto bad = request("POST", server.url("/upload"));
    bad.setHeaderFieldValue("Content-Length", "0x10");
    auto stream = HttpStream::createForStreamedHTTPRequest(bad, std::make_shared<PieceStream>(body, 10));
    EXPECT_FALSE(stream->open());
    EXPECT_EQ(stream->status(), HttpStream::Status::Error);
    EXPECT_TRUE(stream->error());
}

TEST_F(HttpStreamTest, UnschedulingHoldsEventsBackUntilScheduledAgain)
{
    const std::string body = patternBody(40000);
    server.on("/drip", [body](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", std::to_string(body.size()) } });
        connection.sendSlowly(body, 2000, 0.02);
    });
    RunLoop& loop = RunLoop::current();
    Reader reader;
    bool paused = false;
    std::size_t eventsWhenPaused = 0;
    reader.afterRead = [&](Reader& r) {
        if (paused)
            return;
        paused = true;
        r.stream->unscheduleFromRunLoop(loop);
        eventsWhenPaused = r.events.size();
    };
    reader.start(HttpStream::createForHTTPRequest(request("GET", server.url("/drip"))));
    ASSERT_TRUE(loop.runUntil([&] { return paused; }, kWait));
    EXPECT_FALSE(reader.stream->isScheduled());

    // The server keeps sending meanwhile; nothing reaches the reader.
    loop.runUntil([] { return false; }, 0.3);
    EXPECT_EQ(reader.events.size(), eventsWhenPaused);
    EXPECT_FALSE(reader.done());
    EXPECT_EQ(reader.stream->status(), HttpStream::Status::Open);

    ASSERT_TRUE(reader.stream->scheduleInRunLoop(loop));
    ASSERT_TRUE(reader.run(5));
    ASSERT_TRUE(reader.ended) << (reader.error ? reader.error->description() : "");
    EXPECT_TRUE(reader.body == body);
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(HttpStreamTest, UnreadBytesAreSignalledAgainAfterRescheduling)
{
    server.on("/small", TestHttpServer::text(200, "abc"));
    RunLoop& loop = RunLoop::current();
    auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/small")));
    int bytesEvents = 0;
    bool ended = false;
    std::string body;
    stream->setClient(
        HttpStream::kEventHasBytesAvailable | HttpStream::kEventEndEncountered | HttpStream::kEventErrorOccurred,
        [&](HttpStream& s, HttpStream::Event event) {
            if (event != HttpStream::kEventHasBytesAvailable) {
                ended = event == HttpStream::kEventEndEncountered;
                return;
            }
            if (++bytesEvents == 1) {
                s.unscheduleFromRunLoop(loop); // as throttling does, before reading anything
                return;
            }
            std::uint8_t buffer[16];
            long n = s.read(buffer, sizeof buffer);
            if (n > 0)
                body.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
        });
    ASSERT_TRUE(stream->scheduleInRunLoop(loop));
    ASSERT_TRUE(stream->open());
    ASSERT_TRUE(loop.runUntil([&] { return bytesEvents == 1; }, kWait));
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(bytesEvents, 1);
    ASSERT_TRUE(stream->scheduleInRunLoop(loop));
    ASSERT_TRUE(loop.runUntil([&] { return ended; }, kWait));
    EXPECT_EQ(bytesEvents, 2);
    EXPECT_EQ(body, "abc");
}

TEST_F(HttpStreamTest, StreamRunsOnlyInTheModeItIsScheduledIn)
{
    server.on("/mode", TestHttpServer::text(200, "moded"));
    RunLoop& loop = RunLoop::current();
    Reader reader;
    auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/mode")));
    stream->setClient(
        HttpStream::kEventHasBytesAvailable | HttpStream::kEventEndEncountered | HttpStream::kEventErrorOccurred,
        [&](HttpStream& which, HttpStream::Event event) { reader.onEvent(which, event); });
    reader.stream = stream;
    ASSERT_TRUE(stream->scheduleInRunLoop(loop, "TestPrivateMode"));
    ASSERT_TRUE(stream->open());
    EXPECT_FALSE(stream->scheduleInRunLoop(loop, kDefaultRunLoopMode)); // one loop and mode at a time

    loop.runUntil([] { return false; }, 0.2); // the default mode: nothing moves
    EXPECT_TRUE(reader.events.empty());
    EXPECT_EQ(server.requests().size(), 0u);

    for (int i = 0; i < 100 && !reader.done(); ++i)
        loop.runMode("TestPrivateMode", 0.02);
    ASSERT_TRUE(reader.ended);
    EXPECT_EQ(reader.body, "moded");
}

TEST_F(HttpStreamTest, ClosingStopsEventsAndDropsTheConnection)
{
    server.on("/long", [](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", "1000000" } });
        connection.sendSlowly(std::string(20000, 'x'), 1000, 0.01);
        connection.stall(5);
    });
    Reader reader;
    reader.afterRead = [](Reader& r) { r.stream->close(); };
    reader.start(HttpStream::createForHTTPRequest(request("GET", server.url("/long"))));
    ASSERT_TRUE(RunLoop::current().runUntil([&] { return !reader.events.empty(); }, kWait));
    RunLoop::current().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(reader.events.size(), 1u);
    EXPECT_EQ(reader.stream->status(), HttpStream::Status::Closed);
    EXPECT_FALSE(reader.stream->scheduleInRunLoop(RunLoop::current()));
    EXPECT_TRUE(server.waitForClosedConnections(1, kWait));
}

TEST_F(HttpStreamTest, ConnectionsAreReusedByRecordId)
{
    server.on("/keep", TestHttpServer::text(200, "kept"));

    Reader first;
    first.start(persistentStream("/keep", 7));
    ASSERT_TRUE(first.run());
    ASSERT_TRUE(first.ended);
    EXPECT_FALSE(first.stream->connectionWasReused());

    // As the engine does: the new stream of the record opens, then the old one closes.
    Reader second;
    second.start(persistentStream("/keep", 7));
    first.stream->close();
    ASSERT_TRUE(second.run());
    ASSERT_TRUE(second.ended);
    EXPECT_TRUE(second.stream->connectionWasReused());

    Reader other;
    other.start(persistentStream("/keep", 8));
    ASSERT_TRUE(other.run());
    ASSERT_TRUE(other.ended);
    EXPECT_FALSE(other.stream->connectionWasReused());

    auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].connectionId, log[1].connectionId);
    EXPECT_EQ(log[1].indexOnConnection, 1);
    EXPECT_NE(log[2].connectionId, log[0].connectionId);

    // Without persistence every stream has its own connection, closed at the end.
    for (int i = 0; i < 2; ++i) {
        Reader plain;
        plain.start(HttpStream::createForHTTPRequest(request("GET", server.url("/keep"))));
        ASSERT_TRUE(plain.run());
        ASSERT_TRUE(plain.ended);
    }
    log = server.requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[3].connectionId, log[4].connectionId);
    EXPECT_NE(log[3].connectionId, log[2].connectionId);
    EXPECT_TRUE(server.waitForClosedConnections(2, kWait));

    // Closing the last stream of a record closes its idle connection.
    second.stream->close();
    other.stream.reset();
    EXPECT_TRUE(server.waitForClosedConnections(4, kWait));
}

TEST_F(HttpStreamTest, DeadReusedConnectionIsReportedAsConnectionLost)
{
    server.on("/flaky", [](const TestRequest& request, TestConnection& connection) {
        if (request.indexOnConnection == 0)
            connection.respond(TestResponse::make(200, "first"));
        else
            connection.close(); // takes the request, then hangs up without a word
    });
    Reader first;
    first.start(persistentStream("/flaky", 9));
    ASSERT_TRUE(first.run());
    ASSERT_TRUE(first.ended);

    Reader second;
    second.start(persistentStream("/flaky", 9));
    ASSERT_TRUE(second.run());
    ASSERT_TRUE(second.failed);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->domain(), kCFNetworkErrorDomain);
    EXPECT_EQ(second.error->code(), kCFNetworkErrorNetworkConnectionLost);
    EXPECT_TRUE(isConnectionLostError(*second.error));
    EXPECT_TRUE(second.stream->connectionWasReused());
    EXPECT_FALSE(second.stream->hasReceivedResponseBytes());

    // Nobody sent the request again behind the engine's back.
    RunLoop::current().runUntil([] { return false; }, 0.2);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].connectionId, log[1].connectionId);
}

TEST_F(HttpStreamTest, IdleConnectionClosedByTheServerIsNotReused)
{
    server.on("/once", [](const TestRequest&, TestConnection& connection) {
        auto response = TestResponse::make(200, "bye");
        response.keepAlive = false; // closes without saying so
        connection.respond(response);
    });
    Reader first;
    first.start(persistentStream("/once", 11));
    ASSERT_TRUE(first.run());
    ASSERT_TRUE(first.ended);
    ASSERT_TRUE(server.waitForClosedConnections(1, kWait));
    RunLoop::current().runUntil([] { return false; }, 0.05);

    Reader second;
    second.start(persistentStream("/once", 11));
    ASSERT_TRUE(second.run());
    ASSERT_TRUE(second.ended) << (second.error ? second.error->description() : "");
    EXPECT_FALSE(second.stream->connectionWasReused());
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].connectionId, log[1].connectionId);
}

TEST_F(HttpStreamTest, BrokenConnectionsMapToThePhoneNumbers)
{
    const std::string part = patternBody(1000);
    server.on("/reset-mid", [part](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", "100000" } });
        connection.send(part);
        connection.sleep(0.1);
        connection.reset();
    });
    server.on("/cut-mid", [part](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", "100000" } });
        connection.send(part);
        connection.close();
    });
    server.on("/reset-first", [](const TestRequest&, TestConnection& connection) { connection.reset(); });
    server.on("/silent", [](const TestRequest&, TestConnection& connection) { connection.close(); });

    struct Case {
        const char* path;
        const char* domain;
        long code;
        bool responseBytes;
    };
    for (const Case& c : { Case { "/reset-mid", kPosixErrorDomain, kPhoneECONNRESET, true },
             Case { "/cut-mid", kCFNetworkErrorDomain, kCFNetworkErrorNetworkConnectionLost, true },
             Case { "/reset-first", kCFNetworkErrorDomain, kCFNetworkErrorNetworkConnectionLost, false },
             Case { "/silent", kCFNetworkErrorDomain, kCFNetworkErrorNetworkConnectionLost, false } }) {
        Reader reader;
        reader.start(HttpStream::createForHTTPRequest(request("GET", server.url(c.path))));
        ASSERT_TRUE(reader.run()) << c.path;
        ASSERT_TRUE(reader.failed) << c.path;
        EXPECT_EQ(reader.error->domain(), c.domain) << c.path << " " << reader.error->description();
        EXPECT_EQ(reader.error->code(), c.code) << c.path;
        EXPECT_EQ(reader.stream->hasReceivedResponseBytes(), c.responseBytes) << c.path;
        EXPECT_FALSE(reader.stream->connectionWasReused()) << c.path;
        EXPECT_LE(reader.body.size(), part.size()) << c.path;
        EXPECT_TRUE(reader.error->userInfo().find(kCurlCodeKey)) << c.path;
    }
}

TEST_F(HttpStreamTest, ReceivedHeadsAreStrictOnlyWhereFramingIsAtStake)
{
    server.on("/hex", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n0123456789abcdef");
    });
    server.on("/twice", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n012345");
    });
    server.on("/signed", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\n01234");
    });
    server.on("/leading-zero", [](const TestRequest&, TestConnection& connection) {
        // Decimal, not octal: ten bytes.
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 010\r\n\r\n0123456789");
    });
    server.on(
        "/garbage", [](const TestRequest&, TestConnection& connection) { connection.send("SPDY/9 what\r\n\r\n"); });
    server.on("/no-colon", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nNot A Field\r\nContent-Length: 2\r\n\r\nok");
    });
    server.on("/bad-chunk", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\nzz\r\n");
    });
    for (const char* path : { "/hex", "/twice", "/signed", "/garbage", "/no-colon", "/bad-chunk" }) {
        Reader reader;
        reader.start(HttpStream::createForHTTPRequest(request("GET", server.url(path))));
        ASSERT_TRUE(reader.run()) << path;
        ASSERT_TRUE(reader.failed) << path;
        EXPECT_EQ(reader.error->domain(), kCFNetworkErrorDomain) << path;
        EXPECT_EQ(reader.error->code(), kCFNetworkErrorCannotParseResponse) << path << reader.error->description();
    }
    Reader reader;
    reader.start(HttpStream::createForHTTPRequest(request("GET", server.url("/leading-zero"))));
    ASSERT_TRUE(reader.run());
    ASSERT_TRUE(reader.ended);
    EXPECT_EQ(reader.body, "0123456789");

    // Odd field lines that do not touch the framing are borne.
    server.on("/odd-fields", [](const TestRequest&, TestConnection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nX-Folded: one\r\n two\r\nBad Name: x\r\n"
                        "Content-Length: 2\r\n\r\nok");
    });
    Reader odd;
    odd.start(HttpStream::createForHTTPRequest(request("GET", server.url("/odd-fields"))));
    ASSERT_TRUE(odd.run());
    ASSERT_TRUE(odd.ended) << odd.error->description();
    EXPECT_EQ(odd.body, "ok");
    EXPECT_EQ(odd.head->headerFieldValue("X-Folded"), "one two");
    EXPECT_EQ(odd.head->headers().size(), 2u);
}

TEST_F(HttpStreamTest, RefusedConnectionIsPosix61)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int port = ntohs(address.sin_port);
    ::close(fd); // bound, never listening: nobody is there

    Reader reader;
    reader.start(HttpStream::createForHTTPRequest(request("GET", "http://127.0.0.1:" + std::to_string(port) + "/")));
    ASSERT_TRUE(reader.run());
    ASSERT_TRUE(reader.failed);
    EXPECT_EQ(reader.error->domain(), kPosixErrorDomain);
    EXPECT_EQ(reader.error->code(), kPhoneECONNREFUSED);
    EXPECT_FALSE(isConnectionLostError(*reader.error));
}

TEST_F(HttpStreamTest, VersionOneRequestLineAndCustomMethods)
{
    server.on("/v", TestHttpServer::text(200, "ok"));
    Reader reader;
    reader.start(HttpStream::createForHTTPRequest(request("DELETE", server.url("/v?id=3"), HttpVersion::Http10)));
    ASSERT_TRUE(reader.run());
    ASSERT_TRUE(reader.ended);
    auto seen = server.lastRequest();
    EXPECT_EQ(seen->rawHead.substr(0, seen->rawHead.find("\r\n")), "DELETE /v?id=3 HTTP/1.0");
    EXPECT_TRUE(seen->body.empty());
    EXPECT_FALSE(seen->header("Content-Length"));
}

TEST_F(HttpStreamTest, EventsArriveOnTheThreadTheStreamIsScheduledOn)
{
    const std::string body = patternBody(100000);
    TestResponse response;
    response.body = body;
    response.framing = TestResponse::Framing::Chunked;
    response.chunkSizes = { 3000 };
    server.on("/thread", TestHttpServer::reply(response));

    std::promise<RunLoop*> loopReady;
    std::thread network([&] {
        loopReady.set_value(&RunLoop::current());
        RunLoop::current().run();
    });
    RunLoop* loop = loopReady.get_future().get();

    std::promise<std::tuple<std::string, bool, bool>> result;
    auto reader = std::make_shared<Reader>();
    std::thread::id networkId = network.get_id();
    bool wrongThread = false;
    loop->post([&, reader] {
        reader->afterRead = [&](Reader&) { wrongThread = wrongThread || std::this_thread::get_id() != networkId; };
        reader->onDone = [&](Reader& r) {
            result.set_value({ r.body, r.ended, wrongThread });
            r.stream.reset(); // dropped inside its own callback, as an engine may
        };
        reader->start(HttpStream::createForHTTPRequest(request("GET", server.url("/thread"))), *loop);
    });
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto [received, ended, wrong] = future.get();
    loop->post([loop] { loop->stop(); });
    network.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(received == body);
}

TEST_F(HttpStreamTest, DroppingAStreamFromAnotherThreadClosesItOnItsLoop)
{
    server.on("/stall", [](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", "1000" } });
        connection.send("partial");
        connection.stall(5);
    });
    std::promise<RunLoop*> loopReady;
    std::thread network([&] {
        loopReady.set_value(&RunLoop::current());
        RunLoop::current().run();
    });
    RunLoop* loop = loopReady.get_future().get();

    std::promise<std::shared_ptr<HttpStream>> opened;
    loop->post([&] {
        auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/stall")));
        stream->setClient(HttpStream::kEventHasBytesAvailable, [](HttpStream&, HttpStream::Event) {});
        stream->scheduleInRunLoop(*loop);
        stream->open();
        opened.set_value(stream);
    });
    auto stream = opened.get_future().get();
    ASSERT_TRUE(server.waitForRequests(1, kWait));
    stream.reset(); // the last reference goes here, on the test thread
    EXPECT_TRUE(server.waitForClosedConnections(1, kWait));
    loop->post([loop] { loop->stop(); });
    network.join();
}

// MARK: - Streams sharing their loop's driver

// Timer descriptors open in this process.
int openTimerDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        char link[64];
        char target[128];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strstr(target, "timerfd"))
            ++count;
    }
    return count;
}

TEST_F(HttpStreamTest, ConcurrentStreamsOnOneLoopShareOneTimer)
{
    const std::string body = patternBody(30000);
    server.on("/slow", [body](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", std::to_string(body.size()) } });
        connection.sendSlowly(body, 3000, 0.01);
    });
    RunLoop& loop = RunLoop::current();
    int before = openTimerDescriptors();
    constexpr int kStreams = 6;
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < kStreams; ++i) {
        readers.push_back(std::make_unique<Reader>());
        readers.back()->start(HttpStream::createForHTTPRequest(request("GET", server.url("/slow"))));
    }
    ASSERT_TRUE(loop.runUntil([&] { return server.requests().size() >= kStreams; }, kWait));
    // Every transfer is under way; they drive through one timer between them.
    EXPECT_LE(openTimerDescriptors() - before, 1);
    ASSERT_TRUE(loop.runUntil(
        [&] { return std::all_of(readers.begin(), readers.end(), [](auto& r) { return r->done(); }); }, 5));
    for (auto& reader : readers) {
        EXPECT_TRUE(reader->ended) << (reader->error ? reader->error->description() : "");
        EXPECT_TRUE(reader->body == body);
    }
    readers.clear();
    // The last stream gone, its driver and timer go too.
    EXPECT_EQ(openTimerDescriptors(), before);
}

TEST_F(HttpStreamTest, PausedStreamWaitsWhileAnotherOnTheSameLoopFinishes)
{
    const std::string slowBody = patternBody(40000);
    server.on("/drip", [slowBody](const TestRequest&, TestConnection& connection) {
        connection.sendHead(200, { { "Content-Length", std::to_string(slowBody.size()) } });
        connection.sendSlowly(slowBody, 2000, 0.01);
    });
    server.on("/quick", TestHttpServer::text(200, "quick"));
    RunLoop& loop = RunLoop::current();
    Reader paused;
    bool held = false;
    std::size_t eventsWhenHeld = 0;
    paused.afterRead = [&](Reader& r) {
        if (held)
            return;
        held = true;
        r.stream->unscheduleFromRunLoop(loop);
        eventsWhenHeld = r.events.size();
    };
    paused.start(HttpStream::createForHTTPRequest(request("GET", server.url("/drip"))));
    ASSERT_TRUE(loop.runUntil([&] { return held; }, kWait));

    Reader quick;
    quick.start(HttpStream::createForHTTPRequest(request("GET", server.url("/quick"))));
    ASSERT_TRUE(quick.run());
    EXPECT_TRUE(quick.ended);
    EXPECT_EQ(quick.body, "quick");
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(paused.events.size(), eventsWhenHeld);
    EXPECT_FALSE(paused.done());

    ASSERT_TRUE(paused.stream->scheduleInRunLoop(loop));
    ASSERT_TRUE(paused.run(5));
    ASSERT_TRUE(paused.ended) << (paused.error ? paused.error->description() : "");
    EXPECT_TRUE(paused.body == slowBody);
}

TEST_F(HttpStreamTest, TransferStaysWithTheModeItStartedIn)
{
    server.on("/mode", TestHttpServer::text(200, "moded"));
    RunLoop& loop = RunLoop::current();
    Reader reader;
    auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/mode")));
    reader.stream = stream;
    stream->setClient(
        HttpStream::kEventHasBytesAvailable | HttpStream::kEventEndEncountered | HttpStream::kEventErrorOccurred,
        [&](HttpStream& which, HttpStream::Event event) { reader.onEvent(which, event); });
    ASSERT_TRUE(stream->scheduleInRunLoop(loop, "TestPrivateMode"));
    ASSERT_TRUE(stream->open());
    stream->unscheduleFromRunLoop(loop, "TestPrivateMode");
    // Its connection and timer live in the first mode's driver: moving it
    // would drop the transfer, so it is refused.
    EXPECT_FALSE(stream->scheduleInRunLoop(loop, kDefaultRunLoopMode));
    EXPECT_FALSE(stream->isScheduled());
    ASSERT_TRUE(stream->scheduleInRunLoop(loop, "TestPrivateMode"));
    for (int i = 0; i < 100 && !reader.done(); ++i)
        loop.runMode("TestPrivateMode", 0.02);
    ASSERT_TRUE(reader.ended);
    EXPECT_EQ(reader.body, "moded");
}

TEST_F(HttpStreamTest, StreamOpenedBeforeSchedulingStartsOnceScheduled)
{
    server.on("/later", TestHttpServer::text(200, "later"));
    RunLoop& loop = RunLoop::current();
    Reader reader;
    auto stream = HttpStream::createForHTTPRequest(request("GET", server.url("/later")));
    reader.stream = stream;
    stream->setClient(
        HttpStream::kEventHasBytesAvailable | HttpStream::kEventEndEncountered | HttpStream::kEventErrorOccurred,
        [&](HttpStream& which, HttpStream::Event event) { reader.onEvent(which, event); });
    ASSERT_TRUE(stream->open());
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(server.requests().size(), 0u);
    ASSERT_TRUE(stream->scheduleInRunLoop(loop));
    ASSERT_TRUE(reader.run());
    ASSERT_TRUE(reader.ended);
    EXPECT_EQ(reader.body, "later");
}

} // namespace
