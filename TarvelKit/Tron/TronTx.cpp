#include "TarvelKit/Tron/TronTx.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Protobuf.hpp"

#include <algorithm>
#include <vector>

namespace tarvel {
namespace {

const std::string badAddress = "Bad Tron address.";
const std::string unexpectedData = "The Tron node sent something unexpected.";
const std::string idMismatch = "The transaction doesn't match its id.";
const std::string badAmount = "Bad amount.";
const std::string unsupportedToken = "Unsupported Tron token.";
const std::string notConfirmed = "The transaction isn't the one you confirmed.";

constexpr std::size_t maxRawBytes = 4096;

// Field numbers of the node's messages.
namespace RawField { constexpr std::uint32_t memo = 10, contract = 11; }
namespace ContractField { constexpr std::uint32_t type = 1, parameter = 2; }
namespace AnyField { constexpr std::uint32_t typeURL = 1, value = 2; }
namespace TriggerField { constexpr std::uint32_t owner = 1, contract = 2, callValue = 3, data = 4; }

constexpr std::uint64_t transferContractType = 1;
constexpr std::uint64_t triggerSmartContractType = 31;
constexpr std::string_view transferContractURL = "type.googleapis.com/protocol.TransferContract";
constexpr std::string_view triggerSmartContractURL = "type.googleapis.com/protocol.TriggerSmartContract";

std::optional<ByteString> addressBytes(std::string_view text)
{
    auto payload = Base58Check::decode(text, 21);
    if (!payload || payload->size() != 21 || (*payload)[0] != 0x41)
        return std::nullopt;
    return payload;
}

ByteString requireAddress(std::string_view text)
{
    auto bytes = addressBytes(text);
    if (!bytes)
        throw TronTx::Problem::bad(badAddress);
    return *bytes;
}

bool sameBytes(ByteView a, ByteView b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Fields of a message that may each appear at most once, and only with the expected wire type;
// any other field number, or a repeat (which a reader elsewhere might resolve differently), makes
// the message unacceptable.
using Expected = std::vector<std::pair<std::uint32_t, Protobuf::WireType>>;

std::optional<std::vector<std::optional<Protobuf::Field>>> singleFields(ByteView message, const Expected& expected)
{
    auto fields = Protobuf::fields(message);
    if (!fields)
        return std::nullopt;
    std::vector<std::optional<Protobuf::Field>> found(expected.size());
    for (const auto& field : *fields) {
        auto slot = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == field.number; });
        if (slot == expected.end() || slot->second != field.type)
            return std::nullopt;
        auto& place = found[static_cast<std::size_t>(slot - expected.begin())];
        if (place)
            return std::nullopt;
        place = field;
    }
    return found;
}

struct NodeContract {
    std::uint64_t type;
    std::string_view typeURL;
    ByteView value;
};

// The one contract of the raw data, or no value when there is not exactly one, or when the
// contract carries anything but its type and parameter. A memo is refused too: the network burns
// a fee for it from the sender, and the wallet never asks the node for one.
std::optional<NodeContract> onlyContract(ByteView raw)
{
    auto fields = Protobuf::fields(raw);
    if (!fields)
        return std::nullopt;
    std::optional<ByteView> contract;
    for (const auto& field : *fields) {
        if (field.number == RawField::memo)
            return std::nullopt;
        if (field.number != RawField::contract)
            continue;
        if (contract || field.type != Protobuf::WireType::lengthDelimited)
            return std::nullopt;
        contract = field.bytes;
    }
    if (!contract)
        return std::nullopt;

    using enum Protobuf::WireType;
    auto parts = singleFields(*contract, {{ContractField::type, varint}, {ContractField::parameter, lengthDelimited}});
    if (!parts || !(*parts)[0] || !(*parts)[1])
        return std::nullopt;
    auto any = singleFields((*parts)[1]->bytes, {{AnyField::typeURL, lengthDelimited}, {AnyField::value, lengthDelimited}});
    if (!any || !(*any)[0] || !(*any)[1])
        return std::nullopt;
    const auto url = (*any)[0]->bytes;
    return NodeContract{(*parts)[0]->value, {reinterpret_cast<const char*>(url.data()), url.size()}, (*any)[1]->bytes};
}

bool paysNative(const NodeContract& contract, ByteView expected)
{
    // The node writes the three fields in order, so the whole parameter must be these bytes.
    return contract.type == transferContractType && contract.typeURL == transferContractURL
        && sameBytes(contract.value, expected);
}

bool paysToken(const NodeContract& contract, ByteView owner, ByteView token, ByteView callData)
{
    if (contract.type != triggerSmartContractType || contract.typeURL != triggerSmartContractURL)
        return false;
    using enum Protobuf::WireType;
    auto fields = singleFields(contract.value, {{TriggerField::owner, lengthDelimited},
                                                {TriggerField::contract, lengthDelimited},
                                                {TriggerField::callValue, varint},
                                                {TriggerField::data, lengthDelimited}});
    if (!fields)
        return false;
    const auto& ownerField = (*fields)[0];
    const auto& contractField = (*fields)[1];
    const auto& callValue = (*fields)[2];
    const auto& data = (*fields)[3];
    // A call that also sends TRX to the contract pays more than was confirmed.
    if (callValue && callValue->value != 0)
        return false;
    return ownerField && sameBytes(ownerField->bytes, owner) && contractField && sameBytes(contractField->bytes, token)
        && data && sameBytes(data->bytes, callData);
}

} // namespace

bool TronTx::isValidAddress(std::string_view text)
{
    return addressBytes(text).has_value();
}

std::string TronTx::addressHex(std::string_view address)
{
    return Bytes::hex(requireAddress(address));
}

std::string TronTx::transferData(std::string_view recipient, const UInt256& amount)
{
    const auto accountID = addressHex(recipient).substr(2);
    return "a9059cbb" + std::string(24, '0') + accountID + Bytes::hex(amount.bytes);
}

std::string TronTx::transferContractHex(std::string_view owner, std::string_view recipient, std::uint64_t amount)
{
    return "0a15" + addressHex(owner) + "1215" + addressHex(recipient) + "18" + varintHex(amount);
}

std::string TronTx::varintHex(std::uint64_t value)
{
    return Bytes::hex(Protobuf::varint(value));
}

std::optional<std::string> TronTx::check(std::string_view txID, std::string_view rawDataHex, std::string_view owner,
                                         std::string_view recipient, std::string_view token, std::string_view amount)
{
    auto raw = Bytes::fromHex(rawDataHex);
    if (!raw || raw->size() >= maxRawBytes)
        return unexpectedData;
    if (Bytes::hex(Bytes::sha256(*raw)) != ASCII::lowercased(txID))
        return idMismatch;
    auto units = UInt256::fromDecimal(amount);
    if (!units || units->isZero())
        return badAmount;

    // The expected fields are compared where they belong in the node's contract, not merely
    // looked for in the bytes: a memo can carry any bytes the node likes.
    try {
        if (token == "trx") {
            // Whole sun must fit the contract's 64-bit amount.
            if (std::any_of(units->bytes.begin(), units->bytes.begin() + 24, [](auto b) { return b != 0; }))
                return badAmount;
            std::uint64_t sun = 0;
            for (std::size_t i = 24; i < 32; ++i)
                sun = sun << 8 | units->bytes[i];
            const auto expected = Bytes::fromHex(transferContractHex(owner, recipient, sun));
            auto contract = onlyContract(*raw);
            if (!contract || !paysNative(*contract, *expected))
                return notConfirmed;
            return std::nullopt;
        }
        if (token == "usdt") {
            const auto ownerBytes = requireAddress(owner);
            const auto tokenBytes = requireAddress(usdtContract);
            const auto callData = Bytes::fromHex(transferData(recipient, *units));
            auto contract = onlyContract(*raw);
            if (!contract || !paysToken(*contract, ownerBytes, tokenBytes, *callData))
                return notConfirmed;
            return std::nullopt;
        }
    } catch (const Problem& problem) {
        return std::string(problem.what());
    }
    return unsupportedToken;
}

} // namespace tarvel
