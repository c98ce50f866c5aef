#include "TARVEL/Chain/Reads/SolanaRPC.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"

#include <exception>

namespace tarvel::SolanaRPC {

JSONValue call(const std::string& method, const JSONValue::Array& params)
{
    std::exception_ptr lastFailure;
    for (const auto& node : Endpoints::solanaRPCURLs()) {
        try {
            return HTTP::rpc(node, method, params).value_or(JSONValue());
        } catch (const std::exception&) {
            lastFailure = std::current_exception();
        }
    }
    if (lastFailure)
        std::rethrow_exception(lastFailure);
    throw HTTP::Problem::notHTTPS();
}

} // namespace tarvel::SolanaRPC
