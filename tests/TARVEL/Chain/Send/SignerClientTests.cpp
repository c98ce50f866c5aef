/*
 * Exercises SignerClient against a FakeSigner on a local socket: each test queues replies on the
 * fake, drives client operations, then checks what the caller got and the JSON requests the fake
 * recorded. A table maps canned replies to the text or error sentence each operation yields. Other
 * tests cover which operations call the prove callback, under which reason, and which parts of its
 * proof go into the request. The rest cover callers on many threads, a signer that dies, stops or
 * comes back, a socket served by another program, frame size limits, and deadlines against
 * listeners that never answer.
 */
#include "TARVEL/Chain/Send/SignerClient.hpp"

#include "TarvelKit/Signing/ChainPolicy.hpp"

#include "support/FakeSigner.hpp"
#include "Platform/Ipc/IpcChallenge.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "support/HangLimit.hpp"
#include "TarvelKit/support/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

using nlohmann::json;
using testing::FakeSigner;

// Runs an operation and says how it ended: its result in a few words, or the error's sentence.
std::string outcome(const std::function<std::string()>& operation)
{
    // Success and failure fold into one string so table rows compare plain text; the "error: "
    // prefix keeps a thrown sentence apart from a result that happens to read the same.
    try {
        return operation();
    } catch (const std::exception& error) {
        // Only std::exception is caught here; anything else thrown escapes to gtest.
        return std::string("error: ") + error.what();
    }
}

// Each word is followed by one space, so {"abandon","ability"} gives "abandon ability " with a
// trailing space, and an empty list gives "".
std::string wordsText(const std::vector<SecureString>& words)
{
    std::string text;
    for (const auto& word : words)
        text += std::string(word.view()) + " ";
    return text;
}

// Members are built in order, so signer must stay above client: the client takes the endpoint of
// an already running fake.
struct ClientFixture : ::testing::Test {
    FakeSigner signer;
    SignerClient client{signer.endpoint()};
};

// One table row: operation runs against the fixture's client, reply is the raw text the fake sends
// back, and expected is what outcome() must return.
struct OperationCase {
    const char* name;
    std::function<std::string(SignerClient&)> operation;
    const char* reply;
    const char* expected;
};

// Built once as a static; the lambdas capture nothing, so the same rows serve every fixture
// instance.
const std::vector<OperationCase>& operationCases()
{
    auto status = [](SignerClient& client) {
        auto status = client.request(SignerRequest(1, "status"));
        // A missing evm prints as "none", so a reply without it still yields comparable text.
        return std::string("locked ") + (status.locked ? "yes" : "no") + " evm " + status.evm.value_or("none");
    };
    auto lock = [](SignerClient& client) {
        // The result is dropped: the row only checks whether request() accepts the reply or
        // throws.
        client.request(SignerRequest(1, "lock"));
        return std::string("locked");
    };
    auto reveal = [](SignerClient& client) { return wordsText(client.revealPhrase()); };
    auto create = [](SignerClient& client) {
        auto created = client.createNew(SecureString("pw"));
        return wordsText(created.words) + (created.status.locked ? "locked" : "open");
    };
    auto sign = [](SignerClient& client) { return client.sign("text", SignIntent("tarvel-read")); };
    auto signChain = [](SignerClient& client) {
        auto reply = client.signChain(fixtures::plainChainSign());
        return "signed " + reply.signedTx.value_or("none");
    };
    // std::to_string of a bool gives "1" for true, which the erase row expects.
    auto erase = [](SignerClient& client) { return std::to_string(client.erase().locked); };
    auto raw = [](SignerClient& client) {
        // call() is the raw path: the table shows it hands back ok=false and the error as data,
        // where request() would throw.
        auto reply = client.call(SignerRequest(1, "lock"));
        return std::string("ok ") + (reply.ok ? "yes" : "no") + " " + reply.error.value_or("-");
    };
    // The rows show the sentences: a reply with ok true but without the member an operation reads
    // gives "The Signer refused." (revealPhrase says "Cancelled." instead), a refusal without a
    // sentence gives the same fallback, a refusal with one passes it through, and a missing ok,
    // non-JSON text or a status of the wrong shape gives "The Signer gave a bad answer."
    static const std::vector<OperationCase> cases = {
        {"status", status, R"({"v":1,"ok":true,"status":{"locked":false,"evm":"0xabc"}})", "locked no evm 0xabc"},
        {"status without status", status, R"({"v":1,"ok":true})", "error: The Signer refused."},
        {"refused lock without sentence", lock, R"({"v":1,"ok":false})", "error: The Signer refused."},
        {"refused lock with sentence", lock, R"({"v":1,"ok":false,"error":"Unlock Tarvel first."})",
         "error: Unlock Tarvel first."},
        {"reply without ok", lock, R"({"v":1})", "error: The Signer gave a bad answer."},
        {"reply not JSON", lock, "not json", "error: The Signer gave a bad answer."},
        {"reply of the wrong shape", lock, R"({"v":1,"ok":true,"status":{"kind":"password"}})",
         "error: The Signer gave a bad answer."},
        {"call hands back a refusal", raw, R"({"v":1,"ok":false,"error":"No."})", "ok no No."},
        {"reveal", reveal, R"({"v":1,"ok":true,"words":["abandon","ability"]})", "abandon ability "},
        {"reveal refused without sentence", reveal, R"({"v":1,"ok":false})", "error: Cancelled."},
        {"reveal without words", reveal, R"({"v":1,"ok":true})", "error: Cancelled."},
        {"reveal refused with sentence", reveal, R"({"v":1,"ok":false,"error":"Unlock Tarvel first."})",
         "error: Unlock Tarvel first."},
        {"create", create, R"({"v":1,"ok":true,"status":{"locked":false},"words":["a","b"]})", "a b open"},
        {"create without words", create, R"({"v":1,"ok":true,"status":{"locked":false}})",
         "error: The Signer refused."},
        {"sign", sign, R"({"v":1,"ok":true,"signature":"0xsig"})", "0xsig"},
        {"sign without signature", sign, R"({"v":1,"ok":true})", "error: The Signer refused."},
        {"sign chain", signChain, R"({"v":1,"ok":true,"signed":"0x02f8"})", "signed 0x02f8"},
        {"sign chain refused", signChain, R"({"v":1,"ok":false,"error":"That fee is too high."})",
         "error: That fee is too high."},
        {"erase", erase, R"({"v":1,"ok":true,"status":{"locked":true}})", "1"},
    };
    return cases;
}

TEST_F(ClientFixture, EachOperationReadsItsReplyOrRefuses)
{
    for (const auto& c : operationCases()) {
        SCOPED_TRACE(c.name);
        // The fake's reply is replaced before each row, so no row sees the previous row's answer.
        signer.reply(c.reply);
        EXPECT_EQ(outcome([&] { return c.operation(client); }), c.expected);
    }
}

TEST_F(ClientFixture, RequestsCarryOnlyTheirOwnFields)
{
    // One reply carrying every member answers all five requests, so each operation succeeds and
    // only the outgoing requests are under test.
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":true},"words":["a"],"signature":"s"})");
    client.request(SignerRequest(1, "lock"));
    client.createNew(SecureString("hunter2"));
    client.sign("Tarvel Network read", SignIntent("tarvel-read"));
    client.signChain(fixtures::plainChainSign());
    client.unlock("unlock Tarvel", SecureString("pw"));

    auto sent = signer.requests();
    ASSERT_EQ(sent.size(), 5u);
    // Whole-object equality: any extra field in a request fails the comparison, not only a wrong
    // value.
    EXPECT_EQ(sent[0], json::parse(R"({"v":1,"kind":"lock"})"));
    EXPECT_EQ(sent[1], json::parse(R"({"v":1,"kind":"createNew","password":"hunter2"})"));
    EXPECT_EQ(sent[2], json::parse(R"({"v":1,"kind":"sign","message":"Tarvel Network read",
                                       "intent":{"kind":"tarvel-read"}})"));
    // The expected chainTx is the fixture's own toJSON(), so the request must carry the
    // transaction exactly as that serialisation writes it.
    EXPECT_EQ(sent[3], (json{{"v", 1}, {"kind", "signChain"}, {"chainTx", fixtures::plainChainSign().toJSON()}}));
    EXPECT_EQ(sent[4], json::parse(R"({"v":1,"kind":"unlock","reason":"unlock Tarvel","password":"pw"})"));
}

// The proof step: which operations ask, under which reason, and what of the proof goes out.
TEST_F(ClientFixture, ProofIsAskedUnderTheReasonAndCopiedIntoTheRequest)
{
    // The transfer reason shows this address shortened to its first six and last four characters:
    // "0x1234" + "…" + "5678".
    const std::string recipient = "0x1234567890abcdef1234567890abcdef12345678";
    struct Case {
        const char* name;
        std::function<void(SignerClient&)> operation;
        std::optional<std::string> reason; // none: the callback is never called
        // A JSON object whose members must each appear in the sent request with equal values;
        // nullptr skips that check.
        const char* sentFields;
    };
    // Rows show that an unlock given a password, and a read intent, never call prove; unlock
    // without a password, a transfer, revealPhrase, erase and signChain each call it once under
    // their own reason.
    const std::vector<Case> cases = {
        {"unlock with a password", [](SignerClient& c) { c.unlock("unlock Tarvel", SecureString("typed")); },
         std::nullopt, R"({"reason":"unlock Tarvel","password":"typed"})"},
        {"unlock without a password", [](SignerClient& c) { c.unlock("unlock Tarvel", std::nullopt); },
         "unlock Tarvel", R"({"reason":"unlock Tarvel","password":"proof-pw"})"},
        {"read pass", [](SignerClient& c) { c.sign("m", SignIntent("tarvel-read")); }, std::nullopt,
         R"({"message":"m","intent":{"kind":"tarvel-read"}})"},
        {"transfer", [&](SignerClient& c) { c.sign("m", SignIntent("tarvel-transfer", recipient, "12.5")); },
         "send 12.5 USD₮ to 0x1234…5678", nullptr},
        {"transfer without amount or recipient", [](SignerClient& c) { c.sign("m", SignIntent("tarvel-transfer")); },
         "send  USD₮ to ", nullptr},
        {"reveal", [](SignerClient& c) { c.revealPhrase(); }, "show your recovery phrase", R"({"password":"proof-pw"})"},
        {"erase", [](SignerClient& c) { c.erase(); }, "remove this wallet from this computer", R"({"password":"proof-pw"})"},
        {"sign chain", [](SignerClient& c) { c.signChain(fixtures::plainChainSign()); },
         ChainPolicy::summary(fixtures::plainChainSign()), nullptr},
    };
    // One reply that satisfies every operation in the table, so no row fails on the answer.
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":false},"words":["a"],"signature":"s"})");
    std::vector<std::string> asked;
    // Records each reason and returns a password-only proof, whose password shows up in the
    // request when the client uses it.
    client.setProve([&](const std::string& reason) {
        asked.push_back(reason);
        return SignerClient::Proof{SecureString("proof-pw"), std::nullopt, std::nullopt};
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        // The request this row sends is the one at index before; .at() throws if the operation
        // sent nothing.
        auto before = signer.requests().size();
        c.operation(client);
        auto sent = signer.requests().at(before);
        if (!c.reason)
            EXPECT_TRUE(asked.empty());
        else
            EXPECT_EQ(asked, std::vector<std::string>{*c.reason});
        if (c.sentFields != nullptr) {
            auto fields = json::parse(c.sentFields);
            for (const auto& field : fields.items())
                EXPECT_EQ(sent.at(field.key()), field.value()) << field.key();
        }
        // A password must go out exactly when prove was asked or the caller typed one; the
        // typed-password row is named because its reason is empty.
        EXPECT_EQ(sent.contains("password"), c.reason || std::string(c.name) == "unlock with a password");
    }
}

// A Proof has three parts: password, prf and credential; these cases cover the passkey parts, an
// empty proof and a refusal.
TEST_F(ClientFixture, PasskeyProofAndProofRefusals)
{
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":true}})");

    client.setProve([](const std::string&) {
        return SignerClient::Proof{std::nullopt, SecureString("cHJm"), std::string("cred-1")};
    });
    client.erase();
    // A passkey proof adds prf and credential and no password.
    EXPECT_EQ(signer.requests().back(), json::parse(R"({"v":1,"kind":"erase","prf":"cHJm","credential":"cred-1"})"));

    // A wallet that needs no proof: the request goes out unchanged.
    client.setProve([](const std::string&) { return std::optional<SignerClient::Proof>(); });
    client.erase();
    EXPECT_EQ(signer.requests().back(), json::parse(R"({"v":1,"kind":"erase"})"));

    // The user dismissed the prompt: that error, and nothing is sent.
    client.setProve([](const std::string&) -> std::optional<SignerClient::Proof> {
        // A throwing prove ends the operation with its sentence before anything reaches the
        // socket, which the count check below confirms.
        throw std::runtime_error("Cancelled.");
    });
    auto sentBefore = signer.requests().size();
    // The count taken before the call must be unchanged after it.
    EXPECT_EQ(outcome([&] { return wordsText(client.revealPhrase()); }), "error: Cancelled.");
    EXPECT_EQ(signer.requests().size(), sentBefore);
}

// Without setProve, operations that would ask for proof are still sent, but with none of the three
// proof fields.
TEST_F(ClientFixture, WithoutProveNothingCarriesProof)
{
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":false},"words":["a"],"signature":"s"})");
    client.unlock("unlock Tarvel", std::nullopt);
    client.erase();
    client.revealPhrase();
    client.sign("m", SignIntent("tarvel-transfer", "0xto", "1"));
    for (const auto& sent : signer.requests())
        for (const char* key : {"password", "prf", "credential"})
            EXPECT_FALSE(sent.contains(key)) << sent.dump();
}

// Calls made from many threads at once each get their own answer, exactly once.
TEST_F(ClientFixture, ConcurrentCallersEachGetTheirOwnAnswer)
{
    // Each reply echoes its request's message inside the signature, so a caller handed another
    // caller's reply sees a mismatch.
    signer.answerWith([](const json& request) {
        return json{{"v", 1}, {"ok", true}, {"signature", "sig:" + request.at("message").get<std::string>()}}.dump();
    });
    constexpr int threads = 16;
    constexpr int callsEach = 20;
    // Incremented from every caller thread, hence atomic.
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < callsEach; ++i) {
                auto message = std::to_string(t) + "/" + std::to_string(i);
                if (client.sign(message, SignIntent("tarvel-read")) != "sig:" + message)
                    ++mismatches;
            }
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(mismatches, 0);
    // 16 threads × 20 calls = 320 requests: every call reached the fake exactly once.
    EXPECT_EQ(signer.requests().size(), static_cast<std::size_t>(threads * callsEach));
}

// Runs a status request on its own thread, so the test can hold, drop or stop the fake while the
// call waits; client is captured by reference and must outlive the future.
std::future<std::string> statusInBackground(SignerClient& client)
{
    return std::async(std::launch::async, [&client] {
        return outcome([&] {
            client.request(SignerRequest(1, "status"));
            return std::string("answered");
        });
    });
}

TEST_F(ClientFixture, SignerDyingMidRequestEndsEveryWaitingCallOnce)
{
    // From here the fake keeps requests without answering until told to.
    signer.hold();
    auto first = statusInBackground(client);
    auto second = statusInBackground(client);
    // Both requests must be held before one is dropped; otherwise the drop could land before the
    // second call was sent.
    ASSERT_TRUE(signer.waitForHeld(2));

    // Dropping only the held request at index 1 is enough to end both waiting callers with the
    // same sentence.
    signer.dropHeld(1);
    EXPECT_EQ(first.get(), "error: The Signer isn't running.");
    EXPECT_EQ(second.get(), "error: The Signer isn't running.");

    // The first request's reply comes after its caller was let go: it changes nothing.
    signer.answerHeld(0, R"({"v":1,"ok":true,"status":{"locked":false}})");

    // The same connection carries the next request.
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":false}})");
    // The future returned by std::async is waited on by get() here, so the call has finished
    // before the test ends.
    EXPECT_EQ(statusInBackground(client).get(), "answered");
}

TEST_F(ClientFixture, SignerNotThereThenBackAgain)
{
    // With the fake stopped, the client reports the signer as not running instead of waiting.
    signer.stop();
    EXPECT_EQ(statusInBackground(client).get(), "error: The Signer isn't running.");

    // The same client, not a new one, reaches the restarted fake on its next call.
    signer.start();
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":true}})");
    EXPECT_EQ(statusInBackground(client).get(), "answered");
}

TEST_F(ClientFixture, LosingTheConnectionEndsEveryWaitingCall)
{
    signer.hold();
    std::vector<std::future<std::string>> waiting;
    // Eight calls wait on one held fake.
    for (int i = 0; i < 8; ++i)
        waiting.push_back(statusInBackground(client));
    // All eight must be held before the stop, so none of them is still connecting.
    ASSERT_TRUE(signer.waitForHeld(8));
    // The Signer stops listening but never answers or closes the calls it holds: the next call
    // finds nobody, and that ends the waiting ones too.
    signer.stop();
    EXPECT_EQ(statusInBackground(client).get(), "error: The Signer isn't running.");
    for (auto& call : waiting)
        EXPECT_EQ(call.get(), "error: The Signer isn't running.");
    // Releases each of the eight requests the fake still holds.
    for (int i = 0; i < 8; ++i)
        signer.dropHeld(static_cast<std::size_t>(i));
}

// Requests carry passwords: nothing goes to a socket served by another program.
TEST(SignerClientPeer, NothingIsSentToAnotherProgram)
{
    FakeSigner signer;
    signer.reply(R"({"v":1,"ok":true,"status":{"locked":true}})");
    auto endpoint = signer.endpoint();
    // The endpoint now names a program other than the one serving the socket, so the client must
    // refuse to send.
    endpoint.program = "/usr/bin/env";
    SignerClient client(endpoint);
    EXPECT_EQ(outcome([&] { return std::to_string(client.unlock("unlock Tarvel", SecureString("pw")).locked); }),
              "error: The Signer isn't running.");
    // The fake recorded nothing, so the password never left the client.
    EXPECT_TRUE(signer.requests().empty());
}

TEST(SignerClientFrames, OversizedRepliesAndRequestsAreRefused)
{
    FakeSigner signer;
    auto endpoint = signer.endpoint();
    // With a 256-byte frame limit, a 300-character signature or message cannot fit in one frame.
    endpoint.frameLimit = 256;
    SignerClient client(endpoint);

    // The oversized reply is refused as a bad answer even though its JSON is well formed.
    signer.reply(json{{"v", 1}, {"ok", true}, {"signature", std::string(300, 's')}}.dump());
    EXPECT_EQ(outcome([&] { return client.sign("m", SignIntent("tarvel-read")); }),
              "error: The Signer gave a bad answer.");

    // An oversized request is reported as a missing signer and never sent.
    EXPECT_EQ(outcome([&] { return client.sign(std::string(300, 'm'), SignIntent("tarvel-read")); }),
              "error: The Signer isn't running.");
    // Only the first sign's request reached the fake; the second stopped in the client.
    EXPECT_EQ(signer.requests().size(), 1u);
}

// A program of the user on the Signer's socket that never answers: each call ends at the
// client's deadline with the sentence of a Signer that isn't there, instead of waiting for good.
TEST(SignerClientDeadline, ASilentListenerEndsTheCallAsNoSigner)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        // Passed to listen(); 0 together with the waiting connection below fills the queue.
        int backlog;
        // What the listener does with the connection it takes, if it takes one.
        std::function<void(int call)> silence;
    };
    const auto neverWrites = [](int) {};
    // A frame of Ipc::challengeSize bytes, each set to 7, followed by silence.
    const auto challengesOnly = [](int call) { Ipc::writeFrame(call, SecureBytes(Ipc::challengeSize, 7)); };
    const std::vector<Case> cases = {
        {"it never accepts", 4, nullptr},
        {"its queue of connections is full", 0, nullptr},
        {"it accepts and never writes", 4, neverWrites},
        {"it sends a challenge and never answers", 4, challengesOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh real Unix socket per row, not a FakeSigner, so the listener's behaviour is fully
        // scripted.
        testing::PrivateFolder folder;
        const auto socket = folder.path() / "signer";
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, c.backlog), 0);
        // A full queue: one connection waits, never taken.
        const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.backlog == 0) {
            ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        std::thread listening;
        // Stays -1 when nothing is accepted; the cleanup loop skips negative descriptors.
        int taken = -1;
        // Rows without silence start no thread, so no connection is ever accepted.
        if (c.silence)
            listening = std::thread([&] {
                taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                c.silence(taken);
            });

        // The listener runs inside this test process, so the endpoint names this program; the
        // 300ms deadline is what must end each call.
        SignerClient client(Ipc::Endpoint{socket, testing::thisProgram(), Ipc::defaultFrameLimit, 300ms});
        auto call = std::async(std::launch::async, [&] {
            return outcome([&] { return std::to_string(client.request(SignerRequest(1, "status")).locked); });
        });
        // hangLimit bounds the wait, so a client that waits for good fails this row instead of
        // hanging the suite.
        ASSERT_EQ(call.wait_for(testing::hangLimit), std::future_status::ready) << "the call waits for good";
        EXPECT_EQ(call.get(), "error: The Signer isn't running.");
        // Joined before the descriptors are closed, since the thread writes taken and may still be
        // using it.
        if (listening.joinable())
            listening.join();
        // The accepted call, the queued connection and the listener are closed per row, since each
        // row makes a new socket.
        for (int fd : {taken, waiting, listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
}

} // namespace
} // namespace tarvel
