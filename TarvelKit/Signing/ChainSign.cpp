/*
 * Converts a ChainSign record, and the USDC authorization terms inside it, to and from JSON. Kind
 * and Purpose travel as names drawn from two fixed tables: nameOf turns a case into its name when
 * encoding, and requiredCase turns a name back into a case when decoding, throwing DecodingError
 * for any name not in the table. Encoding writes the seven plain fields and then hands each
 * payload field to a putOptional helper. Decoding builds the record from the required fields and
 * only then reads the payload fields, under the same keys that encoding uses.
 */
#include "TarvelKit/Signing/ChainSign.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tarvel {

using nlohmann::json;
using namespace JSONCoding;

namespace {

// One row per Kind case, with the array size kept equal to the number of cases; a case added
// without a row makes nameOf throw when encoding, and decoding could never produce that case.
constexpr std::array<std::pair<ChainSign::Kind, std::string_view>, 6> kindNames{{
    {ChainSign::Kind::evmTx, "evmTx"},
    {ChainSign::Kind::usdcAuth, "usdcAuth"},
    {ChainSign::Kind::solNative, "solNative"},
    {ChainSign::Kind::solSPL, "solSPL"},
    {ChainSign::Kind::tron, "tron"},
    {ChainSign::Kind::btc, "btc"},
}};

constexpr std::array<std::pair<ChainSign::Purpose, std::string_view>, 3> purposeNames{{
    {ChainSign::Purpose::send, "send"},
    {ChainSign::Purpose::approve, "approve"},
    {ChainSign::Purpose::swap, "swap"},
}};

// A linear search over at most six rows; the throw is reached only for a value that has no row.
template <class Case, std::size_t N>
std::string_view nameOf(Case value, const std::array<std::pair<Case, std::string_view>, N>& names)
{
    for (const auto& [candidate, name] : names)
        if (candidate == value)
            return name;
    throw std::logic_error("A case without a name.");
}

// Exact, case-sensitive match against the case names.
template <class Case, std::size_t N>
Case requiredCase(const json& object, std::string_view key, const std::array<std::pair<Case, std::string_view>, N>& names)
{
    // The text is read first, so a missing or non-string member stops in requiredString before any
    // name is compared.
    std::string text = requiredString(object, key);
    for (const auto& [value, name] : names)
        if (name == text)
            return value;
    // For example, "kind": "EVMTX" ends here with "kind is not a known name.", because the
    // comparison is exact.
    throw DecodingError(std::string(key) + " is not a known name.");
}

} // namespace

ChainSign::USDCAuth::USDCAuth(std::string relayer, std::string fee, std::uint64_t validBefore, std::string nonceA,
                              std::string nonceB)
    : relayer(std::move(relayer)), fee(std::move(fee)), validBefore(validBefore), nonceA(std::move(nonceA)),
      nonceB(std::move(nonceB))
{
}

json ChainSign::USDCAuth::toJSON() const
{
    // validBefore is written as a JSON number, and fromJSON reads it back with requiredUInt64.
    return {{"relayer", relayer}, {"fee", fee}, {"validBefore", validBefore}, {"nonceA", nonceA}, {"nonceB", nonceB}};
}

ChainSign::USDCAuth ChainSign::USDCAuth::fromJSON(const json& object)
{
    // Only presence and JSON type are enforced here; the fee digits and the hex nonces are parsed
    // later, by the policy check.
    return USDCAuth(requiredString(object, "relayer"), requiredString(object, "fee"),
                    requiredUInt64(object, "validBefore"), requiredString(object, "nonceA"),
                    requiredString(object, "nonceB"));
}

ChainSign::ChainSign(std::string chain, Kind kind, Purpose purpose, std::string to, std::string units,
                     std::string symbol, std::int64_t decimals, std::optional<std::string> token)
    : chain(std::move(chain)), kind(kind), purpose(purpose), to(std::move(to)), units(std::move(units)),
      symbol(std::move(symbol)), decimals(decimals), token(std::move(token))
{
}

json ChainSign::toJSON() const
{
    // The plain fields are always written, with kind and purpose as their table names.
    json object = {
        {"chain", chain},
        {"kind", std::string(nameOf(kind, kindNames))},
        {"purpose", std::string(nameOf(purpose, purposeNames))},
        {"to", to},
        {"units", units},
        {"symbol", symbol},
        {"decimals", decimals},
    };
    // These keys must stay identical to the ones fromJSON reads, or a round trip silently drops
    // the field.
    putOptional(object, "token", token);
    putOptional(object, "receiveText", receiveText);
    putOptionalRecord(object, "evm", evm);
    putOptionalRecord(object, "auth", auth);
    putOptionalRecord(object, "spl", spl);
    putOptional(object, "blockhash", blockhash);
    putOptional(object, "tronID", tronID);
    putOptional(object, "tronRaw", tronRaw);
    putOptionalRecords(object, "btcInputs", btcInputs);
    putOptionalRecords(object, "btcOutputs", btcOutputs);
    return object;
}

ChainSign ChainSign::fromJSON(const json& object)
{
    // The language does not fix the order in which these arguments are evaluated, so when several
    // required members are missing, which one is reported is not fixed either.
    ChainSign sign(requiredString(object, "chain"), requiredCase(object, "kind", kindNames),
                   requiredCase(object, "purpose", purposeNames), requiredString(object, "to"),
                   requiredString(object, "units"), requiredString(object, "symbol"),
                   requiredInt64(object, "decimals"), optionalString(object, "token"));
    // The payload fields are assigned after construction, in the same way the builders set them.
    sign.receiveText = optionalString(object, "receiveText");
    sign.evm = optionalRecord<EVMTx>(object, "evm");
    sign.auth = optionalRecord<USDCAuth>(object, "auth");
    sign.spl = optionalRecord<SolanaTx::SPLSend>(object, "spl");
    sign.blockhash = optionalString(object, "blockhash");
    sign.tronID = optionalString(object, "tronID");
    sign.tronRaw = optionalString(object, "tronRaw");
    sign.btcInputs = optionalRecords<BitcoinTx::Input>(object, "btcInputs");
    sign.btcOutputs = optionalRecords<BitcoinTx::Output>(object, "btcOutputs");
    return sign;
}

} // namespace tarvel
