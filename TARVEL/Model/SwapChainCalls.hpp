#pragma once

#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Bridge/Swap.hpp"
#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarvel {

class SignerClient;
class TarvelAPI;

// The chain calls behind the swap page's moves. The model runs them on a worker; tests hand the
// model stand-ins that answer as told instead of reaching the networks.
struct SwapChainCalls {
    using Deposit = std::function<SentTx(const Asset& asset, std::string_view amount,
                                         const WalletAddressBook& addresses, const TarvelNetwork& network,
                                         SignerClient& signer)>;
    using BridgeInfo = std::function<Bridge::Info(const TarvelNetwork& network)>;
    using Transfer = std::function<NetTx(TarvelAPI& api, const std::string& to, const std::string& amount,
                                         const std::string& memo)>;
    using Swap = std::function<SentTx(const SwapRoute& route, const Asset& from, const Asset& to,
                                      std::string_view amount, const WalletAddressBook& addresses,
                                      SignerClient& signer, const BridgeSwap::Progress& progress,
                                      const BridgeSwap::Pause& pause)>;

    Deposit deposit;
    BridgeInfo bridgeInfo;
    Transfer transfer;
    Swap swap;

    // The real ones: Bridge::deposit, Bridge::info, TarvelAPI::transfer and BridgeSwap::swap.
    static SwapChainCalls standard();
};

} // namespace tarvel
