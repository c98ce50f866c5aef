#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Reads/SolanaRPC.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SendQuotes.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// A plain transfer pays one signature's base fee: 5000 lamports.
const char* const nativeFeeText = "0.000005";
constexpr auto nativeQuoteLife = 60s;
constexpr std::size_t maxBlockhashText = 400;
constexpr int lamportDecimals = 9;
const char* const firstSOLNote = "First SOL this address receives";

// The relay's "params" as the sponsored transfer they describe; none when they do not decode.
std::optional<SolanaTx::SPLSend> decodedTransfer(const JSONValue& params)
{
    try {
        return SolanaTx::SPLSend::fromJSON(nlohmann::json::parse(params.dump()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string recentBlockhash()
{
    // Every node failing passes its last error on: without a blockhash there is no transfer.
    const JSONValue result =
        SolanaRPC::call("getLatestBlockhash", {JSONValue(JSONValue::Object{{"commitment", "confirmed"}})});
    const JSONValue* value = jsonObject(result, "value");
    std::optional<std::string> blockhash = value ? jsonString(*value, "blockhash", maxBlockhashText) : std::nullopt;
    if (!blockhash)
        throw ChainSend::Problem::msg("Solana didn't answer.");
    return std::move(*blockhash);
}

// True only when a node says plainly that the address holds no account. An unreadable answer or
// no answer at all counts as an account: the rent check then stays out of the way of a send
// that the network itself would still judge.
bool isNewAccount(const std::string& address)
{
    try {
        const JSONValue result =
            SolanaRPC::call("getAccountInfo", {address, JSONValue(JSONValue::Object{{"encoding", "base64"}})});
        const JSONValue* value = result.find("value");
        return value && value->isNull();
    } catch (const std::exception&) {
        return false;
    }
}

// The least a new account without data must hold, in SOL; none when no node tells.
std::optional<Decimal> rentMinimum()
{
    try {
        const JSONValue result = SolanaRPC::call("getMinimumBalanceForRentExemption", {0});
        const std::string* lamports = result.numberText();
        const std::optional<Decimal> rent = lamports ? Decimal::parse(*lamports) : std::nullopt;
        return rent ? std::optional<Decimal>(rent->timesPowerOfTen(-lamportDecimals)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The network refuses a transfer that leaves a new account below its rent minimum; say so now
// rather than after the user has confirmed.
void checkRent(const std::string& amountText)
{
    const std::optional<Decimal> rent = rentMinimum();
    const Decimal amount = Decimal::parse(amountText).value_or(Decimal(0));
    if (rent && amount < *rent)
        throw ChainSend::Problem::msg("A new Solana address needs at least " + formatDecimals(*rent, lamportDecimals) +
                                      " SOL.");
}

} // namespace

Prepared SendQuotes::solanaRelay(const Request& request)
{
    const std::string mint = request.asset.contract.value_or("");
    const JSONValue reply = ChainSend::relay("solana/quote", JSONValue(JSONValue::Object{
                                                                 {"from", request.addresses.solana},
                                                                 {"to", request.recipient},
                                                                 {"mint", mint},
                                                                 {"amount", request.units},
                                                             }));

    const JSONValue* params = jsonObject(reply, "params");
    if (!params)
        throw quoteMismatch();
    std::string token = required(stringMember(reply, "token", maxRelayToken));
    const std::string fee = required(jsonString(reply, "fee", maxRelayText));
    // Compared exactly: Solana addresses are case-sensitive. The rest of the transfer (the
    // relay's fee, the sponsor, account openings, compute budget, expiry) is the Signer's to judge.
    SolanaTx::SPLSend transfer = required(decodedTransfer(*params));
    if (transfer.from != request.addresses.solana || transfer.to != request.recipient || transfer.mint != mint ||
        transfer.amount != request.units)
        throw quoteMismatch();

    const std::string& symbol = request.asset.symbol;
    std::string note = transfer.createTo ? "Includes opening the recipient's " + symbol + " account"
                                         : "Gas paid by Tarvel in SOL, charged in " + symbol;
    ChainSign sign = request.base;
    sign.kind = ChainSign::Kind::solSPL;
    sign.spl = std::move(transfer);
    return Prepared{
        .sign = std::move(sign),
        .feeText = fee + " " + symbol,
        .note = std::move(note),
        .feeUSD = Decimal::parse(fee),
        .relayToken = std::move(token),
        .tronTx = std::nullopt,
        .expires = std::nullopt,
    };
}

Prepared SendQuotes::solanaNative(const Request& request)
{
    ChainSign sign = request.base;
    sign.kind = ChainSign::Kind::solNative;
    sign.blockhash = recentBlockhash();

    std::optional<std::string> note;
    if (isNewAccount(request.recipient)) {
        checkRent(request.amount);
        note = firstSOLNote;
    }
    return Prepared{
        .sign = std::move(sign),
        .feeText = std::string(nativeFeeText) + " SOL",
        .note = std::move(note),
        .feeUSD = feeInDollars(*Decimal::parse(nativeFeeText), request),
        .relayToken = std::nullopt,
        .tronTx = std::nullopt,
        .expires = Prepared::Clock::now() + nativeQuoteLife,
    };
}

} // namespace tarvel
