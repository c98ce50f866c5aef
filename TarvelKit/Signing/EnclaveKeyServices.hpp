#pragma once

#include "TarvelKit/Crypto/P256.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <memory>

namespace tarvel {

class AuthenticationContext;

// P-256 key-agreement keys held by the device: their private halves never leave it, and a key
// is kept elsewhere only as its data representation, an opaque handle that only the same
// device can turn back into the key. The library only declares these services; the platform
// layer implements them, tests put a fake behind them. Failures throw the platform's own
// errors, whose texts name no key material.
class EnclaveKeyServices {
public:
    class PrivateKey {
    public:
        virtual ~PrivateKey() = default;

        virtual ByteString dataRepresentation() const = 0;
        // ECDH with a peer's public key: the X coordinate of the shared point, 32 bytes.
        virtual SecureBytes sharedSecret(const P256PublicKey& peer) const = 0;
    };

    enum class Access {
        // Usable whenever the user's session is, without asking.
        afterFirstUnlock,
        // Every use needs the owner's presence, proved through an authentication context.
        ownerPresence,
    };

    virtual ~EnclaveKeyServices() = default;

    // A new key; the context, when given, serves only the creation of a key with ownerPresence.
    virtual std::unique_ptr<PrivateKey> makeKey(Access access, const AuthenticationContext* context) const = 0;
    // The key a data representation stands for, used under the given context.
    virtual std::unique_ptr<PrivateKey> rebuildKey(ByteView dataRepresentation,
                                                   const AuthenticationContext* context) const = 0;
};

} // namespace tarvel
