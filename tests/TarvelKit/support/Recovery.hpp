#pragma once

#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

namespace tarvel::test {

// The signer's uncompressed public key, recovered by libsecp256k1 itself rather than by the code
// under test; empty when the signature does not parse or recover.
inline ByteString recoveredPublicKey(ByteView digest, const EVMSignature& signature)
{
    const secp256k1_context* context = secp256k1_context_static;
    const ByteString compact = concat({signature.r, signature.s});
    secp256k1_ecdsa_recoverable_signature parsed;
    if (compact.size() != 64 || digest.size() != 32 || signature.v < 27 || signature.v > 28 ||
        !secp256k1_ecdsa_recoverable_signature_parse_compact(context, &parsed, compact.data(), signature.v - 27))
        return {};
    secp256k1_pubkey publicKey;
    if (!secp256k1_ecdsa_recover(context, &publicKey, &parsed, digest.data()))
        return {};
    ByteString out(65);
    std::size_t length = out.size();
    secp256k1_ec_pubkey_serialize(context, out.data(), &length, &publicKey, SECP256K1_EC_UNCOMPRESSED);
    return out;
}

// The Ethereum-style address of the recovered key, or "unrecoverable".
inline std::string recoveredAddress(ByteView digest, const EVMSignature& signature)
{
    const ByteString publicKey = recoveredPublicKey(digest, signature);
    if (publicKey.empty())
        return "unrecoverable";
    const ByteString hash = Keccak::hash256(ByteView(publicKey).subspan(1));
    return Bytes::prefixedHex(ByteView(hash).subspan(12));
}

} // namespace tarvel::test
