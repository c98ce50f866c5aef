#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <string>

namespace tarvel {

// The wallet's four receive addresses, one per family of networks, derived from one seed on
// the Signer's side.
struct WalletAddresses {
    std::string evm;     // "0x" + 40 lower-case hex digits (EVM chains and the own chain)
    std::string tron;    // Base58Check, 34 characters, begins with T
    std::string solana;  // Base58 of the Ed25519 public key
    std::string bitcoin; // mainnet P2WPKH, begins bc1q

    // Derives in the order evm, tron, solana, bitcoin; the first failing step's error passes on.
    static WalletAddresses fromSeed(ByteView seed);
    // The seed of the phrase with an empty passphrase, then fromSeed.
    static WalletAddresses fromWords(const SecureString& words);

    friend bool operator==(const WalletAddresses&, const WalletAddresses&) = default;
};

} // namespace tarvel
