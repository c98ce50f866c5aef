#pragma once

#include "TarvelKit/Encoding/Decimal.hpp"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace tarvel {

// One line of a coin's history on a network other than the own chain, as the coin page lists
// it. Lines are read afresh from public explorers and nodes each time; nothing here is stored.
struct TokenTx {
    // Unique within one list: the transaction hash, or for a token transfer on an EVM chain the
    // hash followed directly by the log index (one transaction can move a token several times).
    std::string id;
    // When the transaction entered a block; each network's reader says what stands in when the
    // reply has no usable time.
    std::chrono::system_clock::time_point date;
    // The change to the wallet's balance of the coin, in whole coins: negative when sent.
    Decimal amount;
    // The recipient of a sent line, the sender of a received one; never set on Solana and
    // Bitcoin lines, whose transactions have no single other side.
    std::optional<std::string> counterparty;
    // Transaction hash (EVM), transaction id (Tron, Bitcoin) or signature (Solana).
    std::string hash;
    // The transaction's page on the network's block explorer.
    std::optional<std::string> url;
    bool failed = false;
    // "Contract call" for an EVM call that moved no coin, "Unconfirmed" for a Bitcoin
    // transaction not yet in a block.
    std::optional<std::string> note;

    friend bool operator==(const TokenTx&, const TokenTx&) = default;
};

// Lets test failures show a line readably.
inline void PrintTo(const TokenTx& line, std::ostream* out)
{
    *out << "{id " << line.id << ", " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                             line.date.time_since_epoch()).count()
         << " ms, " << line.amount << ", counterparty " << line.counterparty.value_or("-") << ", hash " << line.hash
         << ", url " << line.url.value_or("-") << (line.failed ? ", failed" : "") << ", note "
         << line.note.value_or("-") << "}";
}

} // namespace tarvel
