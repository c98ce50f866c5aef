#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <map>
#include <string>
#include <string_view>

namespace tarvel {

// Whole coins held, by asset id. An absent id means the balance could not be read (it never
// stands for zero); 0 means the network reported nothing held.
using BalanceMap = std::map<std::string, Decimal>;

// The wallet's balance of every catalogue coin outside the own chain, read from public nodes.
// Every read runs at once as a child of one task group, so the whole refresh takes about one
// round trip. Never throws: a coin whose balance cannot be read is left out. Blocks; call it
// from a worker thread.
BalanceMap fetchBalances(const WalletAddressBook& addresses);

// Dollar prices of the catalogue's priced coins and of the stable-coin reference, in one request.
// Never throws: an id without a usable price is left out, a failed request gives an empty map.
PriceMap fetchPrices();

// Balances and prices read side by side, as each refresh of the wallet does.
struct BalancesAndPrices {
    BalanceMap balances;
    PriceMap prices;
};
BalancesAndPrices fetchBalancesAndPrices(const WalletAddressBook& addresses);

// The single reads fetchBalances is made of. Each gives the entries it could read (none, or one)
// and never throws.
namespace BalanceReads {

// One EVM coin (native or token) on its chain's node list; the first acceptable answer wins.
BalanceMap evm(const Asset& asset, std::string_view evmAddress);
// "tron:trx" from TronGrid's account API.
BalanceMap tronTRX(std::string_view tronAddress);
// "tron:usdt" from a read-only call of the token contract on the full node.
BalanceMap tronUSDT(std::string_view tronAddress);
// "sol:sol" over the Solana node list.
BalanceMap solanaSOL(std::string_view solanaAddress);
// One Solana token (its catalogue row), summed over the wallet's token accounts for its mint.
BalanceMap solanaToken(const Asset& asset, std::string_view solanaAddress);
// "btc:btc" from the explorer's address summary, unconfirmed transactions included.
BalanceMap bitcoin(std::string_view bitcoinAddress);

} // namespace BalanceReads
} // namespace tarvel
