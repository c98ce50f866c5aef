/*
 * Tests Passkeys, which creates a wallet passkey on a security key and signs in with one, against
 * a FakeAuthenticator. The tests cover the request fields, the hmac-secret salt, the text form of
 * credential ids, refusals of unsuitable assertions, and the sentences given to the user for each
 * key failure. They also cover PIN prompting and retries, cancelling, one ceremony at a time, a
 * failing random source, and fresh challenges. Ceremonies answer asynchronously: start stores the
 * answer in a shared slot, and wait pumps the event loop until the slot fills. PINTyper plays the
 * user at the prompts.
 */
#include "TARVEL/Model/Passkeys.hpp"

#include "TARVEL/Model/ErrorText.hpp"
#include "TarvelKit/Wallet/BuildSettings.hpp"
#include "TarvelKit/Wallet/PasskeyWallet.hpp"
#include "support/FakeAuthenticator.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using Kind = Passkeys::Problem::Kind;

const QString lockKeySentence =
    "That passkey only locks a recovery phrase in a browser. Pick your Tarvel wallet passkey.";
const QString noPRFSentence =
    "This passkey can't hold a wallet. Use a security key with the hmac-secret extension, or use a recovery phrase.";

const QString pinBlockedSentence = "This security key's PIN is blocked after too many wrong tries. Only a reset of "
                                   "the key unblocks it, and a reset erases the passkeys on it.";
const QString replugSentence =
    "That's three wrong PINs in a row. Unplug the security key and plug it in again, then try again.";
const QString pinNotSetSentence =
    "This security key has no PIN yet. Set one with its maker's tool or with fido2-token -S, then try again.";
const QString noVerificationSentence = "This security key can't check that it's you: it has no PIN and no fingerprint "
                                       "reader. Use another key, or a recovery phrase.";

ByteString lockHandle()
{
    // A user handle made of the lock label followed by more bytes; the label on its own is not
    // enough to count as a lock passkey.
    return concat({asBytes("tarvel/lock/v1:"), asBytes("browser-lock")});
}

// The user at the prompts: types the PINs it is given, in order, and notes what it was asked.
// Once out of PINs it leaves the question open, to be answered by the test.
struct PINTyper {
    // A nullopt entry stands for the user closing the prompt without a PIN.
    std::deque<std::optional<std::string>> pins;
    std::vector<std::optional<std::string>> problems; // one per question: why it was asked
    // The answer is kept when the queue is empty, so a test can see that the ceremony waits at the
    // prompt and can answer it later.
    PasskeyPrompts::PINAnswer open;
    int touches = 0;

    PasskeyPrompts prompts()
    {
        PasskeyPrompts prompts;
        // The problem is nullopt on the first ask and the reason text (such as "Wrong PIN. 7 tries
        // left.") on later asks.
        prompts.askPIN = [this](std::optional<std::string> problem, PasskeyPrompts::PINAnswer answer) {
            problems.push_back(std::move(problem));
            if (pins.empty()) {
                open = std::move(answer);
                return;
            }
            std::optional<std::string> typed = pins.front();
            pins.pop_front();
            answer(typed ? std::optional<SecureString>(SecureString(*typed)) : std::nullopt);
        };
        prompts.touch = [this] { ++touches; };
        return prompts;
    }
};

class PasskeysTest : public ::testing::Test {
protected:
    PasskeysTest() { testing::qtApp(); }

    std::shared_ptr<testing::FakeAuthenticator> key = std::make_shared<testing::FakeAuthenticator>();
    // This instance holds the fixture's first key; tests that replace key build their own
    // Passkeys.
    Passkeys passkeys{key};
    PINTyper user;

    // Starts a ceremony; the returned slot fills when its answer arrives on this thread.
    using Slot = std::shared_ptr<std::optional<Async::Outcome<PasskeyResult>>>;
    // Taking the ceremony as a function lets one helper start create or signIn on any instance.
    Slot start(Passkeys& on, const std::function<void(Passkeys&, Passkeys::Done)>& ceremony)
    {
        auto slot = std::make_shared<std::optional<Async::Outcome<PasskeyResult>>>();
        ceremony(on, [slot](Async::Outcome<PasskeyResult> outcome) {
            // A ceremony must answer exactly once.
            EXPECT_FALSE(slot->has_value()) << "answered twice";
            slot->emplace(std::move(outcome));
        });
        return slot;
    }
    static Async::Outcome<PasskeyResult> wait(const Slot& slot)
    {
        EXPECT_TRUE(testing::processEventsUntil([&] { return slot->has_value(); }));
        // The outcome is moved out, so each slot is read once.
        return std::move(**slot);
    }
    Async::Outcome<PasskeyResult> create()
    {
        return wait(start(passkeys, [this](Passkeys& p, auto done) { p.create(user.prompts(), done); }));
    }
    Async::Outcome<PasskeyResult> signIn(std::optional<std::string> credential)
    {
        return wait(start(passkeys, [this, credential](Passkeys& p, auto done) { p.signIn(credential, user.prompts(), done); }));
    }

    // Both registration and assertion must send this salt.
    static ByteString walletSalt() { return Passkeys::hmacSalt(PasskeyWallet::prfSalt()); }
};

TEST(PasskeySalt, IsTheWebAuthnPRFDerivationOfTheInput)
{
    // SHA-256("WebAuthn PRF" || 0x00 || input), computed independently.
    struct Case {
        ByteString input;
        const char* salt;
    };
    const Case cases[] = {
        {ByteString(32, 0), "4f24c9221e0ed3b764b4558a0d880ecea08117d62f2bdc13ae2c6c3ea662e3a1"},
        {ByteString(), "6a7e64b2aa34c92736143a062fa149aff1bd8bb3f7ee6f346885481f9414a3d3"},
    };
    // The hex is compared in lowercase.
    for (const auto& c : cases)
        EXPECT_EQ(Bytes::hex(Passkeys::hmacSalt(c.input)), c.salt);
}

TEST(PasskeyCredentialIDs, TravelAsBase64URLWithoutPaddingAndReadBackLeniently)
{
    struct Case {
        ByteString bytes;
        const char* text;
    };
    // Bytes that give "+", "/" and padding in standard Base64.
    const Case roundTrips[] = {
        {{0xfb, 0xff}, "-_8"},
        {{0xfb, 0xff, 0xbf}, "-_-_"},
        {{0x3e, 0x3f, 0xfe, 0xff}, "Pj_-_w"},
        {{0x00}, "AA"},
    };
    for (const auto& c : roundTrips) {
        EXPECT_EQ(Passkeys::credentialText(c.bytes), c.text);
        EXPECT_EQ(Passkeys::credentialBytes(c.text), c.bytes) << c.text;
    }

    // The standard alphabet, with or without padding, names the same credential.
    EXPECT_EQ(Passkeys::credentialBytes("+/8="), (ByteString{0xfb, 0xff}));
    EXPECT_EQ(Passkeys::credentialBytes("+/8"), (ByteString{0xfb, 0xff}));

    // Inputs rejected: empty input, lengths of 1 and 5 (a length leaving remainder 1 mod 4 can't
    // be Base64), characters outside both alphabets, padding in the middle, and too much padding.
    for (const char* malformed : {"", "A", "AAAAA", "!!!!", "ab=c", "Pj_-_w==="})
        EXPECT_EQ(Passkeys::credentialBytes(malformed), std::nullopt) << malformed;
}

TEST_F(PasskeysTest, CreateAsksForAVerifiedDiscoverablePasskeyOfTheProductDomain)
{
    // The key returns the hmac output with the registration, so no assertion follows it.
    key->hmacSecretAtRegistration = true;
    auto result = create().get();

    ASSERT_EQ(key->registrations.size(), 1u);
    const auto& request = key->registrations.front();
    EXPECT_EQ(request.relyingParty, BuildSettings::productDomain);
    EXPECT_EQ(request.userDisplayName, "tarvel wallet");
    EXPECT_EQ(request.userName.rfind("tarvel wallet · ", 0), 0u) << request.userName;
    EXPECT_EQ(request.clientData.size(), 32u);
    EXPECT_EQ(request.userID.size(), 16u);
    EXPECT_EQ(request.hmacSalt, walletSalt());

    // The credential is the fake's new credential in its text form.
    EXPECT_EQ(result.credential, "-_8B");
    EXPECT_EQ(result.prf, testing::FakeAuthenticator::output(key->newCredential, walletSalt()));
    EXPECT_TRUE(key->assertions.empty());
}

TEST_F(PasskeysTest, CreateWithoutPRFOutputAssertsWithTheNewPasskeyOrRefusesAKeyWithoutPRF)
{
    struct Case {
        const char* name;
        bool supported;
        bool outputAtRegistration;
        std::size_t assertions;
        std::optional<Kind> problem;
    };
    const Case cases[] = {
        {"output at registration", true, true, 0, std::nullopt},
        {"supported, output later", true, false, 1, std::nullopt},
        {"not supported", false, false, 0, Kind::noPRF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<testing::FakeAuthenticator>();
        key->hmacSecretSupported = c.supported;
        key->hmacSecretAtRegistration = c.outputAtRegistration;
        Passkeys ceremonies(key);
        // Empty prompts are passed: this fake key needs no PIN.
        auto outcome = wait(start(ceremonies, [](Passkeys& p, auto done) { p.create({}, done); }));

        ASSERT_EQ(key->assertions.size(), c.assertions);
        // The follow-up assertion allows only the credential that was just made and sends the same
        // salt.
        if (c.assertions == 1) {
            EXPECT_EQ(key->assertions.front().allowList, std::vector<ByteString>{key->newCredential});
            EXPECT_EQ(key->assertions.front().hmacSalt, walletSalt());
        }
        if (c.problem) {
            EXPECT_EQ(userMessage(outcome.error()), noPRFSentence);
            continue;
        }
        const auto& result = outcome.get();
        EXPECT_EQ(result.credential, "-_8B");
        EXPECT_EQ(result.prf, testing::FakeAuthenticator::output(key->newCredential, walletSalt()));
    }
}

TEST_F(PasskeysTest, SignInAllowsTheStoredCredentialOnlyWhenItDecodes)
{
    struct Case {
        std::optional<std::string> stored;
        std::vector<ByteString> allowList;
        std::string answered;
    };
    // No stored credential, an empty one and an undecodable one all give an empty allow list,
    // which the fake answers with its default credential. "+/8=" decodes to the same bytes as
    // "-_8", and the answer comes back in URL-safe form.
    const Case cases[] = {
        {std::nullopt, {}, "Pj_-_w"},
        {"-_8", {{0xfb, 0xff}}, "-_8"},
        {"+/8=", {{0xfb, 0xff}}, "-_8"},
        {"not base64!", {}, "Pj_-_w"},
        {"", {}, "Pj_-_w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        key->assertions.clear();
        auto result = signIn(c.stored).get();

        ASSERT_EQ(key->assertions.size(), 1u);
        const auto& request = key->assertions.front();
        EXPECT_EQ(request.allowList, c.allowList);
        EXPECT_EQ(request.relyingParty, BuildSettings::productDomain);
        EXPECT_EQ(request.clientData.size(), 32u);
        EXPECT_EQ(request.hmacSalt, walletSalt());
        EXPECT_EQ(result.credential, c.answered);
        EXPECT_EQ(Passkeys::credentialText(*Passkeys::credentialBytes(result.credential)), result.credential);
    }
}

TEST_F(PasskeysTest, AssertionsThatCannotOpenAWalletAreRefused)
{
    struct Case {
        const char* name;
        std::optional<ByteString> userHandle;
        bool hmacSecret;
        ByteString credential;
        std::optional<QString> refusal;
    };
    // The lock check comes before the PRF check, so a lock passkey without PRF still gets the lock
    // sentence. A missing user handle is accepted, and an empty credential gets "No passkey was
    // used."
    const Case cases[] = {
        {"lock passkey", lockHandle(), true, {1}, lockKeySentence},
        {"lock passkey without PRF", lockHandle(), false, {1}, lockKeySentence},
        {"lock label alone is no lock passkey", concat({asBytes("tarvel/lock/v1:")}), true, {1}, std::nullopt},
        {"no user handle", std::nullopt, true, {1}, std::nullopt},
        {"no PRF output", ByteString{7}, false, {1}, noPRFSentence},
        {"no credential", ByteString{7}, true, {}, QString("No passkey was used.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key->userHandle = c.userHandle;
        key->answersHmacSecret = c.hmacSecret;
        key->anyCredential = c.credential;
        auto outcome = signIn(std::nullopt);
        if (c.refusal)
            EXPECT_EQ(userMessage(outcome.error()), *c.refusal);
        else
            EXPECT_TRUE(outcome.ok());
    }
}

TEST_F(PasskeysTest, KeyFailuresBecomeTheAppsSentences)
{
    using Fido::Error;
    struct Case {
        Error::Kind failure;
        QString sentence;
    };
    const Case cases[] = {
        {Error::Kind::cancelled, "Cancelled."},
        {Error::Kind::noDevice, "No security key was found. Plug one in, then try again."},
        {Error::Kind::noCredential, "This security key doesn't hold your Tarvel wallet passkey."},
        {Error::Kind::pinBlocked, pinBlockedSentence},
        {Error::Kind::pinAuthBlocked, replugSentence},
        {Error::Kind::pinNotSet, pinNotSetSentence},
        {Error::Kind::noVerification, noVerificationSentence},
        {Error::Kind::failed, "The security key didn't finish. Try again."},
    };
    for (const auto& c : cases) {
        key->failWith = c.failure;
        // Creation and sign-in map each failure to the same sentence, and only a cancel counts as
        // a cancellation.
        for (auto outcome : {create(), signIn("-_8")}) {
            EXPECT_EQ(userMessage(outcome.error()), c.sentence);
            EXPECT_EQ(isCancellation(outcome.error()), c.failure == Error::Kind::cancelled);
        }
    }
}

// A key that verifies by PIN: the PIN is asked for before the key is, goes with both calls of a
// creation that asserts afterwards, and is asked for again, with the reason, while the key
// allows; what the key no longer allows ends the ceremony with its sentence.
TEST_F(PasskeysTest, AKeyThatVerifiesByPINIsGivenTheTypedPIN)
{
    for (bool creating : {true, false}) {
        SCOPED_TRACE(creating ? "create" : "sign in");
        key = std::make_shared<testing::FakeAuthenticator>();
        key->verifyByPIN("2468");
        Passkeys ceremonies(key);
        PINTyper typer;
        typer.pins = {"2468"};
        auto outcome = wait(start(ceremonies, [&](Passkeys& p, auto done) {
            creating ? p.create(typer.prompts(), done) : p.signIn("-_8", typer.prompts(), done);
        }));

        ASSERT_TRUE(outcome.ok()) << userMessage(outcome.error()).toStdString();
        EXPECT_EQ(typer.problems, std::vector<std::optional<std::string>>{std::nullopt});
        EXPECT_EQ(typer.touches, 1);
        // Without the PIN the key refuses before it waits for a touch; then every call has it.
        ASSERT_EQ(key->asked(), creating ? 3u : 2u);
        if (creating) {
            EXPECT_EQ(key->registrations.front().pin, std::nullopt);
            EXPECT_EQ(key->registrations.back().pin, SecureString("2468"));
            EXPECT_EQ(key->assertions.back().pin, SecureString("2468"));
            EXPECT_EQ(outcome.get().prf, testing::FakeAuthenticator::output(key->newCredential, walletSalt()));
        } else {
            EXPECT_EQ(key->assertions.front().pin, std::nullopt);
            EXPECT_EQ(key->assertions.back().pin, SecureString("2468"));
        }
    }
}

TEST_F(PasskeysTest, WrongPINsAreAskedAgainUntilTheKeyStopsTakingThem)
{
    using Problems = std::vector<std::optional<std::string>>;
    struct Case {
        const char* name;
        testing::FakeAuthenticator::Verification verification;
        int tries;
        std::vector<std::optional<std::string>> typed;
        Problems asked;
        std::optional<QString> refusal; // none: it opens
        int triesAfter;
    };
    using V = testing::FakeAuthenticator::Verification;
    // A wrong PIN costs a try and asks again with the count left, and a success restores 8 tries.
    // With one try left a wrong PIN blocks the key, and three wrong PINs in a row stop it until it
    // is replugged, with 5 tries left. PINs shorter than 4 or longer than 63 characters, a closed
    // prompt and an empty PIN are settled without asking the key. Keys that don't verify by PIN
    // are never asked for one.
    const Case cases[] = {
        {"one wrong PIN", V::pin, 8, {"1111", "2468"}, {std::nullopt, "Wrong PIN. 7 tries left."}, std::nullopt, 8},
        {"the last try but one", V::pin, 2, {"1111", "2468"}, {std::nullopt, "Wrong PIN. 1 try left."}, std::nullopt, 8},
        {"the last try", V::pin, 1, {"1111"}, {std::nullopt}, pinBlockedSentence, 0},
        {"already blocked", V::pin, 0, {}, {}, pinBlockedSentence, 0},
        {"three wrong in a row", V::pin, 8, {"1111", "2222", "3333"},
         {std::nullopt, "Wrong PIN. 7 tries left.", "Wrong PIN. 6 tries left."}, replugSentence, 5},
        {"too short to be a PIN", V::pin, 8, {"246", "2468"},
         {std::nullopt, "A security key PIN has 4 to 63 characters."}, std::nullopt, 8},
        {"too long to be a PIN", V::pin, 8, {std::string(64, '2'), "2468"},
         {std::nullopt, "A security key PIN has 4 to 63 characters."}, std::nullopt, 8},
        {"cancelled", V::pin, 8, {std::nullopt}, {std::nullopt}, QString("Cancelled."), 8},
        {"an empty PIN", V::pin, 8, {""}, {std::nullopt}, QString("Cancelled."), 8},
        {"no PIN set", V::pinNotSet, 8, {}, {}, pinNotSetSentence, 8},
        {"no way to verify", V::none, 8, {}, {}, noVerificationSentence, 8},
        {"a fingerprint", V::builtIn, 8, {}, {}, std::nullopt, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<testing::FakeAuthenticator>();
        key->verification = c.verification;
        key->triesLeft = c.tries;
        Passkeys ceremonies(key);
        PINTyper typer;
        typer.pins.assign(c.typed.begin(), c.typed.end());
        auto outcome = wait(start(ceremonies, [&](Passkeys& p, auto done) { p.signIn("-_8", typer.prompts(), done); }));

        EXPECT_EQ(typer.problems, c.asked);
        EXPECT_TRUE(typer.pins.empty()) << "asked fewer times than expected";
        EXPECT_EQ(key->tries(), c.triesAfter) << "a PIN that can't be the key's costs no try";
        if (c.refusal)
            EXPECT_EQ(userMessage(outcome.error()), *c.refusal);
        else
            EXPECT_TRUE(outcome.ok()) << userMessage(outcome.error()).toStdString();
        // The ceremony is over after every ending, whether it succeeds or is refused.
        EXPECT_FALSE(ceremonies.pending());
    }
}

TEST_F(PasskeysTest, AKeyBlockedForThreeWrongPINsOpensOnceReplugged)
{
    key->verifyByPIN("2468");
    // Three wrong PINs need a replug: even the right PIN is refused until then, and after the
    // replug it opens and the tries are back to 8.
    user.pins = {"1111", "2222", "3333"};
    EXPECT_EQ(userMessage(signIn("-_8").error()), replugSentence);
    user.pins = {"2468"};
    EXPECT_EQ(userMessage(signIn("-_8").error()), replugSentence) << "still in the same session";
    key->replug();
    user.pins = {"2468"};
    EXPECT_TRUE(signIn("-_8").ok());
    EXPECT_EQ(key->tries(), 8);
}

// Cancelling ends the ceremony whether it waits for the PIN or for the touch; the key stops
// waiting, and a cancel that comes after the end reaches no later ceremony.
TEST_F(PasskeysTest, CancelEndsTheWaitingCeremonyAndTheNextOneRuns)
{
    struct Case {
        const char* name;
        bool byPIN;
        bool typed; // the PIN was typed: the key waits for the touch
    };
    const Case cases[] = {
        {"a fingerprint key waits for the touch", false, false},
        {"a PIN is asked for", true, false},
        {"a PIN key waits for the touch", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<testing::FakeAuthenticator>();
        if (c.byPIN)
            key->verifyByPIN("2468");
        Passkeys ceremonies(key);
        // A cancel with nothing in progress must not affect the ceremony that follows.
        ceremonies.cancel(); // nothing in progress: changes nothing
        PINTyper typer;
        if (c.typed)
            typer.pins = {"2468"};
        // hold keeps the fake from answering, so the ceremony stays waiting.
        key->hold();
        auto first = start(ceremonies, [&](Passkeys& p, auto done) { p.signIn(std::nullopt, typer.prompts(), done); });
        // Without a typed PIN the ceremony waits at the prompt; otherwise it waits on the key.
        if (c.byPIN && !c.typed)
            ASSERT_TRUE(testing::processEventsUntil([&] { return typer.open != nullptr; }));
        else
            ASSERT_TRUE(testing::processEventsUntil([&] { return key->waiting() == 1; }));
        EXPECT_TRUE(ceremonies.pending());

        ceremonies.cancel();
        auto outcome = wait(first);
        EXPECT_TRUE(isCancellation(outcome.error()));
        EXPECT_EQ(key->waiting(), 0u) << "the key stopped waiting";
        EXPECT_FALSE(ceremonies.pending());
        if (typer.open) {
            // The key was asked once before the cancel, and the late answer adds no call.
            typer.open(SecureString("2468")); // an answer after the end goes nowhere
            EXPECT_EQ(key->asked(), 1u);
        }

        key->release();
        // A second cancel after the end must not reach the next ceremony, which is expected to
        // succeed.
        ceremonies.cancel();
        typer.pins = {"2468"};
        EXPECT_TRUE(wait(start(ceremonies, [&](Passkeys& p, auto done) { p.signIn(std::nullopt, typer.prompts(), done); }))
                        .ok());
    }
}

TEST_F(PasskeysTest, ASecondCeremonyWhileOneWaitsIsCancelledAndTheFirstStillAnswers)
{
    key->hold();
    // The first ceremony waits on the held key; the second is refused as a cancellation without
    // asking the key, and the first still finishes once the key is released.
    auto first = start(passkeys, [](Passkeys& p, auto done) { p.create({}, done); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return key->asked() == 1; }));

    auto second = start(passkeys, [](Passkeys& p, auto done) { p.signIn("-_8", {}, done); });
    auto refused = wait(second);
    EXPECT_TRUE(isCancellation(refused.error()));
    EXPECT_FALSE(first->has_value());
    EXPECT_EQ(key->asked(), 1u);

    key->release();
    auto outcome = wait(first);
    EXPECT_EQ(outcome.get().credential, "-_8B");
    EXPECT_FALSE(passkeys.pending());
}

TEST_F(PasskeysTest, AFailingRandomSourceEndsTheCeremonyBeforeTheKeyIsAsked)
{
    // Fails from the n-th draw on: the challenge, then (at registration) the user id and the
    // challenge of the assertion that may follow.
    for (int failingDraw : {1, 2, 3}) {
        SCOPED_TRACE(failingDraw);
        auto draws = std::make_shared<std::atomic<int>>(0);
        // The count is shared across calls, so once draw n fails, every later draw fails too; the
        // successful draws fill 0x55.
        Passkeys::RandomSource random = [draws, failingDraw](std::span<std::uint8_t> out) {
            if (++*draws >= failingDraw)
                return false;
            std::fill(out.begin(), out.end(), 0x55);
            return true;
        };
        Passkeys flaky(key, random);
        auto created = wait(start(flaky, [](Passkeys& p, auto done) { p.create({}, done); }));
        EXPECT_EQ(userMessage(created.error()),
                  "Your system couldn't make the random numbers a passkey needs. Try again.");
        if (failingDraw == 1) {
            auto signedIn = wait(start(flaky, [](Passkeys& p, auto done) { p.signIn(std::nullopt, {}, done); }));
            EXPECT_EQ(userMessage(signedIn.error()), userMessage(created.error()));
        }
    }
    // Creation makes all three draws before its first call to the key, so even a failing third
    // draw leaves the key never asked, in every iteration.
    EXPECT_EQ(key->asked(), 0u);
}

TEST_F(PasskeysTest, ChallengesAndUserIDsAreFreshEachTime)
{
    key->hmacSecretAtRegistration = true;
    ASSERT_TRUE(create().ok());
    ASSERT_TRUE(create().ok());
    ASSERT_TRUE(signIn(std::nullopt).ok());
    ASSERT_TRUE(signIn(std::nullopt).ok());

    EXPECT_NE(key->registrations[0].userID, key->registrations[1].userID);
    EXPECT_NE(key->registrations[0].clientData, key->registrations[1].clientData);
    EXPECT_NE(key->assertions[0].clientData, key->assertions[1].clientData);
    // A user id of all zeros would mean the random bytes never reached it.
    EXPECT_NE(key->registrations[0].userID, ByteString(16, 0));
}

} // namespace
} // namespace tarvel
