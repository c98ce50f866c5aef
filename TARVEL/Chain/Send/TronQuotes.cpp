#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Net/TaskGroup.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SendQuotes.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Tron/TronTx.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stop_token>

// A Tron transfer is built by the node, never here: the wallet only checks what the node built
// and estimates what the network will burn for it.

namespace tarvel {
namespace {

constexpr std::int64_t trxTransferBytes = 268;
constexpr std::int64_t usdtTransferBytes = 345;
constexpr std::int64_t defaultFreeBandwidth = 600;
// The energy of a typical USD₮ transfer, for when the node cannot estimate it.
constexpr std::int64_t fallbackEnergy = 131000;
// The most a USD₮ transfer may burn in energy: 60 TRX, in sun.
constexpr std::int64_t usdtFeeLimit = 60'000'000;
constexpr std::int64_t sunDecimals = 6;
constexpr std::size_t maxTxID = 64;
constexpr std::size_t maxRawData = 8000;
constexpr std::chrono::seconds quoteLifetime{50};
constexpr int feeFractionDigits = 2;
constexpr std::string_view transferSelector = "transfer(address,uint256)";

ChainSend::Problem badAmount()
{
    return ChainSend::Problem::msg("Bad amount.");
}

// The fee's arithmetic stays within signed 64 bits; a node's numbers that leave them end the
// estimate instead of wrapping.
ChainSend::Problem outOfRange()
{
    return ChainSend::Problem::msg("The Tron fee is out of range.");
}

std::int64_t plus(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw outOfRange();
    return sum;
}

// a − b, or 0 when b is larger.
std::int64_t leftOver(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        throw outOfRange();
    return std::max<std::int64_t>(0, difference);
}

std::int64_t times(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw outOfRange();
    return product;
}

Decimal trxOfSun(std::int64_t sun)
{
    return decimalFromBaseUnits(std::to_string(sun), sunDecimals);
}

std::string tronGridBase()
{
    return Endpoints::settings().tronGridBase;
}

UInt256 tokenAmount(std::string_view units)
{
    const std::optional<UInt256> amount = UInt256::fromDecimal(units);
    if (!amount)
        throw badAmount();
    return *amount;
}

// The transfer call's arguments without its selector: the node adds that from the signature.
std::string callParameter(std::string_view recipient, std::string_view units)
{
    return TronTx::transferData(recipient, tokenAmount(units)).substr(8);
}

JSONValue::Object tokenCall(std::string_view owner, std::string_view recipient, std::string_view units)
{
    return {
        {"owner_address", owner},
        {"contract_address", TronTx::usdtContract},
        {"function_selector", transferSelector},
        {"parameter", callParameter(recipient, units)},
        {"visible", true},
    };
}

// --- Fee estimate --------------------------------------------------------------------------------

struct AccountReads {
    JSONValue parameters;
    JSONValue resource;
    JSONValue recipient;
};

// The three reads run side by side. The first failure cancels the reads still running (a wait
// before a retry, or an exchange in flight) and ends the estimate once they have stopped: none of
// them outlives it, and a slow node cannot hold up a quote that is already lost.
AccountReads readAccounts(const std::string& base, const std::string& sender, const std::string& recipient)
{
    std::array<JSONValue, 3> replies;
    std::stop_source cancel; // before the group, whose end waits for the reads that use it
    const std::stop_token stop = cancel.get_token();
    TaskGroup<std::pair<std::size_t, JSONValue>> group;
    group.add([&] { return std::pair{std::size_t{0}, ChainSend::tronChainParameters(base, stop)}; });
    group.add([&] { return std::pair{std::size_t{1}, ChainSend::tronAccountResource(base, sender, stop)}; });
    group.add([&] { return std::pair{std::size_t{2}, ChainSend::tronAccount(base, recipient, stop)}; });
    try {
        while (auto reply = group.next())
            replies[reply->first] = std::move(reply->second);
    } catch (...) {
        cancel.request_stop();
        throw;
    }
    return {std::move(replies[0]), std::move(replies[1]), std::move(replies[2])};
}

// The "chainParameter" list, or none at all when it holds anything but objects.
JSONValue::Array chainParameters(const JSONValue& reply)
{
    const JSONValue* list = reply.find("chainParameter");
    const JSONValue::Array* entries = list ? list->array() : nullptr;
    if (!entries || !std::all_of(entries->begin(), entries->end(), [](const auto& e) { return e.isObject(); }))
        return {};
    return *entries;
}

bool isUsableEstimate(const JSONValue& reply)
{
    const std::optional<std::int64_t> energy = jsonInt(reply, "energy_used");
    const JSONValue* result = jsonObject(reply, "result");
    const JSONValue* succeeded = result ? result->find("result") : nullptr;
    return energy && *energy >= 1 && succeeded && succeeded->boolean() == true;
}

// The node's dry run of the token transfer; any failure of it falls back to a typical transfer.
std::int64_t tokenTransferEnergy(const std::string& base, const std::string& sender, std::string_view recipient,
                                 std::string_view units)
{
    const JSONValue body(tokenCall(sender, recipient, units));
    try {
        const JSONValue reply = ChainSend::tronRequest(base, "/wallet/triggerconstantcontract", body);
        return isUsableEstimate(reply) ? *jsonInt(reply, "energy_used") : fallbackEnergy;
    } catch (const std::exception&) {
        return fallbackEnergy;
    }
}

// What the account can still spend of its own before the network burns TRX.
struct Resources {
    std::int64_t energyLeft;
    std::int64_t bandwidthLeft;
};

Resources resourcesLeft(const JSONValue& reply)
{
    const auto member = [&](std::string_view key, std::int64_t fallback) {
        return jsonInt(reply, key).value_or(fallback);
    };
    const std::int64_t freeLeft = leftOver(member("freeNetLimit", defaultFreeBandwidth), member("freeNetUsed", 0));
    const std::int64_t stakedLeft = leftOver(member("NetLimit", 0), member("NetUsed", 0));
    return {leftOver(member("EnergyLimit", 0), member("EnergyUsed", 0)), plus(freeLeft, stakedLeft)};
}

bool accountExists(const JSONValue& reply)
{
    return reply.find("address") != nullptr;
}

} // namespace

ChainSend::TronFee ChainSend::tronFee(std::string_view sender, std::string_view recipient, bool token,
                                      std::string_view units)
{
    const std::string base = tronGridBase();
    const AccountReads reads = readAccounts(base, std::string(sender), std::string(recipient));

    const JSONValue::Array entries = chainParameters(reads.parameters);
    const std::int64_t energyFee = tronParameter("getEnergyFee", 100, entries);
    const std::int64_t txFee = tronParameter("getTransactionFee", 1000, entries);
    const std::int64_t createAccountFee = tronParameter("getCreateAccountFee", 100000, entries);
    const std::int64_t createNewAccountFee = tronParameter("getCreateNewAccountFeeInSystemContract", 1000000, entries);

    const std::int64_t neededEnergy = token ? tokenTransferEnergy(base, std::string(sender), recipient, units) : 0;
    const Resources resources = resourcesLeft(reads.resource);

    const std::int64_t energySun = times(leftOver(neededEnergy, resources.energyLeft), energyFee);
    // The network takes a transfer's bandwidth whole from the account or burns it whole.
    const std::int64_t bytes = token ? usdtTransferBytes : trxTransferBytes;
    const std::int64_t bandwidthSun = resources.bandwidthLeft < bytes ? times(bytes, txFee) : 0;

    std::int64_t activationSun = 0;
    std::optional<std::string> note;
    if (token)
        note = std::to_string(neededEnergy) + " energy, burned as TRX";
    else if (!accountExists(reads.recipient)) {
        activationSun = plus(createNewAccountFee, createAccountFee);
        note = "Includes activating a new Tron address";
    }
    return {trxOfSun(plus(plus(energySun, bandwidthSun), activationSun)), std::move(note)};
}

// --- Quote ---------------------------------------------------------------------------------------

namespace {

JSONValue nativeTransfer(const std::string& base, const SendQuotes::Request& request)
{
    const std::optional<std::uint64_t> sun = ASCII::decimalUInt64(request.units);
    if (!sun || *sun > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw badAmount();
    return ChainSend::tronRequest(base, "/wallet/createtransaction",
                                  JSONValue(JSONValue::Object{
                                      {"owner_address", request.addresses.tron},
                                      {"to_address", request.recipient},
                                      {"amount", *sun},
                                      {"visible", true},
                                  }));
}

JSONValue tokenTransfer(const std::string& base, const SendQuotes::Request& request)
{
    JSONValue::Object body = tokenCall(request.addresses.tron, request.recipient, request.units);
    body.emplace("fee_limit", usdtFeeLimit);
    body.emplace("call_value", 0);
    const JSONValue reply = ChainSend::tronRequest(base, "/wallet/triggersmartcontract", JSONValue(std::move(body)));
    const JSONValue* transaction = jsonObject(reply, "transaction");
    if (!transaction)
        throw ChainSend::Problem::msg("The Tron node couldn't build the transfer.");
    return *transaction;
}

std::string feeText(const Decimal& fee)
{
    if (fee > Decimal())
        return "about " + formatDecimals(fee, feeFractionDigits) + " TRX";
    return "Free (your bandwidth covers it)";
}

} // namespace

Prepared SendQuotes::tron(const Request& request)
{
    const bool token = !request.asset.native;
    const std::string base = tronGridBase();
    JSONValue transaction = token ? tokenTransfer(base, request) : nativeTransfer(base, request);

    std::optional<std::string> txID = jsonString(transaction, "txID", maxTxID);
    std::optional<std::string> raw = jsonString(transaction, "raw_data_hex", maxRawData);
    if (!txID || !raw)
        throw ChainSend::Problem::msg("The Tron node didn't build a transaction.");
    // The Signer refuses a transaction that is not this transfer; refusing it here already keeps
    // the user from confirming a send that can never be signed.
    if (const auto refusal = TronTx::check(*txID, *raw, request.addresses.tron, request.recipient,
                                           token ? "usdt" : "trx", request.units))
        throw ChainSend::Problem::msg(*refusal);

    ChainSign sign = request.base;
    sign.kind = ChainSign::Kind::tron;
    sign.tronID = std::move(txID);
    sign.tronRaw = std::move(raw);

    Prepared prepared{
        .sign = std::move(sign),
        .feeText = "a little TRX",
        .note = std::nullopt,
        .feeUSD = std::nullopt,
        .relayToken = std::nullopt,
        .tronTx = std::move(transaction),
        .expires = std::nullopt,
    };
    try {
        ChainSend::TronFee fee = ChainSend::tronFee(request.addresses.tron, request.recipient, token, request.units);
        prepared.feeText = feeText(fee.trx);
        prepared.note = std::move(fee.note);
        prepared.feeUSD = feeInDollars(fee.trx, request);
    } catch (const std::exception&) {
        // The fee is only an estimate: the send stands without it.
    }
    prepared.expires = Prepared::Clock::now() + quoteLifetime;
    return prepared;
}

} // namespace tarvel
