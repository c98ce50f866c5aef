/*
 * Exercises the HTTP client against local test servers. HTTP::json fetches or posts JSON and
 * throws HTTP::Problem for a bad reply or TransportError for a failed exchange, and HTTP::rpc
 * makes a JSON-RPC call. The HTTPTest fixture gives each test a TLS server and a ScopedTrust under
 * which that server's certificate is accepted. Tests without the fixture make their own server to
 * check what happens with no trust, or with trust that has ended. Cases cover failure kinds and
 * sentences, the reply size cap, exact numbers, headers and bodies across redirects, refusal of
 * plain http, cancellation, time-outs, JSON-RPC replies and connection reuse.
 */
#include "TARVEL/Chain/Net/HTTP.hpp"

#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "support/HangLimit.hpp"
#include "support/JSONPrinting.hpp"
#include "support/TestServer.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace tarvel {
namespace {

using testing::ScopedTrust;
using testing::TestServer;
using Reply = TestServer::Reply;

// The reply cap in bytes, used to size bodies exactly at the limit and one byte past it.
constexpr std::size_t cap = HTTP::maxReplySize;

// A JSON string literal exactly `size` bytes long.
std::string jsonStringOfSize(std::size_t size) { return '"' + std::string(size - 2, 'a') + '"'; }

// Runs `call` and gives the HTTP::Problem it throws; fails the test when it throws none.
std::optional<HTTP::Problem> problemOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const HTTP::Problem& problem) {
        return problem;
    }
    // ADD_FAILURE records the failure but lets the caller go on; the caller then stops at its
    // ASSERT_TRUE on the empty result.
    ADD_FAILURE() << "no HTTP::Problem was thrown";
    return std::nullopt;
}

// server is declared first, so it exists before trust is made and is destroyed after trust ends.
class HTTPTest : public ::testing::Test {
protected:
    TestServer server;
    ScopedTrust trust;
};

TEST_F(HTTPTest, FailuresOfAReply)
{
    // 300 copies of e plus a combining accent, 900 bytes in all. The expected text keeps 200 such
    // copies, so the cut counts whole characters rather than bytes or code points.
    const std::string longDecomposed = [] {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "e\xCC\x81"; // one character, three bytes
        return text;
    }();
    std::string first200;
    for (int i = 0; i < 200; ++i)
        first200 += "e\xCC\x81";

    struct Case {
        const char* name;
        Reply reply;
        HTTP::Problem::Case kind;
        std::string description;
    };
    // A status reply's description is its JSON error string when there is one, even an empty one,
    // and otherwise "The server answered N.". A success body that is not JSON, including an empty
    // 204, is badJSON. A body over the cap is tooBig whatever its status or framing.
    const Case cases[] = {
        {"status with error text", {.status = 500, .body = R"({"error":"Node is down."})"}, HTTP::Problem::Case::status,
         "Node is down."},
        {"error text cut to 200 characters", {.status = 500, .body = R"({"error":")" + longDecomposed + R"("})"},
         HTTP::Problem::Case::status, first200},
        {"empty error text kept", {.status = 400, .body = R"({"error":""})"}, HTTP::Problem::Case::status, ""},
        {"status without JSON", {.status = 500, .body = "<html>oops</html>"}, HTTP::Problem::Case::status,
         "The server answered 500."},
        {"error member not a string", {.status = 404, .body = R"({"error":{"code":7}})"}, HTTP::Problem::Case::status,
         "The server answered 404."},
        {"bare string on an error status", {.status = 503, .body = R"("error")"}, HTTP::Problem::Case::status,
         "The server answered 503."},
        {"empty 200", {.body = ""}, HTTP::Problem::Case::badJSON, "The server sent something unexpected."},
        {"not JSON on 200", {.body = "OK", .contentType = "text/plain"}, HTTP::Problem::Case::badJSON,
         "The server sent something unexpected."},
        {"truncated JSON", {.body = R"({"a":1)"}, HTTP::Problem::Case::badJSON, "The server sent something unexpected."},
        {"empty 204", {.status = 204}, HTTP::Problem::Case::badJSON, "The server sent something unexpected."},
        {"one byte over the cap", {.body = jsonStringOfSize(cap + 1)}, HTTP::Problem::Case::tooBig,
         "The server sent too much."},
        {"over the cap on an error status", {.status = 500, .body = jsonStringOfSize(cap + 1)},
         HTTP::Problem::Case::tooBig, "The server sent too much."},
        {"over the cap without a length", {.body = jsonStringOfSize(cap + 1), .chunked = true},
         HTTP::Problem::Case::tooBig, "The server sent too much."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the reply at the same path before the call.
        server.reply("/reply", c.reply);
        auto problem = problemOf([&] { HTTP::json(server.url("/reply")); });
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind(), c.kind);
        EXPECT_EQ(problem->errorDescription(), c.description);
        EXPECT_EQ(std::string(problem->what()), c.description);
        // code() is checked only for status problems, where it carries the HTTP status.
        if (c.kind == HTTP::Problem::Case::status) {
            EXPECT_EQ(problem->code(), c.reply.status);
        }
    }
}

TEST_F(HTTPTest, RepliesThatAreAccepted)
{
    struct Case {
        const char* name;
        Reply reply;
        JSONValue expected;
    };
    // Any JSON value is accepted, not only objects, and so is a 201. A body of exactly cap bytes
    // passes whether its length is declared or it is chunked.
    const Case cases[] = {
        {"bare string", {.body = R"("hello")"}, JSONValue("hello")},
        {"bare number", {.body = "42"}, *JSONValue::number("42")},
        {"null", {.body = "null"}, JSONValue()},
        {"array", {.body = "[1,true]"}, JSONValue(JSONValue::Array{1, true})},
        {"object on 201", {.status = 201, .body = R"({"a":"b"})"}, JSONValue(JSONValue::Object{{"a", "b"}})},
        {"exactly the cap", {.body = jsonStringOfSize(cap)}, JSONValue(std::string(cap - 2, 'a'))},
        {"exactly the cap without a length", {.body = jsonStringOfSize(cap), .chunked = true},
         JSONValue(std::string(cap - 2, 'a'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/reply", c.reply);
        EXPECT_EQ(HTTP::json(server.url("/reply")), c.expected);
    }
}

TEST_F(HTTPTest, AnEndlessReplyIsCutOffWhileItStreams)
{
    const std::size_t piece = 64 * 1024;
    // 1024 pieces of 64 KiB, so a client that read everything would have the server stream all 64
    // MiB.
    const std::size_t pieces = 1024; // 64 MiB on offer
    server.reply("/flood", {.body = std::string(piece, ' '), .chunked = true, .repeat = pieces});
    auto problem = problemOf([&] { HTTP::json(server.url("/flood")); });
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind(), HTTP::Problem::Case::tooBig);
    // The client hung up instead of reading the rest: most of the reply never left the server.
    EXPECT_LT(server.streamedBytes(), piece * pieces / 2);
}

TEST_F(HTTPTest, ExactNumbersSurviveTheWire)
{
    // Both numbers have more digits than a 64-bit integer or a double can hold; jsonString giving
    // back the original digits shows that the reply keeps the number text.
    server.reply("/numbers", {.body = R"({"big":123456789012345678901234567890,"small":0.1000000000000000055})"});
    JSONValue reply = HTTP::json(server.url("/numbers"));
    EXPECT_EQ(jsonString(reply, "big", 5), "123456789012345678901234567890");
    EXPECT_EQ(jsonString(reply, "small", 5), "0.1000000000000000055");
}

TEST_F(HTTPTest, AGetCarriesTheSessionHeaders)
{
    server.reply("/get", {.body = "{}"});
    HTTP::json(server.url("/get?x=1"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/get?x=1");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // Both User-Agent checks can pass only when bundleVersion of the test folder is "0".
    EXPECT_EQ(request.header("User-Agent"), "Tarvel-Linux/0"); // no information file beside the tests
    EXPECT_EQ(request.header("User-Agent"), "Tarvel-Linux/" + bundleVersion(mainBundle()));
    // A request without a body carries no Content-Type, and no cookie is sent.
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_TRUE(request.body.empty());
}

TEST_F(HTTPTest, APostSendsCompactJSONAndCallerHeadersReplaceByName)
{
    server.reply("/post", {.body = "{}", .headers = {{"Set-Cookie", "session=1"}}});
    // Members are given as b then a, yet the body sent starts with a, so members are written
    // sorted by key; the number text 1.50 is kept as written.
    JSONValue body(JSONValue::Object{{"b", JSONValue::Array{1, "two"}}, {"a", *JSONValue::number("1.50")}});
    // Names here are lower case, yet the server sees one accept and one content-type. So a caller
    // header replaces a session default of the same name whatever its case, and the JSON type
    // still wins for Content-Type.
    const HTTP::Headers headers = {{"accept", "text/plain"}, {"X-Api-Key", "k1"}, {"content-type", "text/plain"}};
    HTTP::json(server.url("/post"), body, headers);
    // The first reply set a cookie, and this second request must not carry it.
    HTTP::json(server.url("/post"), body); // a cookie set before is not sent back

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.body, R"({"a":1.50,"b":[1,"two"]})");
    EXPECT_EQ(first.headers.count("accept"), 1u);
    EXPECT_EQ(first.header("Accept"), "text/plain");
    EXPECT_EQ(first.header("X-Api-Key"), "k1");
    // The JSON body's own type is set after the caller's fields.
    EXPECT_EQ(first.headers.count("content-type"), 1u);
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[1].hasHeader("Cookie"));
}

TEST_F(HTTPTest, AHeaderThatCouldSplitTheRequestIsRefusedBeforeSending)
{
    server.reply("/h", {.body = "{}"});
    // Values containing a carriage return or line feed, and a name containing a colon, throw
    // invalid_argument; the check after the loop shows none of them reached the server.
    for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"})
        EXPECT_THROW(HTTP::json(server.url("/h"), std::nullopt, {{"X-Key", value}}), std::invalid_argument) << value;
    EXPECT_THROW(HTTP::json(server.url("/h"), std::nullopt, {{"X-Key:", "v"}}), std::invalid_argument);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HTTPTest, ABodyThatCannotBeWrittenIsRefusedBeforeSending)
{
    server.reply("/b", {.body = "{}"});
    // A lone 0xFF byte is not valid UTF-8, so the body cannot be written, and the call throws
    // before any request is made.
    JSONValue body(JSONValue::Array{std::string("\xFF")});
    EXPECT_THROW(HTTP::json(server.url("/b"), body), std::invalid_argument);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HTTPTest, OnlyHTTPSIsEverContacted)
{
    TestServer plain(TestServer::Security::plain);
    plain.reply("/x", {.body = "{}"});
    const std::string hostAndPath = "127.0.0.1:" + std::to_string(plain.port()) + "/x";
    // Plain http, an upper-case scheme, other schemes, no scheme and a malformed scheme are all
    // notHTTPS for json and rpc alike.
    const std::string urls[] = {
        plain.url("/x"), "HTTPS://" + hostAndPath, "ftp://" + hostAndPath, hostAndPath, "//" + hostAndPath, "",
        "https//" + hostAndPath,
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto problem = problemOf([&] { HTTP::json(url); });
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind(), HTTP::Problem::Case::notHTTPS);
        EXPECT_STREQ(problem->what(), "Refused a connection that isn't encrypted.");
        auto rpcProblem = problemOf([&] { HTTP::rpc(url, "m", {}); });
        ASSERT_TRUE(rpcProblem);
        EXPECT_EQ(rpcProblem->kind(), HTTP::Problem::Case::notHTTPS);
    }
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HTTPTest, RedirectsStayOnHTTPS)
{
    TestServer plain(TestServer::Security::plain);
    plain.reply("/x", {.body = R"("plain")"});
    // A redirect to plain http must be refused before the plain server is contacted; a redirect to
    // https is followed.
    server.reply("/to-plain", {.status = 302, .headers = {{"Location", plain.url("/x")}}});
    server.reply("/to-https", {.status = 301, .headers = {{"Location", server.url("/target")}}});
    server.reply("/target", {.body = R"("secure")"});

    auto problem = problemOf([&] { HTTP::json(server.url("/to-plain")); });
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind(), HTTP::Problem::Case::notHTTPS);
    EXPECT_TRUE(plain.requests().empty());

    EXPECT_EQ(HTTP::json(server.url("/to-https")), JSONValue("secure"));
}

TEST_F(HTTPTest, CallerHeadersStayWithinTheOriginOfTheRequest)
{
    // Two loopback servers: the same host on another port is another origin.
    TestServer other;
    other.reply("/landing", {.body = R"("other")"});
    other.reply("/back", {.status = 302, .headers = {{"Location", server.url("/landing")}}});
    server.reply("/landing", {.body = R"("same")"});
    server.reply("/within", {.status = 307, .headers = {{"Location", "/landing"}}});
    server.reply("/away", {.status = 302, .headers = {{"Location", other.url("/landing")}}});
    server.reply("/away-and-back", {.status = 307, .headers = {{"Location", other.url("/back")}}});
    struct Case {
        const char* path;
        JSONValue reply;
        bool headersFollow;
    };
    // headersFollow says whether X-Read-Pass reaches the requests after the first. A hop to
    // another origin drops it, and it stays dropped even after a redirect back to the first
    // server.
    const Case cases[] = {
        {"/within", JSONValue("same"), true},
        {"/away", JSONValue("other"), false},
        {"/away-and-back", JSONValue("same"), false},
    };
    const HTTP::Headers pass{{"X-Read-Pass", "signed-pass"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t seenHere = server.requests().size();
        const std::size_t seenThere = other.requests().size();
        EXPECT_EQ(HTTP::json(server.url(c.path), std::nullopt, pass), c.reply);

        auto here = server.requests();
        auto there = other.requests();
        ASSERT_GT(here.size(), seenHere);
        EXPECT_EQ(here[seenHere].header("X-Read-Pass"), "signed-pass");
        // followed holds every later request on this server plus every request on the other
        // server, all made after the counts were taken.
        std::vector<TestServer::Received> followed(here.begin() + static_cast<std::ptrdiff_t>(seenHere) + 1, here.end());
        followed.insert(followed.end(), there.begin() + static_cast<std::ptrdiff_t>(seenThere), there.end());
        ASSERT_FALSE(followed.empty());
        for (const auto& request : followed) {
            SCOPED_TRACE(request.path);
            EXPECT_EQ(request.hasHeader("X-Read-Pass"), c.headersFollow);
            EXPECT_EQ(request.header("User-Agent"), HTTP::session().userAgent()); // the session's own stays
        }
    }
}

// A 307 or 308 repeats the request, body and all: a request with a body follows a redirect
// within its origin only, and the redirect reply is the answer to one that points elsewhere.
TEST_F(HTTPTest, ABodyIsNeverSentToAnotherOrigin)
{
    TestServer other;
    other.reply("/landing", {.body = R"("other")"});
    server.reply("/landing", {.body = R"("same")"});
    // 307 and 308 within the origin repeat the POST with its body, and 303 becomes a GET with no
    // body. A 307, 308 or 302 to another origin with a body is not followed, and its status
    // becomes the Problem. A request without a body does follow the redirect to another origin.
    const struct {
        const char* name;
        int status;
        std::string location;
        std::optional<JSONValue> body;
        std::string outcome; // the reply's JSON, or the problem's sentence
        std::string landed;  // the method that reached a landing page, "" for none
    } cases[] = {
        {"307 within the origin", 307, "/landing", JSONValue("secret"), R"("same")", "POST"},
        {"308 within the origin", 308, server.url("/landing"), JSONValue("secret"), R"("same")", "POST"},
        {"303 within the origin", 303, "/landing", JSONValue("secret"), R"("same")", "GET"},
        {"307 elsewhere", 307, other.url("/landing"), JSONValue("secret"), "The server answered 307.", ""},
        {"308 elsewhere", 308, other.url("/landing"), JSONValue("secret"), "The server answered 308.", ""},
        {"302 elsewhere", 302, other.url("/landing"), JSONValue("secret"), "The server answered 302.", ""},
        {"a GET elsewhere", 307, other.url("/landing"), std::nullopt, R"("other")", "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/moved", {.status = c.status, .headers = {{"Location", c.location}}});
        const std::size_t seenHere = server.requests().size();
        const std::size_t seenThere = other.requests().size();
        std::string outcome;
        try {
            outcome = HTTP::json(server.url("/moved"), c.body).dump();
        } catch (const HTTP::Problem& problem) {
            outcome = problem.what();
        }
        EXPECT_EQ(outcome, c.outcome);

        std::vector<TestServer::Received> landed;
        // Collects only the landing-page requests made on that server since its count was taken.
        auto collectLandings = [&](const TestServer& at, std::size_t seen) {
            const auto requests = at.requests();
            for (auto request = requests.begin() + static_cast<std::ptrdiff_t>(seen); request != requests.end(); ++request)
                if (request->path == "/landing")
                    landed.push_back(*request);
        };
        collectLandings(server, seenHere);
        collectLandings(other, seenThere);
        if (c.landed.empty()) {
            EXPECT_TRUE(landed.empty());
            continue;
        }
        ASSERT_EQ(landed.size(), 1u);
        EXPECT_EQ(landed[0].method, c.landed);
        EXPECT_EQ(landed[0].body, c.landed == "POST" ? R"("secret")" : "");
    }
}

// A stop ends an exchange that waits on a server that says nothing, before the server answers;
// a request stopped before it starts is never sent.
TEST_F(HTTPTest, AStopEndsTheExchange)
{
    // arrived signals that the handler holds the request. release lets the handler return, waiting
    // at most hangLimit. answered records whether the handler got past its wait.
    auto arrived = std::make_shared<std::promise<void>>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    server.handle("/silent", [arrived, released, answered](const TestServer::Received&) {
        arrived->set_value();
        released.wait_for(testing::hangLimit);
        *answered = true;
        return Reply{.body = "{}"};
    });
    // Returns the TransportError that a stopped call throws, or no value if the call returns
    // normally.
    const auto cancelledCall = [&](std::stop_token stop) -> std::optional<HTTP::TransportError> {
        try {
            HTTP::json(server.url("/silent"), JSONValue("body"), {}, std::move(stop));
        } catch (const HTTP::TransportError& error) {
            return error;
        }
        return std::nullopt;
    };

    std::stop_source stop;
    // Runs the call on its own thread, so this thread can stop it.
    auto call = std::async(std::launch::async, [&] { return cancelledCall(stop.get_token()); });
    // Waits until the server holds the request, so the stop lands in the middle of the exchange.
    arrived->get_future().wait();
    stop.request_stop();
    const auto error = call.get();
    EXPECT_FALSE(*answered);
    // The handler is released only after the client's error is in hand, so the server cannot have
    // answered first.
    release.set_value();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->curlCode(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_STREQ(error->what(), "Cancelled.");

    // The token is already stopped, so this call is refused before sending, and the server's count
    // stays at the one earlier request.
    const auto before = cancelledCall(stop.get_token());
    ASSERT_TRUE(before);
    EXPECT_STREQ(before->what(), "Cancelled.");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HTTPTransport, NothingMadeUnderAnEndedTrustIsReused)
{
    TestServer server;
    server.reply("/x", {.body = "{}"});
    {
        // The trust ends at the closing brace, after one successful request.
        ScopedTrust trust;
        EXPECT_EQ(HTTP::json(server.url("/x")), JSONValue(JSONValue::Object{}));
    }
    // The pooled connection and the TLS session were made under the ended trust.
    try {
        HTTP::json(server.url("/x"));
        FAIL() << "a connection made under the ended trust was used";
    } catch (const HTTP::TransportError& error) {
        EXPECT_EQ(error.curlCode(), CURLE_PEER_FAILED_VERIFICATION);
    }
    // Only the first request reached the server; the later call failed verification before any
    // request arrived.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HTTPTransport, AnUntrustedCertificateIsATransportError)
{
    TestServer server; // its authority is not trusted here
    server.reply("/x", {.body = "{}"});
    try {
        HTTP::json(server.url("/x"));
        FAIL() << "the certificate was accepted";
    } catch (const HTTP::TransportError& error) {
        EXPECT_EQ(error.curlCode(), CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_STREQ(error.what(), "A secure connection to the server cannot be made.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HTTPTransport, NoServerIsATransportError)
{
    ScopedTrust trust;
    std::string url;
    {
        // The server is destroyed at the closing brace, leaving a URL that points at a closed
        // port.
        TestServer gone;
        url = gone.url("/x");
    }
    try {
        HTTP::json(url);
        FAIL() << "a closed port answered";
    } catch (const HTTP::TransportError& error) {
        EXPECT_EQ(error.curlCode(), CURLE_COULDNT_CONNECT);
        EXPECT_STREQ(error.what(), "Could not connect to the server.");
    }
}

TEST_F(HTTPTest, AStalledServerIsCutOffByTheSettingsTimeOuts)
{
    struct Case {
        const char* name;
        std::chrono::seconds idle;
        std::chrono::milliseconds total;
    };
    // The server holds every reply until the client has given up.
    std::promise<void> givenUp;
    std::shared_future<void> released = givenUp.get_future().share();
    server.handle("/stall", [released](const TestServer::Received&) {
        released.wait();
        return Reply{.body = "{}"};
    });
    // Each case makes one time-out short and the other long, so each time-out on its own must end
    // the exchange.
    for (const Case& c : {Case{"no byte for the idle time-out", std::chrono::seconds(1), std::chrono::minutes(5)},
                          Case{"the whole exchange too long", std::chrono::minutes(5), std::chrono::seconds(1)}}) {
        SCOPED_TRACE(c.name);
        HTTP::Settings settings = HTTP::settings();
        settings.idleTimeout = c.idle;
        settings.totalTimeout = c.total;
        HTTP::setSettings(settings);
        try {
            HTTP::json(server.url("/stall"));
            ADD_FAILURE() << "the stalled exchange ended without an error";
        } catch (const HTTP::TransportError& error) {
            EXPECT_EQ(error.curlCode(), CURLE_OPERATION_TIMEDOUT);
            EXPECT_STREQ(error.what(), "The request timed out.");
        }
    }
    // Lets the held handlers return only after both cases have timed out.
    givenUp.set_value();
}

TEST_F(HTTPTest, JSONRPCReplies)
{
    struct Case {
        const char* name;
        Reply reply;
        std::optional<JSONValue> result;
        std::optional<std::string> problem;
    };
    // A result, even null, is returned, and a missing result gives no value. An error that is not
    // an object is ignored. An error object throws with its message string, or with "The server
    // answered 200." when there is no message string. A reply that is not an object is badJSON,
    // and an HTTP error status keeps its own description.
    const Case cases[] = {
        {"result", {.body = R"({"jsonrpc":"2.0","id":1,"result":"0x10"})"}, JSONValue("0x10"), {}},
        {"null result is a value", {.body = R"({"id":1,"result":null})"}, JSONValue(), {}},
        {"no result", {.body = R"({"id":1})"}, std::nullopt, {}},
        {"error that is not an object", {.body = R"({"error":"busy","result":5})"}, JSONValue(5), {}},
        {"error object with message", {.body = R"({"error":{"code":-32000,"message":"nonce too low"},"result":1})"},
         {}, "nonce too low"},
        {"error object without message", {.body = R"({"error":{"code":-32000}})"}, {}, "The server answered 200."},
        {"error message not a string", {.body = R"({"error":{"message":7}})"}, {}, "The server answered 200."},
        {"array reply", {.body = "[1]"}, {}, "The server sent something unexpected."},
        {"bare string reply", {.body = R"("result")"}, {}, "The server sent something unexpected."},
        {"HTTP status passes through", {.status = 502, .body = R"({"error":"Bad gateway."})"}, {}, "Bad gateway."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/rpc", c.reply);
        if (c.problem) {
            auto problem = problemOf([&] { HTTP::rpc(server.url("/rpc"), "eth_chainId", {}); });
            ASSERT_TRUE(problem);
            EXPECT_EQ(problem->errorDescription(), *c.problem);
        } else {
            EXPECT_EQ(HTTP::rpc(server.url("/rpc"), "eth_chainId", {}), c.result);
        }
    }
}

TEST_F(HTTPTest, JSONRPCCallShape)
{
    // Both calls send the same envelope with id 1, with params as given, or an empty array when
    // there are none.
    server.reply("/rpc", {.body = R"({"result":"0x0"})"});
    HTTP::rpc(server.url("/rpc"), "eth_getBalance", {"0xabc", "latest"});
    HTTP::rpc(server.url("/rpc"), "getBalance", {});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Bodies are compared as parsed JSON, so member order does not matter.
    EXPECT_EQ(JSONValue::parse(requests[0].body),
              JSONValue::parse(R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":["0xabc","latest"]})"));
    EXPECT_EQ(JSONValue::parse(requests[1].body),
              JSONValue::parse(R"({"jsonrpc":"2.0","id":1,"method":"getBalance","params":[]})"));
}

TEST_F(HTTPTest, SequentialRequestsReuseOneConnection)
{
    server.reply("/n", {.body = "1"});
    for (int i = 0; i < 5; ++i)
        HTTP::json(server.url("/n"));
    // Five calls in a row must use a single connection.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(HTTPTest, ParallelRequestsAreSafeAndShareConnections)
{
    // 8 threads of 12 requests each, 96 in all, each sending its own distinct object to be echoed
    // back.
    constexpr int threads = 8;
    constexpr int perThread = 12;
    server.handle("/echo", [](const TestServer::Received& request) { return Reply{.body = request.body}; });
    std::vector<std::thread> workers;
    // One counter per thread, so no two threads write the same element.
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                JSONValue sent(JSONValue::Object{{"t", t}, {"i", i}});
                try {
                    // A wrong echo or any exception counts as a failure for this thread.
                    if (HTTP::json(server.url("/echo"), sent) != sent)
                        ++failures[t];
                } catch (const std::exception&) {
                    ++failures[t];
                }
            }
        });
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(threads * perThread));
    // Never more connections than requests in flight at once: later requests reuse a connection
    // that an earlier one left open.
    EXPECT_LE(server.connectionCount(), static_cast<std::size_t>(threads));
}

TEST(HTTPProblem, Descriptions)
{
    // A status without text names the number, even -1; a status with text, even empty text, uses
    // that text as its description.
    EXPECT_STREQ(HTTP::Problem::status(418, std::nullopt).what(), "The server answered 418.");
    EXPECT_STREQ(HTTP::Problem::status(-1, std::nullopt).what(), "The server answered -1.");
    EXPECT_STREQ(HTTP::Problem::status(500, "Down for maintenance.").what(), "Down for maintenance.");
    EXPECT_EQ(HTTP::Problem::status(500, "").errorDescription(), "");
    EXPECT_STREQ(HTTP::Problem::notHTTPS().what(), "Refused a connection that isn't encrypted.");
    EXPECT_STREQ(HTTP::Problem::tooBig().what(), "The server sent too much.");
    EXPECT_STREQ(HTTP::Problem::badJSON().what(), "The server sent something unexpected.");
}

} // namespace
} // namespace tarvel
