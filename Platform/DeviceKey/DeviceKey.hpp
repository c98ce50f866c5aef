#pragma once

#include "TarvelKit/Signing/EnclaveKeyServices.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarvel {

// A refusal of the device key; the text names no key material.
struct DeviceKeyError : std::runtime_error {
    explicit DeviceKeyError(const std::string& what) : std::runtime_error(what) {}
};

// Device-held key-agreement keys where the hardware keeps none: one P-256 device key per user,
// in a file only the user can read (0600, in a folder made 0700), made on first need and never
// replaced. A key handed out is a P-256 key whose handle is its public key and its private key
// sealed (AES-GCM) under a key agreed between the device key and that public key, so a handle
// opens under this device key and no other. Unlike a hardware enclave, the private key does
// exist in this process's memory while it is used, and anyone who can read the user's files
// can read the device key: it binds handles to this user's account on this computer, no more.
// Keys that demand the owner's presence can't be made here.
class DeviceKey final : public EnclaveKeyServices {
public:
    // The device key lives in `folder`, made (0700) when missing.
    explicit DeviceKey(std::filesystem::path folder);

    // "tarvel" in the user's data folder: $XDG_DATA_HOME/tarvel, or ~/.local/share/tarvel when
    // that is unset or not absolute. Throws std::runtime_error when there is no home folder.
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::filesystem::path keyFile() const { return folder_ / "device-key"; }

    // Throws DeviceKeyError for Access::ownerPresence; file-system errors pass through.
    std::unique_ptr<PrivateKey> makeKey(Access access, const AuthenticationContext* context) const override;
    // Throws DeviceKeyError for a damaged handle, one made under another device key, or when
    // there is no device key at all.
    std::unique_ptr<PrivateKey> rebuildKey(ByteView dataRepresentation,
                                           const AuthenticationContext* context) const override;

private:
    std::filesystem::path folder_;
};

} // namespace tarvel
