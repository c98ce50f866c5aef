/*
 * Turns a recovery phrase into a BIP39 seed once, then derives a key from that seed on every call,
 * along the path of the chain being signed for. signChain switches on the record's kind, reads
 * only the optional fields that kind uses, and builds the hash or message to sign from them. It
 * writes either signedTx or signatures into the reply. The helpers turn an absent field or
 * unparsable text into a thrown runtime_error through unsignable, so a record lacking what its
 * kind needs throws before any signature is made.
 */
#include "Signer/WalletKeys.hpp"

#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/EVM/USDCAuthorization.hpp"
#include "TarvelKit/Solana/SolanaKey.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Wallet/HD.hpp"

#include <stdexcept>

namespace tarvel {
namespace {

// Reached only for a record the policy let through with a field it does not look at.
[[noreturn]] void unsignable()
{
    throw std::runtime_error("This record can't be signed.");
}

// Hands back the held value by reference; an empty optional throws instead.
template <class T>
const T& present(const std::optional<T>& value)
{
    if (!value)
        unsignable();
    return *value;
}

// Decimal text of base units; text that is not a decimal number throws.
UInt256 amount(std::string_view units)
{
    return present(UInt256::fromDecimal(units));
}

// Hex text to bytes; malformed hex throws.
ByteString bytesOfHex(std::string_view hex)
{
    return present(Bytes::fromHex(hex));
}

} // namespace

// The BIP39 passphrase is always empty, so the seed depends on the phrase alone.
WalletKeys::WalletKeys(const SecureString& phrase)
    : seed_(BIP39::seed(phrase.view(), ""))
{
}

std::string WalletKeys::signText(std::string_view text) const
{
    return TarvelMessages::sign(text, EVMKey(HD::deriveSecp256k1(seed_, Paths::evm()))).hex();
}

void WalletKeys::signChain(const ChainSign& sign, SignerReply& reply) const
{
    using Kind = ChainSign::Kind;
    switch (sign.kind) {
    case Kind::evmTx: {
        const EVMTx& tx = present(sign.evm);
        const EVMKey key(HD::deriveSecp256k1(seed_, Paths::evm()));
        // The signature over the signing hash is put into the transaction, and the whole
        // transaction is written as 0x-prefixed hex.
        reply.signedTx = Bytes::prefixedHex(tx.signedTransaction(key.sign(tx.signingHash())));
        return;
    }
    case Kind::usdcAuth: {
        const ChainSign::USDCAuth& auth = present(sign.auth);
        // A chain with no USDC domain throws here, before a key is derived.
        const auto domain = USDCAuthorization::domains().find(sign.chain);
        if (domain == USDCAuthorization::domains().end())
            unsignable();
        const EVMKey key(HD::deriveSecp256k1(seed_, Paths::evm()));
        // Each authorization runs from the wallet's own EVM address, expires at auth.validBefore
        // and carries its own nonce.
        auto authorize = [&](const std::string& to, std::string_view units, const std::string& nonce) {
            return key
                .sign(USDCAuthorization::digest(domain->second, key.address(), to, amount(units), 0, auth.validBefore,
                                                bytesOfHex(nonce)))
                .hex();
        };
        // Two authorizations with different nonces: the payment to sign.to first, then the fee to
        // the relayer.
        reply.signatures = {authorize(sign.to, sign.units, auth.nonceA), authorize(auth.relayer, auth.fee, auth.nonceB)};
        return;
    }
    case Kind::solNative: {
        const SolanaKey key(HD::deriveEd25519(seed_, Paths::sol()));
        // The amount must be decimal lamports that fit in 64 bits.
        const auto lamports = present(ASCII::decimalUInt64(sign.units));
        const ByteString message =
            SolanaTx::nativeTransferMessage(key.address(), sign.to, lamports, present(sign.blockhash));
        reply.signedTx = Base64::encode(SolanaTx::signedTransaction(message, key.sign(message)));
        return;
    }
    case Kind::solSPL: {
        const SolanaKey key(HD::deriveEd25519(seed_, Paths::sol()));
        // Only the Base58 signature of the SPL message is returned; no transaction is assembled.
        reply.signatures = {Base58::encode(key.sign(SolanaTx::message(present(sign.spl))))};
        return;
    }
    case Kind::tron: {
        const EVMKey key(HD::deriveSecp256k1(seed_, Paths::tron()));
        const std::string signature = key.sign(bytesOfHex(present(sign.tronID))).hex();
        // Drops the leading "0x", so Tron gets bare r s v hex.
        reply.signatures = {signature.substr(2)};
        return;
    }
    case Kind::btc: {
        const SecureBytes key = HD::deriveSecp256k1(seed_, Paths::btc());
        // Bitcoin signing takes the derived key bytes directly rather than a key object.
        reply.signedTx = BitcoinTx::sign(present(sign.btcInputs), present(sign.btcOutputs), key).raw;
        return;
    }
    }
    // Reached only for a kind outside the listed cases.
    unsignable();
}

} // namespace tarvel
