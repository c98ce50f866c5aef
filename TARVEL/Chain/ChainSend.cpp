/*
 * Returns an EVM chain's first configured JSON-RPC URL. A missing chain, an empty list or a
 * non-HTTPS first entry throws, and later entries are never tried.
 */
#include "TARVEL/Chain/ChainSend.hpp"

#include "TARVEL/Chain/EndpointSettings.hpp"
#include "TARVEL/Chain/URLText.hpp"

namespace tarvel {

std::string ChainSend::evmRPCURL(ChainID chain)
{
    const auto& lists = Endpoints::settings().evmRPCURLs;
    const auto found = lists.find(chain);
    if (found == lists.end() || found->second.empty() || !URLText::isHTTPS(found->second.front()))
        throw Problem::msg("Unknown network.");
    return found->second.front();
}

} // namespace tarvel
