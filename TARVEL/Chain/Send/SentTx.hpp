#pragma once

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include <optional>
#include <string>

namespace tarvel {

// A transfer broadcast on another network, for the result page.
struct SentTx {
    // The transaction hash or signature as the network or relay returned it; on Tron the id of
    // the node's transaction from the quote.
    std::string hash;
    // The block explorer's page of the transaction.
    std::optional<std::string> url;
    ChainID chain;

    friend bool operator==(const SentTx&, const SentTx&) = default;
};

} // namespace tarvel
