#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SendQuotes.hpp"

// The quotes of the networks whose sends are not built yet. Each stage is replaced whole by its
// network's own quote; until then a send there stops with a plain sentence before any network
// call.

namespace tarvel {
namespace {

[[noreturn]] void notYet(const SendQuotes::Request& request)
{
    throw ChainSend::Problem::msg("Sending on " + std::string(Chains::name(request.asset.chain)) +
                                  " isn't available yet.");
}

} // namespace

Prepared SendQuotes::tron(const Request& request)
{
    notYet(request);
}

} // namespace tarvel
