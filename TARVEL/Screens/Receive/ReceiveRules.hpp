#pragma once

// The receive page's rules: which address each network shows, the coins it takes, the notes
// under an address and whether a deposit address from the bridge may be shown at all.

#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Tarvel/TarvelAPI.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

namespace Receive {

// The networks of the second tab, in display order.
inline constexpr std::array<ChainID, 7> otherNetworks = {ChainID::sol, ChainID::eth,  ChainID::tron, ChainID::bsc,
                                                         ChainID::btc, ChainID::base, ChainID::arb};

// The wallet's own address on the network.
std::string address(ChainID chain, const WalletAddressBook& book);
// The key the bridge names the network by; none for the own chain and Bitcoin.
std::optional<std::string> bridgeKey(ChainID chain);
// Whether the bridge's vault list serves the network.
bool bridgeServes(ChainID chain, const std::vector<Bridge::Vault>& vaults);

// The network's coins as one text: "USDC, USDT or SOL"; a "USD₮…" symbol reads "USDT".
std::string symbolsText(ChainID chain);
// The note under the network's own address.
std::string addressNote(ChainID chain);
// The note under a bridge deposit address, with fallbacks for what the bridge left empty.
std::string depositSentence(const TarvelAPI::DepositAddress& deposit, std::string_view name);

// Whether `text` is, exactly and without surrounding space, an address on the network.
bool isAddressOn(ChainID chain, std::string_view text);
// The sentence shown instead of a deposit address that is not an address on its network.
std::string foreignDepositAddress(std::string_view name);

} // namespace Receive
} // namespace tarvel
