/*
 * Derives the wallet's four receive addresses from one seed, each from its own fixed path. EVM,
 * Tron and Bitcoin use secp256k1 keys and Solana an Ed25519 key. Tron and Bitcoin addresses are
 * built here from the public key.
 */
#include "TarvelKit/Wallet/WalletAddresses.hpp"

#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Bitcoin/SegwitAddress.hpp"
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/Wallet/HD.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"
#include "TarvelKit/Solana/SolanaKey.hpp"

namespace tarvel {
namespace {

constexpr std::uint8_t tronPrefix = 0x41;

std::string tronAddress(ByteView seed)
{
    const EVMKey key(HD::deriveSecp256k1(seed, Paths::tron()));
    // Keccak-256 of the public key without its first byte; the address is 0x41 and the hash's last
    // 20 bytes.
    const ByteString hash = Keccak::hash256(ByteView(key.publicKeyBytes()).subspan(1));
    ByteString payload{tronPrefix};
    payload.insert(payload.end(), hash.end() - 20, hash.end());
    return Base58Check::encode(payload);
}

std::string bitcoinAddress(ByteView seed)
{
    const SecureBytes key = HD::deriveSecp256k1(seed, Paths::btc());
    return SegwitAddress::encode(Bytes::hash160(EVMKey::compressedPublicKey(key)));
}

} // namespace

WalletAddresses WalletAddresses::fromSeed(ByteView seed)
{
    WalletAddresses addresses;
    addresses.evm = EVMKey(HD::deriveSecp256k1(seed, Paths::evm())).address();
    addresses.tron = tronAddress(seed);
    addresses.solana = SolanaKey(HD::deriveEd25519(seed, Paths::sol())).address();
    addresses.bitcoin = bitcoinAddress(seed);
    return addresses;
}

WalletAddresses WalletAddresses::fromWords(const SecureString& words)
{
    return fromSeed(BIP39::seed(words.view(), ""));
}

} // namespace tarvel
