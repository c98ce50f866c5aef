#pragma once

// The screenshot mode's fixed data: the sample activity a picture shows, the page a name opens
// and the text file's lines. Plain functions, so each is checked without a window or a Signer.

#include "TARVEL/Model/WalletModel.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"

#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::Screenshot {

// Five own-chain transactions as the API would send them, the newest first: a payment in with a
// memo, one out, a bridge deposit from Solana, a withdrawal to Tron and a mint. `me` is the
// wallet's EVM address (lower case, may be empty), `bridge` the network's bridge contract.
std::vector<JSONValue> sampleTransactions(std::string_view me, std::string_view bridge,
                                          std::chrono::system_clock::time_point now);
// The account a picture shows: 1250.5 USD₮, nonce 4, the samples the decoder takes.
NetAccount sampleAccount(std::string_view me, std::string_view bridge, std::chrono::system_clock::time_point now);

// What a page name sets on the model: the page stack, and the receive tab or the send asset
// where the page has one.
struct PageChoice {
    WalletModel::Stack stack;
    std::optional<int> receiveTab;
    std::optional<std::string> sendAsset;

    friend bool operator==(const PageChoice&, const PageChoice&) = default;
};

// The page a name opens: its part before the first ":" picks the page, the rest (an asset id for
// "token" and "send", anything for "receive") refines it. Colons before the first part and an
// empty rest are dropped; an unknown or empty name opens home.
PageChoice pageChoice(std::string_view name);

// The text file: "ADDRS <evm> <tron> <solana>" when the status has all three, then
// "ERROR <text>" when there is an error; each line ends in "\n".
std::string textLines(const SignerStatus& status, const std::optional<QString>& error);

} // namespace tarvel::Screenshot
