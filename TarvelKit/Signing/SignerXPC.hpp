#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <exception>
#include <functional>
#include <optional>

namespace tarvel {

// The Signer's one-method service interface. A call takes the JSON bytes of one SignerRequest
// and is answered exactly once: with the JSON bytes of one SignerReply, or with an error object
// when the service or its transport failed. The app's Signer client calls it; the Signer
// serves it.
struct SignerXPC {
    using Reply = std::function<void(std::optional<SecureBytes> reply, std::exception_ptr error)>;

    // The name under which the app reaches the Signer.
    static constexpr const char* serviceName = "tarvel.wallet.signer";

    virtual ~SignerXPC() = default;
    virtual void call(SecureBytes request, Reply reply) = 0;
};

} // namespace tarvel
