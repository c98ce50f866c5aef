/*
 * Tests DeviceKey, which keeps one owner-only device key file in a folder and makes or rebuilds
 * keys under it. It also tests SealedVault run on that device key with LinuxPresence. A key's
 * handle from dataRepresentation opens with its raw public key, and rebuildKey must give back the
 * same key only under the device key that made it. The fixture holds two DeviceKeys in separate
 * folders of one temporary home, so a test can check that one refuses what the other made.
 */
#include "Platform/DeviceKey/DeviceKey.hpp"
#include "Platform/Presence/LinuxPresence.hpp"
#include "TarvelKit/Signing/SealedVault.hpp"

#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using Access = EnclaveKeyServices::Access;

// Gives 0 when the path can't be stat'ed, so a missing file fails a mode check instead of raising
// an error.
unsigned modeOf(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

// Copies secret bytes into a plain byte string so gtest can compare and print them.
ByteString plain(const SecureBytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::string fileText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class DeviceKeyTest : public ::testing::Test {
protected:
    testing::TempFolder home{"tarvel-devicekey"};
    DeviceKey device{home.path() / "share" / "tarvel"};
    DeviceKey otherDevice{home.path() / "other" / "tarvel"};
};

TEST_F(DeviceKeyTest, KeepsTheDeviceKeyOwnerOnlyAndMakesItOnce)
{
    EXPECT_FALSE(fs::exists(device.keyFile()));
    const auto first = device.makeKey(Access::afterFirstUnlock, nullptr);
    // 0700 on the folder and 0600 on the key file: only the owner can list, read or write.
    EXPECT_EQ(modeOf(device.folder()), 0700u);
    EXPECT_EQ(modeOf(device.keyFile()), 0600u);
    const std::string deviceKey = fileText(device.keyFile());

    const auto second = device.makeKey(Access::afterFirstUnlock, nullptr);
    EXPECT_EQ(fileText(device.keyFile()), deviceKey) << "the device key is made once, then kept";
    // The device key stays the same, yet each makeKey gives a new key with a different handle.
    EXPECT_NE(first->dataRepresentation(), second->dataRepresentation()) << "each key is new";
    // Exactly one entry, the key file, so writing it left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(device.folder()), {}), 1) << "no temporary file is left";
}

TEST_F(DeviceKeyTest, AHandleRebuildsItsKeyUnderTheSameDeviceKeyOnly)
{
    const auto key = device.makeKey(Access::afterFirstUnlock, nullptr);
    const ByteString handle = key->dataRepresentation();
    const P256PrivateKey peer = P256PrivateKey::generate();

    // A separate DeviceKey over the same folder must read the same device key file and rebuild the
    // same key.
    const auto rebuilt = DeviceKey(device.folder()).rebuildKey(handle, nullptr);
    EXPECT_EQ(rebuilt->dataRepresentation(), handle);
    // Rebuilt and original keys agree with the peer on the shared secret. The peer gets the same
    // secret using the handle's first rawSize bytes as a public key, so the handle opens with the
    // key's raw public half.
    EXPECT_EQ(plain(rebuilt->sharedSecret(peer.publicKey())), plain(key->sharedSecret(peer.publicKey())));
    EXPECT_EQ(plain(key->sharedSecret(peer.publicKey())), plain(peer.sharedSecret(*P256PublicKey::fromRaw(
                                                              ByteView(handle).first(P256PublicKey::rawSize)))));

    otherDevice.makeKey(Access::afterFirstUnlock, nullptr); // the other user's device key exists too
    ByteString flipped = handle;
    // Flips one bit past the public half, in the part of the handle that follows it.
    flipped[P256PublicKey::rawSize + 20] ^= 0x01;
    ByteString otherPublic = handle;
    // Writes the peer's public key over the handle's first rawSize bytes and leaves the rest
    // unchanged.
    std::copy_n(peer.publicKey().raw().begin(), P256PublicKey::rawSize, otherPublic.begin());
    const struct {
        const char* name;
        const DeviceKey& under;
        ByteString handle;
    } refused[] = {
        {"under another device key", otherDevice, handle},
        {"sealed private key altered", device, flipped},
        {"public half swapped", device, otherPublic},
        {"cut short", device, ByteString(handle.begin(), handle.end() - 1)},
        {"empty", device, {}},
    };
    // Each altered handle, and the right handle under the other device key, must throw rather than
    // give back a key.
    for (const auto& r : refused)
        EXPECT_THROW(r.under.rebuildKey(r.handle, nullptr), DeviceKeyError) << r.name;
}

TEST_F(DeviceKeyTest, RefusesWhatItCantDoAndNeverReplacesADamagedDeviceKey)
{
    // This Access is refused before any device key file is made.
    EXPECT_THROW(device.makeKey(Access::ownerPresence, nullptr), DeviceKeyError);
    EXPECT_FALSE(fs::exists(device.keyFile())) << "a refused key makes no device key";

    const ByteString handle = otherDevice.makeKey(Access::afterFirstUnlock, nullptr)->dataRepresentation();
    EXPECT_THROW(device.rebuildKey(handle, nullptr), DeviceKeyError) << "no device key yet";
    EXPECT_FALSE(fs::exists(device.keyFile())) << "rebuilding never makes a device key";

    // The device key file is replaced by five bytes. Both calls below must refuse it and leave it
    // as it is, not make a new one.
    std::ofstream(otherDevice.keyFile(), std::ios::binary | std::ios::trunc) << "short";
    EXPECT_THROW(otherDevice.makeKey(Access::afterFirstUnlock, nullptr), DeviceKeyError);
    EXPECT_THROW(otherDevice.rebuildKey(handle, nullptr), DeviceKeyError);
    EXPECT_EQ(fileText(otherDevice.keyFile()), "short");
}

TEST(DeviceKeyFolder, FollowsTheUsersDataHome)
{
    // Reads a variable into an optional, so unset and empty stay distinct when restoring.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Sets the variable to the value, or unsets it when there is none.
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const auto savedDataHome = saved("XDG_DATA_HOME");
    const auto savedHome = saved("HOME");
    ::setenv("HOME", "/home/someone", 1);

    // Only an absolute XDG_DATA_HOME is used. An unset, empty or relative one falls back to
    // HOME/.local/share, and tarvel is appended in each case.
    const struct {
        const char* name;
        std::optional<std::string> dataHome;
        fs::path expected;
    } cases[] = {
        {"data home set", "/data/someone", "/data/someone/tarvel"},
        {"data home unset", std::nullopt, "/home/someone/.local/share/tarvel"},
        {"data home empty", "", "/home/someone/.local/share/tarvel"},
        {"data home relative", "data", "/home/someone/.local/share/tarvel"},
    };
    for (const auto& c : cases) {
        restore("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(DeviceKey::defaultFolder(), c.expected) << c.name;
    }
    // EXPECT failures don't end the test, so these lines still run and put both variables back.
    restore("XDG_DATA_HOME", savedDataHome);
    restore("HOME", savedHome);
}

// The vault as the Signer runs it on Linux: the device key stand-in and no presence.
class LinuxVaultTest : public DeviceKeyTest {
protected:
    LinuxPresence presence;
    fs::path url = home.path() / "vault" / "keys.json";
    // Declared after the fixture's members and presence, so the vault is built over a device key
    // and presence that already exist.
    SealedVault<std::string> vault{url, "tarvel salt", device, presence};
};

TEST_F(LinuxVaultTest, SavesAndOpensUnprotectedInAnOwnerOnlyFile)
{
    // Asked to protect, yet the file records "protected": false: saving falls back instead of
    // failing.
    vault.save("abandon ability able", nullptr, /*protect=*/true);
    EXPECT_EQ(modeOf(url), 0600u);
    EXPECT_EQ(nlohmann::json::parse(fileText(url)).at("protected"), false)
        << "presence can't be demanded here, so the vault falls back";
    EXPECT_EQ(vault.open(nullptr), "abandon ability able");
    // The saved phrase does not appear in plain text in the file.
    EXPECT_EQ(fileText(url).find("abandon"), std::string::npos);
}

TEST_F(LinuxVaultTest, UnlockSaysPresenceIsNotAvailable)
{
    vault.save("abandon ability able", nullptr, false);
    // Must throw PresenceError with notAvailable; any other exception escapes and fails the test.
    try {
        vault.unlock("unlock Tarvel");
        ADD_FAILURE() << "unlocked without the owner";
    } catch (const PresenceError& error) {
        EXPECT_EQ(error.code(), PresenceError::Code::notAvailable);
    }
}

TEST_F(LinuxVaultTest, AVaultSavedUnderOneDeviceKeyOpensUnderNoOther)
{
    vault.save("abandon ability able", nullptr, false);
    // The other device key file exists, so the refusal below comes from the key, not from a
    // missing file.
    otherDevice.makeKey(Access::afterFirstUnlock, nullptr);
    const SealedVault<std::string> elsewhere(url, "tarvel salt", otherDevice, presence);
    // The refused open leaves the file intact, so the vault that saved it still opens it.
    EXPECT_THROW(elsewhere.open(nullptr), DeviceKeyError);
    EXPECT_EQ(vault.open(nullptr), "abandon ability able");
}

} // namespace
} // namespace tarvel
