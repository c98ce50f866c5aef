// EVM call data: decoding never fails, and a transfer or approval it reads is the call data
// its fields write.
#include "TarvelKit/EVM/EVMCall.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    const auto call = EVMCall::decode(text);
    if (const auto* transfer = std::get_if<EVMCall::Transfer>(&call.call))
        fuzz::require(EVMCall::decode(EVMCall::transferData(transfer->to, transfer->amount)) == call,
                      "transfer round trip");
    if (const auto* approve = std::get_if<EVMCall::Approve>(&call.call))
        fuzz::require(EVMCall::decode(EVMCall::approveData(approve->spender, approve->amount)) == call,
                      "approve round trip");
    return 0;
}
