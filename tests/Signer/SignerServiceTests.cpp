#include "Signer/SignerServer.hpp"
#include "Signer/SignerService.hpp"

#include "Platform/DeviceKey/DeviceKey.hpp"
#include "Platform/Presence/LinuxPresence.hpp"
#include "Platform/support/PeerTricks.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "support/ChildProcess.hpp"
#include "support/OrdinaryUser.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Wallet/PasskeyWallet.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"
#include "support/FileText.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::PrivateFolder;
using testing::readFile;

const char* const password = "correct horse battery";
const std::string wordsOfKnownPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const std::string knownEVM = "0x9858effd232b4033e47d90003d41ec34ecaeda94";

std::vector<SecureString> words(const std::string& phrase)
{
    std::vector<SecureString> list;
    std::size_t start = 0;
    while (start <= phrase.size()) {
        const auto end = std::min(phrase.find(' ', start), phrase.size());
        list.emplace_back(std::string_view(phrase).substr(start, end - start));
        start = end + 1;
    }
    return list;
}

std::string joined(const std::vector<SecureString>& list)
{
    std::string text;
    for (const auto& word : list)
        text += (text.empty() ? "" : " ") + std::string(word.view());
    return text;
}

SignerRequest request(const char* kind)
{
    return SignerRequest(1, kind);
}

SignerRequest withPassword(SignerRequest request, const char* text = password)
{
    request.password = SecureString(text);
    return request;
}

SignerRequest withPasskey(SignerRequest request, std::uint8_t fill, const char* credential)
{
    request.prf = SecureString(Base64::encode(ByteString(PasskeyWallet::prfOutputSize, fill)));
    request.credential = credential;
    return request;
}

SignerRequest importKnownPhrase()
{
    SignerRequest request(1, "createFromPhrase", words(wordsOfKnownPhrase));
    return withPassword(std::move(request));
}

// A Signer's answer in short: its refusal, or whether the wallet is locked and its kind.
std::string answerOf(SignerService& service, const SignerRequest& request)
{
    const auto reply = service.handle(request);
    if (!reply.ok)
        return "refused: " + reply.error.value_or("-");
    if (!reply.status)
        return "ok";
    return std::string(reply.status->locked ? "locked" : "open") + " " + reply.status->kind.value_or("none");
}

// A Signer on a wallet file of its own, with a clock the test moves by hand.
struct SignerFixture : ::testing::Test {
    PrivateFolder folder;
    DeviceKey deviceKey{folder.path() / "device"};
    LinuxPresence presence;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    SignerService service{SignerSettings{folder.path() / "signer" / "wallet.sealed", "test.salt", 1000, 15},
                          deviceKey, presence, [this] { return now; }};

    std::string answer(const SignerRequest& request) { return answerOf(service, request); }
};

TEST_F(SignerFixture, RequestsAnswerByTheWalletsState)
{
    struct Step {
        const char* name;
        SignerRequest request;
        std::string expected;
    };
    const Step steps[] = {
        {"status without a wallet", request("status"), "locked none"},
        {"unlock without a wallet", withPassword(request("unlock")), "refused: There is no wallet yet."},
        {"auto-lock without a wallet", SignerRequest(1, "autoLock", {}, {}, {}, {}, 5),
         "refused: There is no wallet yet."},
        {"import without a password", SignerRequest(1, "createFromPhrase", words(wordsOfKnownPhrase)),
         "refused: Enter your password."},
        {"import of a phrase with a bad checksum",
         withPassword(SignerRequest(1, "createFromPhrase", words(std::string(wordsOfKnownPhrase, 0, 88) + "abandon"))),
         "refused: " + std::string(BIP39::Problem::checksum().what())},
        {"import under a short password", withPassword(importKnownPhrase(), "short"),
         "refused: " + std::string(PasswordBox::Problem(PasswordBox::Problem::Case::weak).what())},
        {"import", importKnownPhrase(), "open password"},
        {"a second wallet", importKnownPhrase(), "refused: There is already a wallet. Remove it first."},
        {"a new wallet over it", withPassword(request("createNew")),
         "refused: There is already a wallet. Remove it first."},
        {"a passkey wallet over it", withPasskey(request("passkey"), 7, "cred"),
         "refused: There is already a wallet. Remove it first."},
        {"auto-lock past a day", SignerRequest(1, "autoLock", {}, {}, {}, {}, 1441),
         "refused: Choose an auto-lock time between 0 and 1440 minutes."},
        {"auto-lock below zero", SignerRequest(1, "autoLock", {}, {}, {}, {}, -1),
         "refused: Choose an auto-lock time between 0 and 1440 minutes."},
        {"auto-lock", SignerRequest(1, "autoLock", {}, {}, {}, {}, 30), "open password"},
        {"reveal without a proof", request("revealPhrase"), "refused: Enter your password."},
        {"reveal with a wrong password", withPassword(request("revealPhrase"), "wrong password"),
         "refused: Wrong password."},
        {"erase without a proof", request("erase"), "refused: Enter your password."},
        {"an unknown request", request("export"), "refused: The Signer doesn't know this request."},
        {"a request of another version", SignerRequest(2, "lock"), "refused: The Signer couldn't read the request."},
        {"lock", request("lock"), "locked password"},
        {"unlock without a proof", request("unlock"), "refused: Enter your password."},
        {"unlock", withPassword(request("unlock")), "open password"},
        {"erase", withPassword(request("erase")), "locked none"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(answer(step.request), step.expected) << step.name;
}

TEST_F(SignerFixture, ANewWalletShowsItsPhraseAgainOnlyWithTheProof)
{
    const auto created = service.handle(withPassword(request("createNew")));
    ASSERT_TRUE(created.ok && created.words && created.status);
    ASSERT_EQ(created.words->size(), 12u);
    const std::string phrase = joined(*created.words);
    EXPECT_EQ(created.status->evm, WalletAddresses::fromWords(SecureString(phrase)).evm);

    const auto revealed = service.handle(withPassword(request("revealPhrase")));
    ASSERT_TRUE(revealed.ok && revealed.words);
    EXPECT_EQ(joined(*revealed.words), phrase);

    // A second wallet made after the first is gone has a phrase of its own.
    ASSERT_TRUE(service.handle(withPassword(request("erase"))).ok);
    const auto second = service.handle(withPassword(request("createNew")));
    ASSERT_TRUE(second.ok && second.words);
    EXPECT_NE(joined(*second.words), phrase);
}

TEST_F(SignerFixture, APasskeyWalletOpensOnlyWithItsOwnPasskey)
{
    const auto made = service.handle(withPasskey(request("passkey"), 7, "credential-1"));
    ASSERT_TRUE(made.ok && made.status);
    const auto expected = WalletAddresses::fromWords(PasskeyWallet::mnemonic(ByteString(32, 7)));
    EXPECT_EQ(*made.status, SignerStatus(false, "passkey", expected.evm, expected.tron, expected.solana,
                                         expected.bitcoin, 15, "credential-1"));

    struct Step {
        const char* name;
        SignerRequest request;
        std::string expected;
    };
    const Step steps[] = {
        {"lock", request("lock"), "locked passkey"},
        {"a password", withPassword(request("unlock")), "refused: This passkey doesn't open this wallet."},
        {"another credential", withPasskey(request("unlock"), 7, "credential-2"),
         "refused: This passkey doesn't open this wallet."},
        {"another passkey's output", withPasskey(request("unlock"), 8, "credential-1"),
         "refused: This passkey doesn't open this wallet."},
        {"output that isn't Base64",
         [] {
             auto r = withPasskey(request("unlock"), 7, "credential-1");
             r.prf = SecureString("not base64!");
             return r;
         }(),
         "refused: This passkey doesn't open this wallet."},
        {"its own passkey", withPasskey(request("unlock"), 7, "credential-1"), "open passkey"},
        {"the passkey request again", withPasskey(request("passkey"), 7, "credential-1"), "open passkey"},
        {"erase with another passkey", withPasskey(request("erase"), 8, "credential-1"),
         "refused: This passkey doesn't open this wallet."},
        {"erase", withPasskey(request("erase"), 7, "credential-1"), "locked none"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(answer(step.request), step.expected) << step.name;
}

TEST_F(SignerFixture, AnIdleWalletLocksAfterItsTime)
{
    ASSERT_TRUE(service.handle(importKnownPhrase()).ok);
    struct Step {
        const char* name;
        std::chrono::minutes wait;
        std::optional<SignerRequest> before;
        bool pollOnly;
        std::string expected;
    };
    const Step steps[] = {
        {"just short of the time", 14min, std::nullopt, true, "open password"},
        // Reading the status is not use, so it does not put the lock off.
        {"the time reached", 1min, std::nullopt, true, "locked password"},
        {"unlocked again", 0min, withPassword(request("unlock")), false, "open password"},
        {"on the next request", 15min, std::nullopt, false, "locked password"},
        {"never with 0 minutes", 0min, SignerRequest(1, "autoLock", {}, {}, {}, {}, 0), false, "locked password"},
        {"unlocked for good", 0min, withPassword(request("unlock")), false, "open password"},
        {"a day later", 1440min, std::nullopt, true, "open password"},
        {"back to 15 minutes", 10min, SignerRequest(1, "autoLock", {}, {}, {}, {}, 15), true, "open password"},
        // Only what the Signer did counts as use: requests it refused leave the clock running.
        {"a refused request after 10 minutes", 4min, request("export"), true, "open password"},
        {"another after 14, and the 15 minutes are up", 1min,
         withPassword(request("revealPhrase"), "wrong password"), true, "locked password"},
    };
    for (const auto& step : steps) {
        if (step.before)
            service.handle(*step.before);
        now += step.wait;
        if (step.pollOnly)
            service.lockIfIdle();
        EXPECT_EQ(answer(request("status")), step.expected) << step.name;
    }
}

// A read pass of the wallet, valid ten minutes from the fixture's now, as the app's refresh signs it.
SignerRequest readPassAt(std::chrono::system_clock::time_point now)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const auto until = static_cast<std::uint64_t>(ms) + 600000;
    return SignerRequest(1, "sign", std::nullopt, std::nullopt, TarvelMessages::read("tarvel-1", knownEVM, until),
                         SignIntent("tarvel-read"));
}

std::string signOutcome(const SignerReply& reply)
{
    return reply.ok ? "signed" : "refused: " + reply.error.value_or("-");
}

// The panel left open: the app reads the status every 15 seconds and its refreshes sign a read
// pass every nine minutes, by themselves. None of that is use, so the wallet locks on its time,
// and the app meets the lock at its next status read and the next read pass.
TEST_F(SignerFixture, ThePanelsOwnReadsDontKeepTheWalletOpen)
{
    ASSERT_TRUE(service.handle(importKnownPhrase()).ok);
    const auto start = now;
    std::vector<std::string> passes;
    for (auto at = 15s; at <= 45min; at += 15s) {
        now = start + at;
        if (at % 9min == 0s && at <= 36min)
            passes.push_back(signOutcome(service.handle(readPassAt(now))));
        const auto status = service.handle(request("status")).status;
        ASSERT_TRUE(status);
        ASSERT_EQ(status->locked, at >= 15min) << "at " << at.count() << " s";
    }
    const std::vector<std::string> expected{"signed", "refused: Unlock Tarvel first.", "refused: Unlock Tarvel first.",
                                            "refused: Unlock Tarvel first."};
    EXPECT_EQ(passes, expected);
}

// What the person did puts the lock off; what the app does by itself, and what the Signer
// refused, doesn't. Each case comes ten minutes after an unlock; ten minutes later the wallet is
// open only if the case counted.
TEST_F(SignerFixture, OnlyThePersonsOwnRequestsPutTheLockOff)
{
    ASSERT_TRUE(service.handle(importKnownPhrase()).ok);
    const std::string to = "0x1111111111111111111111111111111111111111";
    const SignerRequest transfer(1, "sign", std::nullopt, std::nullopt,
                                 TarvelMessages::transfer("tarvel-1", knownEVM, to, "12.5", "0.01 USDT", 3, std::nullopt),
                                 SignIntent("tarvel-transfer", to, "12.5"));
    ChainSign ethSend("eth", ChainSign::Kind::evmTx, ChainSign::Purpose::send, to, "1000000000000000", "ETH", 18);
    ethSend.evm = EVMTx::make(1, 0, "1000000000", "20000000000", std::nullopt, 21000, to, "1000000000000000", "");
    struct Case {
        const char* name;
        std::function<SignerRequest()> request;
        bool done;
        bool isUse;
    };
    const Case cases[] = {
        {"a status read", [] { return request("status"); }, true, false},
        {"a read pass", [this] { return readPassAt(now); }, true, false},
        {"a send without the password", [&] { return transfer; }, false, false},
        {"an own-chain send", [&] { return withPassword(transfer); }, true, true},
        {"a send, swap or move on another chain",
         [&] { return withPassword(SignerRequest(1, "signChain", {}, {}, {}, {}, {}, ethSend)); }, true, true},
        {"a reveal", [] { return withPassword(request("revealPhrase")); }, true, true},
        {"a setting", [] { return SignerRequest(1, "autoLock", {}, {}, {}, {}, 15); }, true, true},
        {"an unlock", [] { return withPassword(request("unlock")); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service.handle(withPassword(request("unlock"))).ok);
        now += 10min;
        EXPECT_EQ(service.handle(c.request()).ok, c.done);
        now += 10min;
        service.lockIfIdle();
        EXPECT_EQ(answer(request("status")), c.isUse ? "open password" : "locked password");
    }
}

// The Signer looks again when the lock is due, not at its next round: a one-minute wallet locks
// at one minute.
TEST_F(SignerFixture, TheLockComesWhenItsTimeIsUp)
{
    ASSERT_TRUE(service.handle(importKnownPhrase()).ok);
    ASSERT_TRUE(service.handle(SignerRequest(1, "autoLock", {}, {}, {}, {}, 1)).ok);
    struct Step {
        const char* name;
        std::chrono::seconds wait;
        std::optional<std::chrono::seconds> left;
    };
    const Step steps[] = {
        {"set", 0s, 60s},
        {"a little later", 45s, 15s},
        {"a second before", 14s, 1s},
        {"on time", 1s, std::nullopt},
    };
    for (const auto& step : steps) {
        now += step.wait;
        const auto left = service.lockIfIdle();
        EXPECT_EQ(left, step.left) << step.name;
        EXPECT_EQ(answer(request("status")), step.left ? "open password" : "locked password") << step.name;
    }
    ASSERT_TRUE(service.handle(withPassword(request("unlock"))).ok);
    ASSERT_TRUE(service.handle(SignerRequest(1, "autoLock", {}, {}, {}, {}, 0)).ok);
    EXPECT_EQ(service.lockIfIdle(), std::nullopt) << "a wallet that never locks on its own";
}

TEST_F(SignerFixture, OwnChainTextsAreSignedOnlyAsConfirmed)
{
    ASSERT_TRUE(service.handle(importKnownPhrase()).ok);
    const std::string recipient = "0x1111111111111111111111111111111111111111";
    const std::string text =
        TarvelMessages::transfer("tarvel-1", knownEVM, recipient, "12.5", "0.01 USDT", 3, std::nullopt);
    auto sign = [&](std::string message, SignIntent intent, const char* proof) {
        SignerRequest r(1, "sign", std::nullopt, std::nullopt, std::move(message), std::move(intent));
        if (proof)
            r.password = SecureString(proof);
        const auto reply = service.handle(r);
        return reply.ok ? "signed " + reply.signature.value_or("-").substr(0, 2) : "refused: " + reply.error.value_or("-");
    };
    const SignIntent confirmed("tarvel-transfer", recipient, "12.5");
    EXPECT_EQ(sign(text, confirmed, password), "signed 0x");
    EXPECT_EQ(sign(text, confirmed, nullptr), "refused: Enter your password.");
    EXPECT_EQ(sign(text, confirmed, "wrong password"), "refused: Wrong password.");
    EXPECT_EQ(sign(text, SignIntent("tarvel-transfer", recipient, "125"), password),
              "refused: The amount doesn't match what you confirmed.");
    EXPECT_EQ(sign(text, SignIntent("tarvel-transfer"), password),
              "refused: The recipient doesn't match what you confirmed.");
    EXPECT_EQ(sign(text, SignIntent("tarvel-read"), nullptr), "refused: This isn't a read pass.");
    EXPECT_EQ(sign(text, SignIntent("tarvel-pay", recipient, "12.5"), password), "refused: Unknown signature kind.");
}

TEST_F(SignerFixture, RequestBytesThatDoNotDecodeAreRefusedWithoutEcho)
{
    for (const std::string raw : {"", "{", R"({"kind":"status"})", R"({"v":1,"kind":"unlock","password":7})"}) {
        const SecureBytes reply = service.handle(SecureBytes(raw.begin(), raw.end()));
        EXPECT_EQ(std::string(reply.begin(), reply.end()),
                  R"({"error":"The Signer couldn't read the request.","ok":false,"v":1})")
            << raw;
    }
}

// Code-signing services that pass every process and count the checks asked of them.
struct PassingServices : CodeSigningServices {
    mutable int checks = 0;
    Outcome<Code> copyGuest(const Guest&) const override { return ++checks, Outcome<Code>{0, std::make_unique<Code>()}; }
    Outcome<Requirement> createRequirement(std::string_view) const override
    {
        return {0, std::make_unique<Requirement>()};
    }
    std::int32_t checkValidity(const Code&, const Requirement&) const override { return 0; }
};

TEST(SignerCallers, OnlyTrustedProgramsOfTheSignersOwnBundleReachTheWallet)
{
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> tree;
        std::filesystem::path program;
        bool allowed;
        int signatureChecks;
    };
    PrivateFolder tree, installed;
    // This test runs where the Signer would: its program's folder is the bundle it runs from.
    const auto running = testing::thisProgram().parent_path();
    const Case cases[] = {
        {"a program of the trusted tree", tree.path(), tree.path() / "tests" / "app", true, 0},
        {"a program beside the tree", tree.path(), tree.path().parent_path() / "app", false, 0},
        {"a program named through the tree's parent", tree.path(), tree.path() / ".." / "app", false, 0},
        {"a peer whose program can't be read", tree.path(), {}, false, 0},
        {"a signed program of the bundle it runs from", std::nullopt, running / "tarvel", true, 1},
        {"a signed program of the bundle it started from", std::nullopt, installed.path() / "tarvel", true, 1},
        // A signed bundle elsewhere, or a copied signature beside an unsigned program, is never
        // even read.
        {"a program of another bundle", std::nullopt, tree.path() / "Tarvel" / "tarvel", false, 0},
        {"a program named out of the bundle", std::nullopt, installed.path() / ".." / "tarvel", false, 0},
    };
    for (const auto& c : cases) {
        const PassingServices services;
        const CallerPolicy policy{&services, c.tree, installed.path()};
        EXPECT_EQ(policy.allows(Ipc::Peer{1, 0, c.program}), c.allowed) << c.name;
        EXPECT_EQ(services.checks, c.signatureChecks) << c.name;
    }
}

TEST_F(SignerFixture, ACallerThatFailsTheCheckGetsOnlyARefusal)
{
    PrivateFolder sockets;
    SignerServer server(sockets.path() / "signer", service, CallerPolicy{nullptr, sockets.path()});
    SignerClient client(Ipc::Endpoint{sockets.path() / "signer", testing::thisProgram()});
    SignerRequest import(1, "createFromPhrase", words(wordsOfKnownPhrase));
    import.password = SecureString(password);
    const auto reply = client.call(import);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "This program may not use the Signer.");
    EXPECT_EQ(answer(request("status")), "locked none");
}

// The wallet file and the device key are taken away or damaged under a running Signer.
struct UnopenableVault : SignerFixture {
    std::filesystem::path walletFile = folder.path() / "signer" / "wallet.sealed";
    std::filesystem::path setAside = folder.path() / "signer" / "wallet-unopenable-1.sealed";
    std::filesystem::path keptKey = folder.path() / "kept-device-key";

    void removeDeviceKey() { std::filesystem::rename(deviceKey.keyFile(), keptKey); }
    void bringDeviceKeyBack() { std::filesystem::rename(keptKey, deviceKey.keyFile()); }

    // One bit of the sealed box flipped, as a bad disk block would.
    void damageWalletFile()
    {
        std::ifstream in(walletFile);
        auto file = nlohmann::json::parse(in);
        auto box = *Base64::decode(file["box"].get<std::string>());
        box[20] ^= 0x01;
        file["box"] = Base64::encode(box);
        std::ofstream(walletFile, std::ios::trunc) << file.dump();
    }

    // The wallet set aside still opens wherever its device key is.
    std::string walletSetAside() const
    {
        const SealedVault<SavedWallet> aside(setAside, "test.salt", deviceKey, presence);
        try {
            return aside.open(nullptr).evm;
        } catch (const std::exception& problem) {
            return problem.what();
        }
    }
};

const std::string cantOpen =
    "refused: " + std::string(VaultProblem(VaultProblem::Case::broken).what());

TEST_F(UnopenableVault, ADeviceKeyRemovedWhileUnlocked)
{
    ASSERT_EQ(answer(importKnownPhrase()), "open password");
    removeDeviceKey();
    struct Step {
        const char* name;
        SignerRequest request;
        std::string expected;
    };
    const Step whileGone[] = {
        {"status", request("status"), cantOpen},
        {"a read pass", SignerRequest(1, "sign", {}, {}, "read", SignIntent("tarvel-read")), cantOpen},
        // Whatever it answers, a lock drops the phrase.
        {"lock", request("lock"), cantOpen},
    };
    for (const auto& step : whileGone)
        EXPECT_EQ(answer(step.request), step.expected) << step.name;

    bringDeviceKeyBack();
    EXPECT_EQ(answer(request("status")), "locked password") << "the lock held while the key was gone";

    // Removed for good: the wallet can be erased without the proof it can no longer check, and
    // its file is kept aside, so nothing that could still be opened is lost.
    removeDeviceKey();
    EXPECT_EQ(answer(request("erase")), "locked none");
    EXPECT_FALSE(std::filesystem::exists(walletFile));
    bringDeviceKeyBack();
    EXPECT_EQ(walletSetAside(), knownEVM);
}

TEST_F(UnopenableVault, ADamagedFileGivesWayToAnImportAndIsKept)
{
    ASSERT_EQ(answer(importKnownPhrase()), "open password");
    ASSERT_EQ(answer(request("lock")), "locked password");
    damageWalletFile();
    const std::string damagedBytes = readFile(walletFile);

    EXPECT_EQ(answer(request("status")), cantOpen);
    EXPECT_EQ(answer(withPassword(request("unlock"))), cantOpen);
    EXPECT_EQ(answer(importKnownPhrase()), "open password");
    const auto status = service.handle(request("status")).status;
    ASSERT_TRUE(status);
    EXPECT_EQ(status->evm, knownEVM);

    EXPECT_EQ(readFile(setAside), damagedBytes);
}

TEST_F(UnopenableVault, AWalletThatCantBeReadJustNowIsNeitherReplacedNorMoved)
{
    ASSERT_EQ(answer(importKnownPhrase()), "open password");
    ASSERT_EQ(answer(request("lock")), "locked password");
    // A device key that is there but can't be read (here: a folder in its place).
    removeDeviceKey();
    std::filesystem::create_directory(deviceKey.keyFile());
    for (const auto& attempt : {request("status"), importKnownPhrase(), request("erase"), withPassword(request("createNew"))})
        EXPECT_EQ(answer(attempt), "refused: The device key couldn't be read: Is a directory.") << attempt.kind;
    EXPECT_FALSE(std::filesystem::exists(setAside));

    std::filesystem::remove(deviceKey.keyFile());
    bringDeviceKeyBack();
    EXPECT_EQ(answer(withPassword(request("unlock"))), "open password");
}

// The names in a folder, in order, between blanks.
std::string entriesOf(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::string list;
    for (const auto& name : names)
        list += (list.empty() ? "" : " ") + name;
    return list;
}

// A wallet file that its own user can't read (mode 000 on the file, or on its folder) is not a
// missing or a damaged one: every request is refused with the reason, and nothing is moved,
// replaced or removed, an erase without a proof included. Root reads any mode, so the Signer runs
// as an ordinary user. The report lists what went otherwise.
TEST(UnreadableWallet, EveryRequestIsRefusedWithTheReasonAndTheFileIsLeftAsItIs)
{
    namespace fs = std::filesystem;
    const std::string refusal = "The wallet file couldn't be read: Permission denied.";
    const std::string seen = testing::asOrdinaryUser([&] {
        std::string report;
        for (const bool folderBlocked : {false, true}) {
            const std::string which = folderBlocked ? "folder: " : "file: ";
            PrivateFolder home;
            const fs::path file = home.path() / "signer" / "wallet.sealed";
            const DeviceKey deviceKey(home.path() / "device");
            const LinuxPresence presence;
            SignerService service(SignerSettings{file, "test.salt", 1000, 15}, deviceKey, presence);
            if (!service.handle(importKnownPhrase()).ok)
                return std::string("no wallet to start from");
            const std::string bytes = readFile(file);
            const fs::path blocked = folderBlocked ? file.parent_path() : file;
            const fs::perms mode = fs::status(blocked).permissions();
            fs::permissions(blocked, fs::perms::none);

            const SignerRequest attempts[] = {
                request("status"),
                withPassword(request("unlock")),
                request("erase"),
                withPassword(request("erase")),
                importKnownPhrase(),
                withPassword(request("createNew")),
                withPasskey(request("passkey"), 7, "cred"),
                SignerRequest(1, "autoLock", {}, {}, {}, {}, 30),
                withPassword(request("revealPhrase")),
                request("lock"),
            };
            for (const auto& attempt : attempts) {
                const auto reply = service.handle(attempt);
                if (reply.ok || reply.error != refusal)
                    report += which + attempt.kind + " answered " + (reply.ok ? "ok" : *reply.error) + "\n";
            }

            fs::permissions(blocked, mode);
            const std::string names = entriesOf(file.parent_path());
            if (names != "wallet.sealed wallet.sealed.lock")
                report += which + "the folder holds " + names + "\n";
            if (readFile(file) != bytes)
                report += which + "the file changed\n";
            const auto status = service.handle(request("status")).status;
            if (!status || status->evm != knownEVM || !status->locked)
                report += which + "readable again, it isn't the locked wallet it was\n";
        }
        return report.empty() ? std::string("refused, left as it was") : report;
    });
    EXPECT_EQ(seen, "refused, left as it was");
}

TEST_F(SignerFixture, ASaveThatFailsSaysSoAndKeepsNothing)
{
    struct Case {
        const char* name;
        rlim_t fileSizeLimit; // bytes one file may take
        bool walletFolderBlocked;
    };
    const Case cases[] = {
        {"the device key can't be written", 16, false},
        {"the wallet can't be written", 256, false},
        {"the wallet's folder can't be made", RLIM_INFINITY, true},
    };
    // A write past the limit fails as on a full disk; the signal it also raises is ignored.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder.path() / "device");
        std::filesystem::remove_all(folder.path() / "signer");
        if (c.walletFolderBlocked)
            std::ofstream(folder.path() / "signer") << "a file in the way";
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = c.fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        const auto created = answer(importKnownPhrase());
        ::setrlimit(RLIMIT_FSIZE, &previous);

        EXPECT_EQ(created, "refused: The wallet couldn't be saved on this computer. Make sure its disk isn't full.")
            << c.name;
        EXPECT_EQ(answer(request("status")), "locked none") << c.name;
        std::filesystem::remove_all(folder.path() / "signer");
    }
    std::signal(SIGXFSZ, previousHandler);
}

TEST(SignerFolders, EveryFolderTheSignerMakesIsPrivateFromTheStart)
{
    PrivateFolder home;
    const auto data = home.path() / "data";
    const DeviceKey deviceKey(data / "tarvel");
    const LinuxPresence presence;
    SignerService service(SignerSettings{data / "tarvel" / "signer" / "wallet.sealed", "test.salt", 1000, 15},
                          deviceKey, presence);
    const mode_t previous = ::umask(022);
    const auto created = service.handle(importKnownPhrase());
    ::umask(previous);
    ASSERT_TRUE(created.ok) << created.error.value_or("");
    for (const auto& made : {data, data / "tarvel", data / "tarvel" / "signer"}) {
        struct stat info{};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

// Tricks of a program that is not the app, played on the Signer's own connection: none of them
// reaches the wallet.
TEST_F(SignerFixture, AFakeAppCantReachTheWallet)
{
    PrivateFolder sockets;
    const testing::PeerTricks tricks;
    SignerServer server(sockets.path() / "signer", service,
                        CallerPolicy{nullptr, tricks.trusted().parent_path(), std::nullopt});
    const std::string import(importKnownPhrase().wireText().view());
    for (const auto& trick : testing::PeerTricks::all()) {
        const auto seen = tricks.play(trick, sockets.path() / "signer", import);
        if (trick.mode == "call") {
            EXPECT_NE(seen.find(R"("ok":true)"), std::string::npos) << seen;
            EXPECT_EQ(answer(request("status")), "open password");
        } else {
            EXPECT_TRUE(seen == "closed" || seen.find("This program may not use the Signer.") != std::string::npos)
                << trick.name << ": " << seen;
            EXPECT_EQ(answer(request("status")), "locked none") << trick.name;
        }
    }
}

// The app run in namespaces of its own, where another process can write as it or another
// program stand at its path: none of it reaches the wallet.
TEST_F(SignerFixture, TheAppInNamespacesOfItsOwnCantReachTheWallet)
{
    PrivateFolder sockets;
    const testing::PeerTricks tricks;
    SignerServer server(sockets.path() / "signer", service,
                        CallerPolicy{nullptr, tricks.trusted().parent_path(), std::nullopt});
    const std::string import(importKnownPhrase().wireText().view());
    for (const auto& trick : testing::PeerTricks::fromOwnNamespaces()) {
        const auto seen = tricks.play(trick, sockets.path() / "signer", import);
        if (seen == "no namespaces")
            GTEST_SKIP() << "this system lets no process make a user namespace of its own";
        EXPECT_EQ(seen, "closed") << trick.name;
        EXPECT_EQ(answer(request("status")), "locked none") << trick.name;
    }
}

// Connections of a program that is not the app, each sending only a frame header, keep coming
// while the app calls: none of them holds a place the app's call needs.
TEST_F(SignerFixture, AFloodOfStalledCallersLeavesTheAppItsAnswer)
{
    PrivateFolder sockets;
    const auto socket = sockets.path() / "signer";
    const testing::PeerTricks tricks;
    SignerServer server(socket, service, CallerPolicy{nullptr, tricks.trusted().parent_path(), std::nullopt});
    const testing::PeerTricks::Flood flood(tricks, socket, 600);
    SignerClient client(Ipc::Endpoint{socket, testing::thisProgram()});
    const auto reply = client.call(importKnownPhrase());
    EXPECT_TRUE(reply.ok) << reply.error.value_or("");
    EXPECT_EQ(answer(request("status")), "open password");
}

namespace fs = std::filesystem;

const std::string otherPhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const std::string walletThere = "refused: There is already a wallet. Remove it first.";
const std::string anotherSigner = "refused: Another Signer is using this wallet file. Stop it, then try again.";

// Device keys that first do what the test asks when the next key is made. A save makes its key
// right before it writes, so what the test does lands between a request's checks and its write.
struct KeysWithAHook : EnclaveKeyServices {
    explicit KeysWithAHook(const EnclaveKeyServices& keys) : keys(keys) {}

    std::unique_ptr<PrivateKey> makeKey(Access access, const AuthenticationContext* context) const override
    {
        if (auto hook = std::exchange(beforeNextKey, {}))
            hook();
        return keys.makeKey(access, context);
    }
    std::unique_ptr<PrivateKey> rebuildKey(ByteView handle, const AuthenticationContext* context) const override
    {
        return keys.rebuildKey(handle, context);
    }

    const EnclaveKeyServices& keys;
    mutable std::function<void()> beforeNextKey;
};

// The wallet file is missing when a create comes in and back before the new wallet is written
// (a file put back by hand, a backup restored): whichever way a wallet is made, the create is
// refused, the file stays as it was, and no new phrase is held.
TEST(WalletWrites, AFileBackBeforeTheWriteIsNeverReplaced)
{
    const SignerRequest creates[] = {
        withPassword(request("createNew")),
        withPassword(SignerRequest(1, "createFromPhrase", words(otherPhrase))),
        withPasskey(request("passkey"), 7, "cred"),
    };
    for (const auto& create : creates) {
        SCOPED_TRACE(create.kind);
        PrivateFolder folder;
        const fs::path file = folder.path() / "signer" / "wallet.sealed";
        const DeviceKey deviceKey(folder.path() / "device");
        const KeysWithAHook keys(deviceKey);
        const LinuxPresence presence;
        SignerService service(SignerSettings{file, "test.salt", 1000, 15}, keys, presence);
        ASSERT_EQ(answerOf(service, importKnownPhrase()), "open password");
        ASSERT_EQ(answerOf(service, request("lock")), "locked password");
        const std::string bytes = readFile(file);

        fs::rename(file, folder.path() / "kept");
        keys.beforeNextKey = [&] { fs::rename(folder.path() / "kept", file); };
        EXPECT_EQ(answerOf(service, create), walletThere);

        EXPECT_EQ(readFile(file), bytes);
        EXPECT_EQ(entriesOf(file.parent_path()), "wallet.sealed wallet.sealed.lock");
        const auto status = service.handle(request("status")).status;
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->locked);
        EXPECT_EQ(status->evm, knownEVM);
    }
}

// In a mount namespace of its own (and a user namespace of its own when not root, as any user
// may make), `mirror` shows the folder through a bind mount. False where neither can be had.
bool bindMount(const fs::path& folder, const fs::path& mirror)
{
    const auto writeTo = [](const char* file, const std::string& text) {
        std::ofstream(file) << text;
    };
    if (::geteuid() != 0) {
        const auto uid = std::to_string(::geteuid());
        const auto gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        writeTo("/proc/self/setgroups", "deny");
        writeTo("/proc/self/uid_map", uid + " " + uid + " 1");
        writeTo("/proc/self/gid_map", gid + " " + gid + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount(folder.c_str(), mirror.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Two Signers on one wallet file through two paths to its folder, each path a socket tag of its
// own: the first to find the folder holds the wallet, the second refuses every request, writes
// above all, until the first is gone, and then takes over. The report lists what went otherwise.
TEST(WalletWrites, ASecondPathToTheWalletsFolderFindsItHeld)
{
    enum class Way { symlink, symlinkAfterStart, bindMount };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"a symlink to the data folder", Way::symlink},
        {"a symlink made after both started", Way::symlinkAfterStart},
        {"a bind mount of the data folder", Way::bindMount},
    };
    for (const auto& c : cases) {
        PrivateFolder home;
        const fs::path data = home.path() / "data";
        const fs::path other = home.path() / "other";
        fs::create_directory(data);
        if (c.way == Way::symlink)
            fs::create_directory_symlink(data, other);
        if (c.way == Way::bindMount)
            fs::create_directory(other);
        const std::string seen = testing::inChildProcess([&] {
            if (c.way == Way::bindMount && !bindMount(data, other))
                return std::string("skip: no mount namespace");
            const DeviceKey deviceKey(home.path() / "device");
            const LinuxPresence presence;
            auto first = std::make_unique<SignerService>(
                SignerSettings{data / "signer" / "wallet.sealed", "test.salt", 1000, 15}, deviceKey, presence);
            SignerService second(SignerSettings{other / "signer" / "wallet.sealed", "test.salt", 1000, 15}, deviceKey,
                                 presence);
            std::string report;
            const auto expect = [&report](SignerService& service, const SignerRequest& r, const std::string& expected) {
                if (const auto got = answerOf(service, r); got != expected)
                    report += r.kind + " answered " + got + "\n";
            };
            expect(*first, importKnownPhrase(), "open password");
            if (c.way == Way::symlinkAfterStart)
                fs::create_directory_symlink(data, other);
            const std::string bytes = readFile(data / "signer" / "wallet.sealed");
            for (const auto& attempt : {request("status"), withPassword(request("unlock")),
                                        withPassword(SignerRequest(1, "createFromPhrase", words(otherPhrase))),
                                        withPassword(request("createNew")), withPassword(request("erase")),
                                        SignerRequest(1, "autoLock", {}, {}, {}, {}, 30)})
                expect(second, attempt, anotherSigner);
            expect(*first, request("status"), "open password");
            if (readFile(data / "signer" / "wallet.sealed") != bytes)
                report += "the file changed\n";
            first.reset();
            expect(second, request("status"), "locked password");
            expect(second, withPassword(request("unlock")), "open password");
            return report.empty() ? std::string("one Signer at a time") : report;
        });
        if (seen.starts_with("skip: "))
            std::cout << c.name << ": " << seen << "\n";
        else
            EXPECT_EQ(seen, "one Signer at a time") << c.name;
    }
}

// A file at the wallet's path that is far larger than any sealed wallet is refused with the
// read error, before any of it is read (its zeros would read as a file that doesn't open), and
// nothing is done to it.
TEST_F(SignerFixture, AWalletFileFarTooLargeIsRefusedUnread)
{
    ASSERT_EQ(answer(importKnownPhrase()), "open password");
    const fs::path file = folder.path() / "signer" / "wallet.sealed";
    for (const std::uintmax_t size : {std::uintmax_t{SealedVaultCore::largestFile} + 1, std::uintmax_t{1} << 30}) {
        std::ofstream(file, std::ios::trunc).close();
        fs::resize_file(file, size); // sparse: no disk taken
        for (const auto& attempt : {request("status"), withPassword(request("unlock")), withPassword(request("erase")),
                                    withPassword(request("createNew")), SignerRequest(1, "autoLock", {}, {}, {}, {}, 30)})
            EXPECT_EQ(answer(attempt), "refused: The wallet file couldn't be read: File too large.")
                << attempt.kind << " of " << size << " bytes";
        EXPECT_EQ(fs::file_size(file), size);
    }
}

// In a folder its user can't write, an erase can't remove the wallet file, nor set aside one that
// can't be opened: it says so, and the wallet is as it was, unlocked if it was. Root writes in
// any folder, so the Signer runs as an ordinary user. The report lists what went otherwise.
TEST(WalletWrites, AnEraseInAFolderThatCantBeWrittenSaysWhyAndKeepsTheWallet)
{
    const std::string seen = testing::asOrdinaryUser([] {
        std::string report;
        for (const bool keyGone : {false, true}) {
            const std::string which = keyGone ? "a wallet that can't be opened: " : "a wallet that opens: ";
            PrivateFolder home;
            const fs::path file = home.path() / "signer" / "wallet.sealed";
            const DeviceKey deviceKey(home.path() / "device");
            const LinuxPresence presence;
            SignerService service(SignerSettings{file, "test.salt", 1000, 15}, deviceKey, presence);
            if (answerOf(service, importKnownPhrase()) != "open password")
                return std::string("no wallet to start from");
            if (keyGone)
                fs::rename(deviceKey.keyFile(), home.path() / "kept-key");
            const std::string entries = entriesOf(file.parent_path());
            fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

            const auto erased = answerOf(service, keyGone ? request("erase") : withPassword(request("erase")));
            if (erased != "refused: The wallet file couldn't be removed: Permission denied.")
                report += which + "erase answered " + erased + "\n";
            fs::permissions(file.parent_path(), fs::perms::owner_all);
            if (entriesOf(file.parent_path()) != entries)
                report += which + "the folder holds " + entriesOf(file.parent_path()) + "\n";
            if (keyGone)
                fs::rename(home.path() / "kept-key", deviceKey.keyFile());
            if (const auto status = answerOf(service, request("status")); status != "open password")
                report += which + "afterwards the status is " + status + "\n";
            if (const auto erased = answerOf(service, withPassword(request("erase"))); erased != "locked none")
                report += which + "the erase in a folder it can write answered " + erased + "\n";
        }
        return report.empty() ? std::string("said why, kept the wallet") : report;
    });
    EXPECT_EQ(seen, "said why, kept the wallet");
}

// A Signer killed while it wrote leaves its temporary copy beside the wallet file; the next
// Signer to hold the wallet removes such copies, and nothing else: not a link or a folder of
// that name, not another user's file, not a name of another pattern, not the same name
// outside its folder. A Signer that finds the wallet held leaves them to the holder, whose
// write may be under way.
TEST(WalletWrites, TheHolderRemovesOnlyItsOwnLeftovers)
{
    PrivateFolder home;
    const fs::path folder = home.path() / "signer";
    const fs::path file = folder / "wallet.sealed";
    const DeviceKey deviceKey(home.path() / "device");
    const LinuxPresence presence;
    const auto signer = [&](const fs::path& wallet) {
        return std::make_unique<SignerService>(SignerSettings{wallet, "test.salt", 1000, 15}, deviceKey, presence);
    };
    ASSERT_EQ(answerOf(*signer(file), importKnownPhrase()), "open password");
    const auto plant = [](const fs::path& path) { std::ofstream(path) << "a sealed copy"; };

    for (const char* name : {".wallet.sealed.a1B2c3", ".wallet.sealed.ZZZZZZ"})
        plant(folder / name);
    fs::create_directory_symlink(folder, home.path() / "through-a-link");
    plant(home.path() / "elsewhere");
    fs::create_symlink(home.path() / "elsewhere", folder / ".wallet.sealed.l1n2k3");
    fs::create_directory(folder / ".wallet.sealed.f0lder");
    for (const char* name : {".wallet.sealed.abc", ".wallet.sealed.a1b2c3d", ".wallet.sealed.a-b_c.", ".other.sealed.a1b2c3",
                             "wallet.sealed.a1b2c3", ".wallet.sealed-a1b2c3"})
        plant(folder / name);
    plant(home.path() / ".wallet.sealed.a1b2c3");
    std::string othersFile;
    if (::geteuid() == 0) {
        plant(folder / ".wallet.sealed.n0b0dy");
        ASSERT_EQ(::chown((folder / ".wallet.sealed.n0b0dy").c_str(), 65534, 65534), 0);
        othersFile = " .wallet.sealed.n0b0dy";
    }
    const std::string untouched = ".other.sealed.a1b2c3 .wallet.sealed-a1b2c3 .wallet.sealed.a-b_c. .wallet.sealed.a1b2c3d"
                                  " .wallet.sealed.abc .wallet.sealed.f0lder .wallet.sealed.l1n2k3"
                                  + othersFile + " wallet.sealed wallet.sealed.a1b2c3 wallet.sealed.lock";

    auto holder = signer(file);
    EXPECT_EQ(entriesOf(folder), untouched);
    EXPECT_EQ(readFile(home.path() / "elsewhere"), "a sealed copy");
    EXPECT_EQ(readFile(home.path() / ".wallet.sealed.a1b2c3"), "a sealed copy");

    plant(folder / ".wallet.sealed.wr1t1n");
    auto second = signer(home.path() / "through-a-link" / "wallet.sealed");
    EXPECT_EQ(answerOf(*second, request("status")), anotherSigner);
    EXPECT_TRUE(fs::exists(folder / ".wallet.sealed.wr1t1n"));
    holder.reset();
    EXPECT_EQ(answerOf(*second, request("status")), "locked password");
    EXPECT_EQ(entriesOf(folder), untouched);
}

} // namespace
} // namespace tarvel
