#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Reads/TokenTx.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// Turning one item of an explorer's or node's reply into a history line. Every reader here is
// pure and never throws: an item that lacks what a line needs gives no line, a date that cannot
// be read becomes 1970-01-01 00:00:00 UTC and an amount that cannot be read becomes zero.
namespace HistoryLimits {
// Hashes, transaction ids, explorer values and fees, TRC-20 values.
inline constexpr std::size_t ids = 80;
inline constexpr std::size_t signatures = 100;
// Addresses, account keys, mints, log indexes, statuses, timestamps and other amounts.
inline constexpr std::size_t texts = 400;
inline constexpr std::size_t blockscoutItems = 100;
inline constexpr std::size_t solanaTransactions = 25;
inline constexpr std::size_t bitcoinTransactions = 50;
inline constexpr int evmNativeDecimals = 18;
inline constexpr int tronDecimals = 6;
inline constexpr int solDecimals = 9;
inline constexpr int btcDecimals = 8;
} // namespace HistoryLimits

// An internet date-time ("2024-05-01T12:30:00Z", "2024-05-01T14:30:00.250+02:00"), with or
// without fractional seconds; 1970-01-01 00:00:00 UTC for no text or any other form.
std::chrono::system_clock::time_point parseISODate(const std::optional<std::string>& text);

// Blockscout v2 items. `own` is the wallet's EVM address; letter case does not matter.
// A token transfer of `asset` (amounts in the catalogue's decimals, not the reply's).
std::optional<TokenTx> parseEVMTokenTransfer(const JSONValue& item, const Asset& asset, std::string_view own);
// A transaction of the chain's native coin. A failed transaction moved no coin: a failed send
// of the wallet's shows only the fee it paid, a failed receipt shows zero; both are marked failed.
std::optional<TokenTx> parseEVMTransaction(const JSONValue& item, const Asset& asset, std::string_view own);

// TronGrid items. Tron addresses are compared exactly, letter case included.
// One TRC-20 transfer (USD₮, 6 decimals).
std::optional<TokenTx> parseTronTokenTransfer(const JSONValue& item, std::string_view owner);
// One account transaction; only plain TRX transfers give a line.
std::optional<TokenTx> parseTronTransfer(const JSONValue& item, std::string_view owner);

// One entry of a Solana signature list, as far as the history needs it.
struct SolanaSignature {
    std::string signature;
    bool failed = false;
    std::chrono::system_clock::time_point date;
};
// The usable entries among the first `HistoryLimits::solanaTransactions` of a signature list
// (an entry without a signature still takes its place among them, then is passed over).
std::vector<SolanaSignature> solanaSignatures(const JSONValue::Array& entries);
// The wallet's balance of `mint` in one of a transaction's token-balance lists ("preTokenBalances"
// or "postTokenBalances" of its meta object), in whole coins of `asset`.
Decimal solanaTokenBalance(const JSONValue& meta, std::string_view key, std::string_view owner, std::string_view mint,
                           const Asset& asset);
// The line for one signature from its getTransaction result: the wallet's change of SOL, or of
// the asset's mint for a token. No line when the result lacks what the change needs, or when
// nothing moved in a transaction that did not fail. The SOL change includes the fee the wallet paid.
std::optional<TokenTx> solanaLineFromTransaction(const JSONValue& result, const SolanaSignature& entry,
                                                 const Asset& asset, std::string_view owner);

// One transaction of the Bitcoin explorer's address list: its net effect on the wallet (what
// left it, fee included, less change). An unconfirmed transaction is dated `now`.
std::optional<TokenTx> parseBitcoinTx(const JSONValue& item, std::string_view owner,
                                      std::chrono::system_clock::time_point now);

// The value when it is a JSON array whose elements are all objects; nothing otherwise.
const JSONValue::Array* arrayOfObjects(const JSONValue* value);

} // namespace tarvel
