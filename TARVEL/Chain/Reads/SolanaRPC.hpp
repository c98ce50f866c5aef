#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"

#include <string>
#include <vector>

namespace tarvel::SolanaRPC {

// One JSON-RPC call over a list of Solana nodes, tried in order. A node that fails (transport,
// HTTP status, JSON-RPC error, a reply that is not JSON-RPC) passes the call to the next one; the
// first node that answers ends the search, whatever its result holds, so callers decide
// themselves what an unusable result means. A reply without a "result" member reads as JSON null.
// Throws the last node's failure when every node fails, and HTTP::Problem::badJSON when the list
// is empty.
JSONValue call(const std::vector<std::string>& nodes, const std::string& method, const JSONValue::Array& params);

// The same over the endpoint settings' Solana nodes.
JSONValue call(const std::string& method, const JSONValue::Array& params);

} // namespace tarvel::SolanaRPC
