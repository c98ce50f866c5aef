#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Reads/HistoryLines.hpp"
#include "TARVEL/Chain/Reads/TokenTx.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The recent moves of one coin on its network, read afresh from public explorers and nodes for
// the coin page. Each reader blocks (run it off the GUI thread), keeps no state and throws what
// the HTTP client throws; a reply of an unexpected shape gives an empty list, and an item that
// lacks what a line needs is left out.

namespace Chains {
// Whether the coin page reads a history: every network but the own chain (its activity comes
// from its own API) and BNB Chain (the page links to its explorer instead).
bool hasHistory(ChainID chain);
} // namespace Chains

// Ethereum, Base and Arbitrum, from the chain's Blockscout instance: the first 100 token
// transfers of the asset's contract, or native transactions, in the explorer's order. Another
// chain throws "Unknown network.".
std::vector<TokenTx> fetchEVMHistory(const Asset& asset, std::string_view address);

// Tron, from TronGrid: the latest 50 confirmed TRX transactions, or USD₮ transfers, in the
// service's order.
std::vector<TokenTx> fetchTronHistory(const Asset& asset, std::string_view address);

// Solana: the latest 25 signatures of the wallet (of its token account for an SPL coin), then
// their transactions read all at once, newest first. Listing the signatures fails only when
// every node fails, with the last node's error; a transaction no node returns is left out.
std::vector<TokenTx> fetchSolanaHistory(const Asset& asset, std::string_view address);

// The lines of the given signatures (the node list tried in order for each), in the order of
// `entries`, lines that could not be made left out.
std::vector<TokenTx> collectSolanaLines(const std::vector<SolanaSignature>& entries,
                                        const std::vector<std::string>& nodes, const Asset& asset,
                                        std::string_view owner);

// Bitcoin, from the explorer: the first 50 transactions of the address, in the explorer's order.
std::vector<TokenTx> fetchBitcoinHistory(std::string_view address);

} // namespace tarvel
