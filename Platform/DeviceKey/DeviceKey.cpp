#include "Platform/DeviceKey/DeviceKey.hpp"

#include "Platform/Folders/UserFolders.hpp"

#include "TarvelKit/Crypto/AESGCM.hpp"
#include "TarvelKit/Crypto/HKDF.hpp"
#include "TarvelKit/Crypto/P256.hpp"
#include "TarvelKit/Signing/PrivateFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Binds every handle's wrapping key to this purpose. Never change it: handles made under one
// label open under no other.
constexpr std::string_view handleLabel = "tarvel device key handle v1";

constexpr std::size_t handleSize =
    P256PublicKey::rawSize + AESGCM::overhead + P256PrivateKey::scalarSize;

class HandedOutKey final : public EnclaveKeyServices::PrivateKey {
public:
    HandedOutKey(P256PrivateKey key, ByteString handle) : key_(std::move(key)), handle_(std::move(handle)) {}

    ByteString dataRepresentation() const override { return handle_; }
    SecureBytes sharedSecret(const P256PublicKey& peer) const override { return key_.sharedSecret(peer); }

private:
    P256PrivateKey key_;
    ByteString handle_;
};

// The key that seals a handed-out key's private half: agreed between the device key and the
// handed-out key's public key, so each handle has its own.
SecureBytes wrappingKey(const P256PrivateKey& deviceKey, const P256PublicKey& keyPublic)
{
    return HKDF::sha256(deviceKey.sharedSecret(keyPublic), {}, asBytes(handleLabel), AESGCM::keySize);
}

[[noreturn]] void fail(int error, const fs::path& path, const char* what)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The device key in the file, or none when there is no file. A file that is there but isn't a
// key is refused, never replaced: every handle made under it would be lost.
std::optional<P256PrivateKey> readDeviceKey(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno, file, "cannot read the device key");
    }
    SecureBytes scalar(P256PrivateKey::scalarSize + 1);
    ssize_t total = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, scalar.data() + total, scalar.size() - static_cast<std::size_t>(total))) > 0)
        total += got;
    const int readError = got < 0 ? errno : 0;
    ::close(fd);
    if (readError != 0)
        fail(readError, file, "cannot read the device key");
    if (static_cast<std::size_t>(total) != P256PrivateKey::scalarSize)
        throw DeviceKeyError("The device key is damaged.");
    scalar.resize(P256PrivateKey::scalarSize);
    auto key = P256PrivateKey::fromScalar(scalar);
    if (!key)
        throw DeviceKeyError("The device key is damaged.");
    return key;
}

P256PrivateKey deviceKeyMadeIfMissing(const fs::path& folder, const fs::path& file)
{
    if (auto existing = readDeviceKey(file))
        return std::move(*existing);
    PrivateFile::makeFolders(folder);
    P256PrivateKey fresh = P256PrivateKey::generate();
    // Of two processes making the key at once, one file wins whole; both then use it.
    PrivateFile::write(file, fresh.scalar(), PrivateFile::Existing::keep);
    if (auto written = readDeviceKey(file))
        return std::move(*written);
    throw DeviceKeyError("The device key could not be kept.");
}

} // namespace

DeviceKey::DeviceKey(fs::path folder) : folder_(std::move(folder)) {}

fs::path DeviceKey::defaultFolder()
{
    return UserFolders::data() / "tarvel";
}

std::unique_ptr<EnclaveKeyServices::PrivateKey> DeviceKey::makeKey(Access access, const AuthenticationContext*) const
{
    if (access == Access::ownerPresence)
        throw DeviceKeyError("This computer can't make keys that ask for the owner's presence.");
    const P256PrivateKey deviceKey = deviceKeyMadeIfMissing(folder_, keyFile());
    P256PrivateKey key = P256PrivateKey::generate();
    ByteString handle = key.publicKey().raw();
    const ByteString sealed = AESGCM::seal(wrappingKey(deviceKey, key.publicKey()), key.scalar());
    handle.insert(handle.end(), sealed.begin(), sealed.end());
    return std::make_unique<HandedOutKey>(std::move(key), std::move(handle));
}

std::unique_ptr<EnclaveKeyServices::PrivateKey> DeviceKey::rebuildKey(ByteView handle,
                                                                      const AuthenticationContext*) const
{
    const auto keyPublic = handle.size() == handleSize ? P256PublicKey::fromRaw(handle.first(P256PublicKey::rawSize))
                                                       : std::nullopt;
    if (!keyPublic)
        throw DeviceKeyError("The key handle is damaged.");
    const auto deviceKey = readDeviceKey(keyFile());
    if (!deviceKey)
        throw DeviceKeyError("There is no device key on this computer.");
    const auto scalar = AESGCM::open(wrappingKey(*deviceKey, *keyPublic), handle.subspan(P256PublicKey::rawSize));
    auto key = scalar ? P256PrivateKey::fromScalar(*scalar) : std::nullopt;
    if (!key || key->publicKey().raw() != keyPublic->raw())
        throw DeviceKeyError("The key belongs to another device key.");
    return std::make_unique<HandedOutKey>(std::move(*key), ByteString(handle.begin(), handle.end()));
}

} // namespace tarvel
