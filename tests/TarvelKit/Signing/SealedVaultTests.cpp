/*
 * Tests SealedVault<T>, which saves a value to a JSON file sealed to a device-held key and reads
 * it back, using in-memory fakes for the key store and the owner-presence prompt. save makes a
 * device key, bound to owner presence when asked and when the device allows it, and writes a
 * record holding a throw-away public key ("ephemeral"), the device key's handle ("enclaveKey"), a
 * "protected" flag and the encrypted "box". open rebuilds the device key from the handle, combines
 * it with the ephemeral key and the vault's salt text into the shared key, and decrypts. unlock
 * first asks the presence service and then opens under the approved context. A missing or
 * unparseable file becomes noFile, a record that won't decrypt becomes broken, a refused prompt
 * becomes cancelled, and every other failure reaches the caller unchanged.
 */
#include "TarvelKit/Signing/SealedVault.hpp"

#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace tarvel {
namespace {

using Case = VaultProblem::Case;
using Access = EnclaveKeyServices::Access;
using nlohmann::json;

// A value with its own JSON coding, as the Signer's records have.
struct Keys {
    std::string phrase;
    std::int64_t account = 0;

    json toJSON() const { return {{"phrase", phrase}, {"account", account}}; }
    // Reads through JSONCoding's required helpers, so a stored value of another shape throws
    // DecodingError. OtherFailuresReachTheCallerUnchanged relies on this.
    static Keys fromJSON(const json& object)
    {
        return {JSONCoding::requiredString(object, "phrase"), JSONCoding::requiredInt64(object, "account")};
    }
    friend bool operator==(const Keys&, const Keys&) = default;
};

// The phrase begins with "abandon", the word WritesAnOwnerOnlyRecordWithoutTheValueInClear looks
// for in the raw file to show the value is not stored in clear.
const Keys saved{"abandon ability able", 3};

// A context the fake presence marks when the owner approved.
struct FakeContext : AuthenticationContext {
    // Set by FakePresence's answer when the owner approves. FakeEnclave checks it before
    // rebuilding a presence-bound key.
    bool authenticated = false;
};

// A separate exception type lets the tests show that enclave failures pass through SealedVault
// without being turned into a VaultProblem.
struct FakeKeyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Device-held keys in memory: a handle is an index into the fake's own list, so a handle made
// by another fake names nothing here. Keys made with owner presence are usable only under an
// authenticated context.
class FakeEnclave : public EnclaveKeyServices {
public:
    // When false, a request for an ownerPresence key fails, so save must fall back to an
    // unprotected key.
    bool canProtect = true;
    // When false, every makeKey call throws, which save reports as broken.
    bool canMakeKeys = true;

    // Stores a fresh P-256 key with its access rule and returns a Key whose handle is that key's
    // index, as a single byte. The context argument is not used.
    std::unique_ptr<PrivateKey> makeKey(Access access, const AuthenticationContext*) const override
    {
        if (!canMakeKeys || (access == Access::ownerPresence && !canProtect))
            throw FakeKeyError("no key");
        keys_.push_back({P256PrivateKey::generate(), access});
        return std::make_unique<Key>(keys_.back().key, ByteString{static_cast<std::uint8_t>(keys_.size() - 1)});
    }

    // Accepts only a one-byte handle that indexes an existing entry. Anything else, such as the
    // 0x7f handle used in OtherFailuresReachTheCallerUnchanged, throws FakeKeyError.
    std::unique_ptr<PrivateKey> rebuildKey(ByteView handle, const AuthenticationContext* context) const override
    {
        if (handle.size() != 1 || handle[0] >= keys_.size())
            throw FakeKeyError("not this enclave's key");
        const Entry& entry = keys_[handle[0]];
        // dynamic_cast yields null for a null context or one not made by FakePresence, so a
        // presence-bound key is refused unless the context is a FakeContext marked authenticated.
        const auto* fake = dynamic_cast<const FakeContext*>(context);
        if (entry.access == Access::ownerPresence && !(fake && fake->authenticated))
            throw FakeKeyError("presence needed");
        return std::make_unique<Key>(entry.key, ByteString(handle.begin(), handle.end()));
    }

private:
    struct Key : PrivateKey {
        Key(P256PrivateKey key, ByteString handle) : key(std::move(key)), handle(std::move(handle)) {}
        // Returns the handle, so the record's enclaveKey can name the same entry again in
        // rebuildKey.
        ByteString dataRepresentation() const override { return handle; }
        SecureBytes sharedSecret(const P256PublicKey& peer) const override { return key.sharedSecret(peer); }
        P256PrivateKey key;
        ByteString handle;
    };
    struct Entry {
        P256PrivateKey key;
        Access access;
    };
    // Mutable because the service interface's methods are const, while makeKey still has to record
    // every key it creates.
    mutable std::vector<Entry> keys_;
};

// Answers each prompt the way the test says, and remembers what it was asked.
class FakePresence : public PresenceServices {
public:
    // The default answer approves: it marks the context authenticated first, then replies with
    // success exactly once.
    std::function<void(FakeContext&, PresenceReply)> answer = [](FakeContext& context, PresenceReply reply) {
        context.authenticated = true;
        reply({true, std::nullopt});
    };
    // Mutable so the const evaluate method can keep the last reason and cancel title, which
    // UnlockAsksThePresenceAndOpensUnderItsContext checks.
    mutable std::string askedReason;
    mutable std::string cancelTitle;

    std::unique_ptr<AuthenticationContext> makeContext() const override { return std::make_unique<FakeContext>(); }
    void evaluateOwnerAuthentication(AuthenticationContext& context, std::string_view reason,
                                     PresenceReply reply) const override
    {
        askedReason = reason;
        cancelTitle = context.cancelTitle;
        // The cast is unchecked, so the context must be one this fake's makeContext produced.
        answer(static_cast<FakeContext&>(context), std::move(reply));
    }
};

class SealedVaultTest : public ::testing::Test {
public:
    testing::TempFolder folder{"tarvel-vault"};
    std::filesystem::path url = folder.path() / "Signer" / "vault.json";
    FakeEnclave enclave;
    FakePresence presence;
    // Members are built in declaration order: folder, then url from it, then the two fakes, then
    // the vault that refers to all of them. Reordering them would hand the vault unbuilt members.
    SealedVault<Keys> vault{url, "tarvel vault salt", enclave, presence};

    json fileRecord() const { return json::parse(std::ifstream(url)); }
    void writeFile(const std::string& text) const { std::ofstream(url, std::ios::binary | std::ios::trunc) << text; }
    // Reads the file as JSON, applies the change, and writes it back whole, so a test can damage
    // one member and keep the rest valid.
    void alterFile(const std::function<void(json&)>& change) const
    {
        json record = fileRecord();
        change(record);
        writeFile(record.dump());
    }
};

// Same as the PasswordBox helper, but for VaultProblem: it returns the kind thrown, or nullopt if
// the action returns.
std::optional<Case> problemOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const VaultProblem& problem) {
        return problem.kind();
    }
    return std::nullopt;
}

ByteString member(const json& record, const char* key)
{
    // Dereferences the decoded result without checking, so it is only used on members that are
    // known to be valid Base64.
    return *Base64::decode(record.at(key).get<std::string>());
}

TEST(VaultProblem, EachCaseHasItsSentence)
{
    EXPECT_STREQ(VaultProblem(Case::noFile).what(), "Nothing is saved on this computer yet.");
    EXPECT_STREQ(VaultProblem(Case::cancelled).what(), "Unlock was cancelled.");
    EXPECT_STREQ(VaultProblem(Case::broken).what(),
                 "The saved keys can't be opened on this computer. Sign in again with your recovery phrase.");
}

TEST_F(SealedVaultTest, MovesBetweenAbsentAndPresent)
{
    EXPECT_FALSE(vault.exists());
    EXPECT_EQ(problemOf([&] { vault.open(nullptr); }), Case::noFile);
    EXPECT_EQ(problemOf([&] { vault.unlock("unlock Tarvel"); }), Case::noFile);

    vault.save(saved, nullptr, false);
    EXPECT_TRUE(vault.exists());
    EXPECT_EQ(vault.open(nullptr), saved);

    const Keys replacement{"zoo zoo wrong", 7};
    vault.save(replacement, nullptr, false);
    EXPECT_EQ(vault.open(nullptr), replacement) << "a save replaces the earlier file";
    // Counts the entries in the vault's folder. Exactly one, vault.json, shows that no temporary
    // file is left behind after two saves.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(url.parent_path()), {}), 1)
        << "no temporary file is left beside the vault";

    vault.erase();
    EXPECT_FALSE(vault.exists());
    EXPECT_EQ(problemOf([&] { vault.open(nullptr); }), Case::noFile);
    vault.erase(); // a missing file raises nothing
}

// Only a file that isn't there is "nothing saved": one that is there but can't be read is a
// read error with its reason, so that no caller takes a wallet it can't see for none. (A folder in
// the file's place can't be read even by root.)
TEST_F(SealedVaultTest, AFileThatCantBeReadIsNotTakenForAMissingOne)
{
    // This local Case hides the VaultProblem::Case alias inside this test, which is why the next
    // line spells out VaultProblem::Case.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool exists;
        std::string opened;
    };
    const std::string nothing = VaultProblem(VaultProblem::Case::noFile).what();
    // A missing folder and a plain file sitting where the folder should be both read as noFile. A
    // directory at the vault's own path counts as existing, and open lets the filesystem_error
    // through; its message text comes from the platform.
    const Case cases[] = {
        {"nothing there", [] {}, false, nothing},
        {"a file where its folder should be",
         [&] { std::ofstream(url.parent_path()) << "in the way"; }, false, nothing},
        {"a folder in its place", [&] { std::filesystem::create_directories(url); }, true,
         "read error: Is a directory"},
    };
    for (const auto& c : cases) {
        // Clears the Signer folder before each case so one arrangement can't affect the next.
        std::filesystem::remove_all(folder.path() / "Signer");
        c.arrange();
        EXPECT_EQ(vault.exists(), c.exists) << c.name;
        std::string opened;
        try {
            vault.open(nullptr);
        } catch (const VaultProblem& problem) {
            opened = problem.what();
        } catch (const std::filesystem::filesystem_error& error) {
            opened = "read error: " + error.code().message();
        }
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}

TEST_F(SealedVaultTest, WritesAnOwnerOnlyRecordWithoutTheValueInClear)
{
    vault.save(saved, nullptr, false);

    struct stat status {};
    ASSERT_EQ(::stat(url.c_str(), &status), 0);
    // Only the permission bits are compared, and they must be exactly owner read and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const json record = fileRecord();
    EXPECT_EQ(member(record, "ephemeral").size(), P256PublicKey::rawSize);
    // The box is the value's sealed text plus 28 bytes of overhead. For example, a 60-byte text
    // gives an 88-byte box.
    EXPECT_EQ(member(record, "box").size(), SealedVaultCoding::text(saved.toJSON()).size() + 28);
    // false because this save did not ask for protection.
    EXPECT_EQ(record.at("protected"), false);
    EXPECT_FALSE(record.at("enclaveKey").get<std::string>().empty());
    std::ifstream file(url);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    // Looks for the first word of the phrase in the raw file text and expects it to be absent.
    EXPECT_EQ(text.find("abandon"), std::string::npos);
}

// The first six damages leave no readable record (not JSON, empty, a list, no box, a non-flag
// "protected", box not Base64) and read as noFile. The last three still parse but fail to decrypt,
// so they read as broken.
TEST_F(SealedVaultTest, DamagedFilesGiveTheirSentences)
{
    const struct {
        const char* name;
        std::function<void(SealedVaultTest&)> damage;
        Case expected;
    } cases[] = {
        {"not JSON", [](SealedVaultTest& t) { t.writeFile("not json {"); }, Case::noFile},
        {"empty file", [](SealedVaultTest& t) { t.writeFile(""); }, Case::noFile},
        {"a JSON list", [](SealedVaultTest& t) { t.writeFile("[]"); }, Case::noFile},
        {"box missing", [](SealedVaultTest& t) { t.alterFile([](json& r) { r.erase("box"); }); }, Case::noFile},
        {"protected not a flag",
         [](SealedVaultTest& t) { t.alterFile([](json& r) { r["protected"] = "no"; }); }, Case::noFile},
        {"box not Base64", [](SealedVaultTest& t) { t.alterFile([](json& r) { r["box"] = "@@@@"; }); },
         Case::noFile},
        {"one bit of the box flipped",
         [](SealedVaultTest& t) {
             t.alterFile([](json& r) {
                 ByteString box = member(r, "box");
                 box[box.size() / 2] ^= 0x01;
                 r["box"] = Base64::encode(box);
             });
         },
         Case::broken},
        {"box of 27 bytes",
         [](SealedVaultTest& t) {
             // Cuts the box to 27 bytes, one short of the 28 bytes of overhead.
             t.alterFile([](json& r) { r["box"] = Base64::encode(ByteView(member(r, "box")).first(27)); });
         },
         Case::broken},
        {"another throw-away key",
         [](SealedVaultTest& t) {
             // A valid public key from a different key pair yields a different shared key, so
             // decryption fails as broken instead of raising a P256Error.
             t.alterFile([](json& r) { r["ephemeral"] = Base64::encode(P256PrivateKey::generate().publicKey().raw()); });
         },
         Case::broken},
    };
    for (const auto& c : cases) {
        // Each case saves again first, so every damage starts from a fresh valid file.
        vault.save(saved, nullptr, false);
        c.damage(*this);
        EXPECT_EQ(problemOf([&] { vault.open(nullptr); }), c.expected) << c.name;
    }
}

TEST_F(SealedVaultTest, OtherFailuresReachTheCallerUnchanged)
{
    vault.save(saved, nullptr, false);
    // A one-byte handle the fake never issued: FakeKeyError reaches the caller as it is.
    alterFile([](json& r) { r["enclaveKey"] = Base64::encode(ByteString{0x7f}); });
    EXPECT_THROW(vault.open(nullptr), FakeKeyError) << "a handle this device doesn't hold";

    vault.save(saved, nullptr, false);
    // 64 zero bytes are not a point on the curve, so the P256Error passes straight through.
    alterFile([](json& r) { r["ephemeral"] = Base64::encode(ByteString(64, 0)); });
    EXPECT_THROW(vault.open(nullptr), P256Error) << "a throw-away key that is no point";

    // A value of another shape opens but doesn't decode as the caller's type.
    SealedVault<std::vector<std::string>> words(url, "tarvel vault salt", enclave, presence);
    words.save({"abandon", "ability"}, nullptr, false);
    EXPECT_EQ(words.open(nullptr), (std::vector<std::string>{"abandon", "ability"}));
    EXPECT_THROW(vault.open(nullptr), DecodingError);
}

TEST_F(SealedVaultTest, AnotherSaltTextOpensNothing)
{
    vault.save(saved, nullptr, false);
    const SealedVault<Keys> other(url, "another salt", enclave, presence);
    // A different salt text derives a different key, so the same file reads as broken.
    EXPECT_EQ(problemOf([&] { other.open(nullptr); }), Case::broken);
    // The original salt still opens the file, so the failed open changed nothing on disk.
    EXPECT_EQ(SealedVault<Keys>(url, "tarvel vault salt", enclave, presence).open(nullptr), saved);
}

// A key is bound to owner presence only when the caller asks and canProtect is true. In every
// other case save makes an unprotected key and writes "protected" as false.
TEST_F(SealedVaultTest, ProtectionFallsBackWhereTheDeviceCantDemandPresence)
{
    const struct {
        const char* name;
        bool canProtect;
        bool protect;
        bool expectedProtected;
    } cases[] = {
        {"asked, and possible", true, true, true},
        {"asked, not possible", false, true, false},
        {"not asked", true, false, false},
    };
    for (const auto& c : cases) {
        enclave.canProtect = c.canProtect;
        FakeContext creation;
        vault.save(saved, &creation, c.protect);
        EXPECT_EQ(fileRecord().at("protected"), c.expectedProtected) << c.name;
        if (c.expectedProtected) {
            // A protected key can't be rebuilt under a null context, so the FakeKeyError comes
            // through. unlock below works in every case because the default answer approves.
            EXPECT_THROW(vault.open(nullptr), FakeKeyError) << c.name << ": opening needs the owner";
        } else {
            EXPECT_EQ(vault.open(nullptr), saved) << c.name;
        }
        EXPECT_EQ(vault.unlock("unlock Tarvel"), saved) << c.name;
    }
}

TEST_F(SealedVaultTest, NoKeyAtAllIsBrokenAndWritesNothing)
{
    enclave.canMakeKeys = false;
    // With no key available at all, save reports broken and leaves no file, so the key must be
    // made before anything is written.
    EXPECT_EQ(problemOf([&] { vault.save(saved, nullptr, true); }), Case::broken);
    EXPECT_FALSE(vault.exists());
}

TEST_F(SealedVaultTest, UnlockAsksThePresenceAndOpensUnderItsContext)
{
    enclave.canProtect = true;
    vault.save(saved, nullptr, true);
    // Builds answers that refuse with the given PresenceError code.
    const auto cancelledBy = [](PresenceError::Code code) {
        return [code](FakeContext&, PresenceReply reply) { reply({false, PresenceError(code, "sheet closed")}); };
    };
    const struct {
        const char* name;
        std::function<void(FakeContext&, PresenceReply)> answer;
        std::optional<Case> expected; // none: the value comes back
    } cases[] = {
        {"approved", presence.answer, std::nullopt},
        {"approved from another thread",
         [](FakeContext& context, PresenceReply reply) {
             // Replies from a detached thread, so unlock has to wait for an answer rather than
             // expect it on the calling thread.
             std::thread([&context, reply = std::move(reply)]() mutable {
                 context.authenticated = true;
                 reply({true, std::nullopt});
             }).detach();
         },
         std::nullopt},
        {"user cancel", cancelledBy(PresenceError::Code::userCancel), Case::cancelled},
        {"app cancel", cancelledBy(PresenceError::Code::appCancel), Case::cancelled},
        {"system cancel", cancelledBy(PresenceError::Code::systemCancel), Case::cancelled},
        {"failure without an error", [](FakeContext&, PresenceReply reply) { reply({false, std::nullopt}); },
         Case::cancelled},
        {"never answered", [](FakeContext&, PresenceReply) {}, Case::cancelled},
        {"only the first of two answers counts",
         [](FakeContext& context, PresenceReply reply) {
             // The first reply is a cancel and the later approval is ignored, so only the first
             // answer decides the outcome.
             reply({false, PresenceError(PresenceError::Code::userCancel, "closed")});
             context.authenticated = true;
             reply({true, std::nullopt});
         },
         Case::cancelled},
    };
    for (const auto& c : cases) {
        presence.answer = c.answer;
        std::optional<Keys> value;
        EXPECT_EQ(problemOf([&] { value = vault.unlock("unlock Tarvel"); }), c.expected) << c.name;
        if (!c.expected) {
            EXPECT_EQ(value, saved) << c.name;
        }
        // Every case, including the one that is never answered, must have asked with the given
        // reason and a cancel title of "Cancel".
        EXPECT_EQ(presence.askedReason, "unlock Tarvel") << c.name;
        EXPECT_EQ(presence.cancelTitle, "Cancel") << c.name;
    }
}

// authenticationFailed and notAvailable are not cancellations: the PresenceError itself reaches
// the caller with its code and message. ADD_FAILURE catches an unlock that returns without
// throwing.
TEST_F(SealedVaultTest, AuthenticationErrorsOtherThanCancellingPassThrough)
{
    vault.save(saved, nullptr, false);
    for (auto code : {PresenceError::Code::authenticationFailed, PresenceError::Code::notAvailable}) {
        presence.answer = [code](FakeContext&, PresenceReply reply) {
            reply({false, PresenceError(code, "the platform's sentence")});
        };
        try {
            vault.unlock("unlock Tarvel");
            ADD_FAILURE() << "unlocked without the owner";
        } catch (const PresenceError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_STREQ(error.what(), "the platform's sentence");
        }
    }
}

TEST_F(SealedVaultTest, SharedKeyIsHKDFWithTheSaltText)
{
    // RFC 5869 test case 3 has no salt: a vault with an empty salt text must match its first 32 bytes.
    const SealedVault<Keys> unsalted(url, "", enclave, presence);
    // Uses 22 bytes of 0x0b as the input key material.
    const SecureBytes key = unsalted.sharedKey(ByteString(22, 0x0b));
    EXPECT_EQ(Bytes::hex(ByteString(key.begin(), key.end())),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
    // salt() returns the bytes of the salt text.
    EXPECT_EQ(vault.salt(), ByteString(asBytes("tarvel vault salt").begin(), asBytes("tarvel vault salt").end()));
    // The salted vault derives a different key from the same input material.
    EXPECT_NE(vault.sharedKey(ByteString(22, 0x0b)), key);
}

} // namespace
} // namespace tarvel
