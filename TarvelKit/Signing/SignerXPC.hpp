#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarvel {

// The Signer's one-method service interface. A call takes the JSON bytes of one SignerRequest
// and is answered exactly once: with the JSON bytes of one SignerReply, or with an error object
// when the service or its transport failed. The app's Signer client calls it; the Signer
// serves it.
struct SignerXPC {
    using Reply = std::function<void(std::optional<SecureBytes> reply, std::exception_ptr error)>;

    // The name under which the app reaches the Signer.
    static constexpr const char* serviceName = "tarvel.wallet.signer";

    // The wallet file a Signer keeps unless told another: tarvel/signer/wallet.sealed in the
    // user's data folder.
    static std::filesystem::path walletFile(const std::filesystem::path& dataFolder);
    // Each wallet file has a Signer of its own, reached under the service name followed by "."
    // and 16 hex digits of the SHA-256 of the file's absolute path (its existing folders' links
    // resolved): an app run with another home or data folder meets the Signer of that folder's
    // wallet, never another's.
    static std::string serviceFor(const std::filesystem::path& walletFile);

    virtual ~SignerXPC() = default;
    virtual void call(SecureBytes request, Reply reply) = 0;
};

} // namespace tarvel
