#pragma once

#include "TarvelKit/Wallet/BuildSettings.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tarvel {

// A wallet whose recovery phrase comes from a passkey's PRF output, so that the same passkey
// always opens the same wallet. The app and the Signer must agree on every value here.
struct PasskeyWallet {
    // The PRF output was not one the passkey wallet can be derived from.
    class Problem : public std::runtime_error {
    public:
        Problem() : std::runtime_error("The passkey didn't give a usable wallet key.") {}
    };

    // The relying party of every wallet passkey.
    static constexpr std::string_view relyingParty = BuildSettings::productDomain;
    // What a passkey's PRF answers with; anything else is refused.
    static constexpr std::size_t prfOutputSize = 32;

    // The salt the app sends with every wallet passkey registration and assertion.
    static ByteString prfSalt();
    // The 12-word phrase of a PRF output; throws Problem unless the output is 32 bytes.
    static SecureString mnemonic(ByteView prf);
    // True for a user handle that marks a passkey that only locks a phrase and holds no wallet.
    static bool isLockBlob(std::optional<ByteView> userHandle);
};

} // namespace tarvel
