#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Signing/ChainSign.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"

#include <string>
#include <string_view>

namespace tarvel {

// The signing keys of one recovery phrase, made for one request and dropped with it. Each
// signature is taken from a payload rebuilt here from the record's fields, never from bytes
// handed in ready to sign. Callers run the policy checks first.
class WalletKeys {
public:
    explicit WalletKeys(const SecureString& phrase);

    // The own chain's signature of a checked text: EIP-191 personal message, "0x" + r s v.
    std::string signText(std::string_view text) const;
    // The reply fields of a checked record: `signed` for evmTx (0x hex), solNative (Base64 of
    // the wire transaction) and btc (hex); `signatures` for usdcAuth (the payment's
    // authorization, then the relay fee's, each 0x r s v), solSPL (Base58) and tron (r s v hex).
    void signChain(const ChainSign& sign, SignerReply& reply) const;

private:
    SecureBytes seed_;
};

} // namespace tarvel
