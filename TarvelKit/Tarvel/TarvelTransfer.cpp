/*
 * Rebuilds a transfer's signed text from its fields through TarvelMessages::transfer, the text
 * that parseTransfer compares with its input.
 */
#include "TarvelKit/Tarvel/TarvelTransfer.hpp"

#include "TarvelKit/Tarvel/TarvelMessages.hpp"

namespace tarvel {

std::string TarvelTransfer::text() const
{
    return TarvelMessages::transfer(chain, from, to, amount, fee, nonce, memo);
}

} // namespace tarvel
