/*
 * Sends one JSON-RPC call to a list of Solana nodes in turn, returning the first node's answer and
 * rethrowing the last failure when all fail.
 */
#include "TARVEL/Chain/Reads/SolanaRPC.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"

#include <exception>

namespace tarvel::SolanaRPC {

JSONValue call(const std::vector<std::string>& nodes, const std::string& method, const JSONValue::Array& params)
{
    // Without this, an empty list would reach rethrow_exception with no stored failure.
    if (nodes.empty())
        throw HTTP::Problem::badJSON();
    std::exception_ptr lastFailure;
    for (const auto& node : nodes) {
        try {
            return HTTP::rpc(node, method, params).value_or(JSONValue());
        } catch (const std::exception&) {
            lastFailure = std::current_exception();
        }
    }
    std::rethrow_exception(lastFailure);
}

JSONValue call(const std::string& method, const JSONValue::Array& params)
{
    return call(Endpoints::solanaRPCURLs(), method, params);
}

} // namespace tarvel::SolanaRPC
