#pragma once

#include <string>

namespace tarvel {

// The wallet's own receive addresses, one per address family. The app model fills it (the EVM
// address in lower case); chain access only reads it.
struct WalletAddressBook {
    std::string evm;     // Ethereum, BNB Chain, Base, Arbitrum and the own chain's account
    std::string tron;
    std::string solana;
    std::string bitcoin;

    friend bool operator==(const WalletAddressBook&, const WalletAddressBook&) = default;
};

} // namespace tarvel
