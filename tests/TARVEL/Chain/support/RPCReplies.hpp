#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "support/TestServer.hpp"

#include <string>

namespace tarvel::testing {

// A JSON-RPC 2.0 reply whose "result" is the given JSON text.
inline TestServer::Reply rpcResult(const std::string& resultJSON)
{
    return {.body = R"({"jsonrpc":"2.0","id":1,"result":)" + resultJSON + "}"};
}

// The "method" of a JSON-RPC request the server received; empty when there is none.
inline std::string methodOf(const TestServer::Received& request)
{
    const auto call = JSONValue::parse(request.body);
    const JSONValue* method = call ? call->find("method") : nullptr;
    return method && method->string() ? *method->string() : "";
}

// The "params" of a JSON-RPC request the server received; null when there are none.
inline JSONValue paramsOf(const TestServer::Received& request)
{
    const auto call = JSONValue::parse(request.body);
    const JSONValue* params = call ? call->find("params") : nullptr;
    return params ? *params : JSONValue();
}

} // namespace tarvel::testing
