// The policy check as a property: start from a valid record of each kind, change its payload
// (never its plain fields) in ways the input picks, and run the check. It must never throw, and
// it may accept the changed record only when the payload still does what the plain fields say:
// the same contract call, recipient and amount, the same token movement or outputs.
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Encoding/Protobuf.hpp"
#include "TarvelKit/support/PolicyRecords.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

using namespace tarvel;
using namespace tarvel::fixtures::policy;
using nlohmann::json;

namespace {

const char* const payloadKeys[] = {"evm", "auth", "spl", "blockhash", "tronID", "tronRaw", "btcInputs", "btcOutputs"};

void collectLeaves(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& leaves)
{
    if (value.is_object())
        for (const auto& [key, member] : value.items())
            collectLeaves(member, at / key, leaves);
    else if (value.is_array())
        for (std::size_t i = 0; i < value.size(); ++i)
            collectLeaves(value[i], at / i, leaves);
    else
        leaves.push_back(at);
}

void edit(json& leaf, FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
        leaf = input.ConsumeRandomLengthString(96);
        break;
    case 1:
        leaf = input.ConsumeIntegral<std::uint64_t>();
        break;
    case 2:
        if (leaf.is_string() && !leaf.get_ref<const std::string&>().empty()) {
            auto& text = leaf.get_ref<std::string&>();
            text[input.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1)] = input.ConsumeIntegral<char>();
        }
        break;
    case 3:
        leaf = nullptr;
        break;
    case 4:
        if (leaf.is_number_unsigned())
            leaf = leaf.get<std::uint64_t>() + input.ConsumeIntegralInRange<std::uint64_t>(0, 1000);
        break;
    default:
        // Hex spliced in: reaches inside call data and a Tron node's raw data.
        if (leaf.is_string()) {
            auto& text = leaf.get_ref<std::string&>();
            const auto at = input.ConsumeIntegralInRange<std::size_t>(0, text.size());
            const auto cut = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - at);
            text.replace(at, cut, Bytes::hex(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 40))));
        }
    }
}

// A node builds the id from its raw data, so a hostile one sends an id that fits.
void refitTronID(json& record)
{
    if (!record.contains("tronRaw") || !record["tronRaw"].is_string())
        return;
    if (auto raw = Bytes::fromHex(record["tronRaw"].get<std::string>()))
        record["tronID"] = Bytes::hex(Bytes::sha256(*raw));
}

// What the payload does with money, in a form where equal means the same effect. A payload the
// check accepted must be readable: reading it uses value(), whose exception is a finding.
json effect(const ChainSign& sign)
{
    switch (sign.kind) {
    case ChainSign::Kind::evmTx: {
        const auto& tx = sign.evm.value();
        json out = {{"chain", tx.chainId}, {"to", ASCII::lowercased(tx.to)}, {"value", UInt256::fromDecimal(tx.value).value().description()}};
        const auto call = EVMCall::decode(tx.data);
        if (const auto* t = std::get_if<EVMCall::Transfer>(&call.call))
            out["call"] = {"transfer", ASCII::lowercased(t->to), t->amount.description()};
        else if (const auto* a = std::get_if<EVMCall::Approve>(&call.call))
            out["call"] = {"approve", ASCII::lowercased(a->spender), a->amount.description()};
        else if (sign.purpose == ChainSign::Purpose::swap)
            out["call"] = "the router's own call"; // its data is the router's and no plain field names it
        else if (std::holds_alternative<EVMCall::Native>(call.call))
            out["call"] = "native";
        else
            out["call"] = ASCII::lowercased(tx.data.starts_with("0x") ? tx.data.substr(2) : tx.data);
        return out;
    }
    case ChainSign::Kind::solSPL: {
        const auto& spl = sign.spl.value();
        return {spl.from, spl.to, spl.mint, UInt256::fromDecimal(spl.amount).value().description(),
                spl.sponsor == own.sol ? "the wallet pays the fee" : "the sponsor pays the fee"};
    }
    case ChainSign::Kind::tron: {
        json contracts = json::array();
        const auto raw = Bytes::fromHex(sign.tronRaw.value()).value();
        const auto fields = Protobuf::fields(raw);
        for (const auto& field : fields.value())
            if (field.number == 11)
                contracts.push_back(Bytes::hex(field.bytes));
        return contracts;
    }
    case ChainSign::Kind::btc: {
        // The payment, then where the rest goes: the change's size is the network fee's other
        // side, which the check bounds on its own.
        const auto& outputs = sign.btcOutputs.value();
        json out = {ASCII::lowercased(outputs[0].address), outputs[0].value};
        for (std::size_t i = 1; i < outputs.size(); ++i)
            out.push_back(ASCII::lowercased(outputs[i].address));
        return out;
    }
    default:
        // A USDC authorization and a SOL send carry no payload apart from the facts shown.
        return nullptr;
    }
}

std::optional<std::string> checked(const ChainSign& sign)
{
    try {
        return ChainPolicy::check(sign, own, now);
    } catch (...) {
        fuzz::require(false, "ChainPolicy::check never throws");
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto& base = everyKind[input.ConsumeIntegralInRange<std::size_t>(0, std::size(everyKind) - 1)];
    const ChainSign original = base.make();
    json record = original.toJSON();
    std::vector<json::json_pointer> leaves;
    for (const char* key : payloadKeys)
        if (record.contains(key))
            collectLeaves(record[key], json::json_pointer("/" + std::string(key)), leaves);
    const int edits = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < edits && !leaves.empty(); ++i)
        edit(record[leaves[input.ConsumeIntegralInRange<std::size_t>(0, leaves.size() - 1)]], input);
    refitTronID(record);

    std::optional<ChainSign> changed;
    try {
        changed = ChainSign::fromJSON(record);
    } catch (const DecodingError&) {
        return 0;
    }
    if (checked(*changed))
        return 0;
    // Replaying a finding with TARVEL_FUZZ_SHOW=1 shows the record and both effects.
    if (std::getenv("TARVEL_FUZZ_SHOW"))
        std::fprintf(stderr, "%s\n%s\n%s\n", record.dump().c_str(), effect(*changed).dump().c_str(),
                     effect(original).dump().c_str());
    fuzz::require(effect(*changed) == effect(original), "an accepted payload does what the plain fields say");
    return 0;
}
