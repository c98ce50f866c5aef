#include "TarvelKit/Signing/ChainPolicy.hpp"

#include "TarvelKit/EVM/EVMCall.hpp"
#include "TarvelKit/EVM/USDCAuthorization.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

namespace tarvel::ChainPolicy {
namespace {

// A token's decimals is a byte on every chain that has them; a larger count only pads zeros.
constexpr std::int64_t maxDecimals = 255;
// What a relay-sponsored Solana token send may charge, in the token's base units (5 USDC or
// USDT), and the longest memo it may carry, in user-perceived characters.
constexpr std::uint64_t maxSponsoredFee = 5000000;
constexpr std::size_t maxMemoCharacters = 100;
// The longest a relayed USDC authorization may stay valid, in seconds.
constexpr std::uint64_t maxAuthorizationLife = 3600;
constexpr std::size_t evmAddressLength = 42;
constexpr std::size_t solanaKeyBytes = 32;
constexpr std::size_t nonceBytes = 32;
constexpr int bitcoinDecimals = 8;
constexpr std::int64_t usdcDecimals = 6;

constexpr const char* badAmount = "Bad amount.";
constexpr const char* unknownNetwork = "Unknown network.";
constexpr const char* otherNetwork = "This transaction is for another network.";
constexpr const char* badTransaction = "Bad transaction.";
constexpr const char* highNetworkFee = "The network fee is unusually high.";
constexpr const char* notTheTransaction = "This transaction isn't the transfer you confirmed.";
constexpr const char* onlyExactApproval = "Only an exact approval for the swap router is allowed.";
constexpr const char* onlyThroughRouter = "Swaps only go through the swap router.";
constexpr const char* otherSwapAmount = "The swap sends a different amount.";
constexpr const char* notASwap = "Not a swap.";
constexpr const char* unsupportedNetwork = "Unsupported network.";
constexpr const char* onlyUSDC = "Only USDC can be sent this way.";
constexpr const char* badRecipient = "Bad recipient.";
constexpr const char* lastsTooLong = "This authorization would last too long.";
constexpr const char* badAuthorization = "Bad authorization.";
constexpr const char* badSolanaTransfer = "This Solana transfer isn't valid.";
constexpr const char* badTransfer = "Bad transfer.";
constexpr const char* notTheTransfer = "This transfer isn't the one you confirmed.";
constexpr const char* highFee = "The fee is unusually high.";
constexpr const char* badMemo = "Bad memo.";
constexpr const char* changeElsewhere = "Change must come back to this wallet.";

using Answer = std::optional<std::string>;
using Purpose = ChainSign::Purpose;

// Canonically equivalent texts are the same text. Ill-formed UTF-8 equals only itself: reading
// it would turn different bad bytes into the same replacement character.
bool sameText(std::string_view a, std::string_view b)
{
    return a == b || (Unicode::isValidUTF8(a) && Unicode::isValidUTF8(b) && Unicode::canonicallyEqual(a, b));
}

std::string lowered(std::string_view text)
{
    return Unicode::lowercased(text);
}

bool isSwapRouter(std::string_view address)
{
    const auto& routers = swapRouters();
    return std::any_of(routers.begin(), routers.end(), [&](const std::string& router) { return sameText(address, router); });
}

// Exactly an address, nothing around it: AddressCheck forgives the blanks a person pastes, but
// the authorization is signed over the text as given, where they would read as no address.
bool isEVMAddress(std::string_view text)
{
    return text.size() == evmAddressLength && AddressCheck::isEVM(text);
}

// Any 32-byte account, on the curve or not (a program-derived account is off it).
bool isSolanaKey(std::string_view text)
{
    const auto bytes = Base58::decode(text, solanaKeyBytes);
    return bytes && bytes->size() == solanaKeyBytes;
}

// The relay writes the sponsored fee as digits, which the transaction builder also takes after
// a plus sign.
std::string_view withoutPlus(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    return text;
}

template <typename Coin>
std::optional<std::uint64_t> totalValue(const std::vector<Coin>& coins)
{
    std::uint64_t total = 0;
    for (const auto& coin : coins) {
        if (coin.value > std::numeric_limits<std::uint64_t>::max() - total)
            return std::nullopt;
        total += coin.value;
    }
    return total;
}

// Inputs less outputs; none when a sum passes 64 bits or the outputs spend more than the inputs.
std::optional<std::uint64_t> bitcoinFee(const std::vector<BitcoinTx::Input>& inputs,
                                        const std::vector<BitcoinTx::Output>& outputs)
{
    const auto in = totalValue(inputs);
    const auto out = totalValue(outputs);
    if (!in || !out || *in < *out)
        return std::nullopt;
    return *in - *out;
}

bool paysAsConfirmed(const ChainSign& sign, const EVMTx& tx, const UInt256& value, const EVMCall& call,
                     const UInt256& amount)
{
    if (!sign.token)
        return sameText(tx.to, lowered(sign.to)) && std::holds_alternative<EVMCall::Native>(call.call) &&
               value == amount;
    const auto* transfer = std::get_if<EVMCall::Transfer>(&call.call);
    return sameText(tx.to, lowered(*sign.token)) && value.isZero() && transfer &&
           sameText(transfer->to, lowered(sign.to)) && transfer->amount == amount;
}

bool approvesExactly(const ChainSign& sign, const EVMTx& tx, const UInt256& value, const EVMCall& call,
                     const UInt256& amount)
{
    const auto* approval = std::get_if<EVMCall::Approve>(&call.call);
    const std::string spender = lowered(sign.to);
    return sign.token && sameText(tx.to, lowered(*sign.token)) && value.isZero() && isSwapRouter(spender) &&
           approval && sameText(approval->spender, spender) && approval->amount == amount;
}

Answer checkSwap(const ChainSign& sign, const EVMTx& tx, const UInt256& value, const EVMCall& call,
                 const UInt256& amount)
{
    if (!isSwapRouter(tx.to) || !sameText(tx.to, lowered(sign.to)))
        return onlyThroughRouter;
    // A token swap moves the token through its own approval; only a coin swap carries value.
    if (value != (sign.token ? UInt256::zero : amount))
        return otherSwapAmount;
    if (std::holds_alternative<EVMCall::Transfer>(call.call) || std::holds_alternative<EVMCall::Approve>(call.call))
        return notASwap;
    return std::nullopt;
}

Answer checkEVMTx(const ChainSign& sign, const UInt256& amount)
{
    const auto chainId = evmChainIds().find(sign.chain);
    if (chainId == evmChainIds().end() || !sign.evm)
        return unknownNetwork;
    const EVMTx& tx = *sign.evm;
    if (tx.chainId != chainId->second)
        return otherNetwork;
    const auto maxCost = tx.maxCost();
    const auto value = UInt256::fromDecimal(tx.value);
    if (!maxCost || !value)
        return badTransaction;
    const auto fee = maxCost->subtracting(*value);
    if (!fee || *fee > maxEVMFee)
        return highNetworkFee;

    const EVMCall call = EVMCall::decode(tx.data);
    switch (sign.purpose) {
    case Purpose::send:
        return paysAsConfirmed(sign, tx, *value, call, amount) ? Answer() : notTheTransaction;
    case Purpose::approve:
        return approvesExactly(sign, tx, *value, call, amount) ? Answer() : onlyExactApproval;
    case Purpose::swap:
        return checkSwap(sign, tx, *value, call, amount);
    }
    return badTransaction;
}

Answer checkUSDCAuth(const ChainSign& sign, std::uint64_t now)
{
    const auto& domains = USDCAuthorization::domains();
    const auto domain = domains.find(sign.chain);
    if (sign.purpose != Purpose::send || domain == domains.end() || !sign.auth)
        return unsupportedNetwork;
    if (!sign.token || !sameText(lowered(*sign.token), domain->second.verifyingContract))
        return onlyUSDC;
    const ChainSign::USDCAuth& auth = *sign.auth;
    if (!isEVMAddress(sign.to) || !isEVMAddress(auth.relayer) || !UInt256::fromDecimal(auth.fee))
        return badRecipient;
    // As a difference, so that no `now` near the top of the range overflows.
    if (auth.validBefore <= now || auth.validBefore - now > maxAuthorizationLife)
        return lastsTooLong;
    // The two nonces are compared as bytes: "0xAB…" and "ab…" are the same nonce, and the
    // second authorization would be spent by the first.
    const auto nonceA = Bytes::fromHex(auth.nonceA);
    const auto nonceB = Bytes::fromHex(auth.nonceB);
    if (!nonceA || !nonceB || nonceA->size() != nonceBytes || nonceB->size() != nonceBytes || *nonceA == *nonceB)
        return badAuthorization;
    return std::nullopt;
}

Answer checkSolNative(const ChainSign& sign)
{
    if (sign.chain != "sol" || sign.token || sign.purpose != Purpose::send)
        return badSolanaTransfer;
    if (!isSolanaKey(sign.to))
        return badSolanaTransfer;
    if (!sign.blockhash || !isSolanaKey(*sign.blockhash))
        return badSolanaTransfer;
    if (!ASCII::decimalUInt64(sign.units))
        return badSolanaTransfer;
    return std::nullopt;
}

Answer checkSolSPL(const ChainSign& sign, const Own& own)
{
    if (sign.chain != "sol" || sign.purpose != Purpose::send || !sign.spl)
        return badTransfer;
    const SolanaTx::SPLSend& spl = *sign.spl;
    if (!sameText(spl.from, own.sol) || !sameText(spl.to, sign.to) || !sign.token || !sameText(*sign.token, spl.mint) ||
        !sameText(spl.amount, sign.units) || !SolanaTx::knownMints().contains(spl.mint))
        return notTheTransfer;
    // The sponsor pays the network fee, the rent of new accounts and a priority fee that nothing
    // here bounds; the wallet itself must never be the sponsor.
    if (sameText(spl.sponsor, own.sol))
        return notTheTransfer;
    const auto fee = ASCII::decimalUInt64(withoutPlus(spl.fee));
    if (!fee || *fee > maxSponsoredFee)
        return highFee;
    if (spl.memo && Unicode::characterCount(*spl.memo) > maxMemoCharacters)
        return badMemo;
    return std::nullopt;
}

Answer checkTron(const ChainSign& sign, const Own& own)
{
    if (sign.chain != "tron" || sign.purpose != Purpose::send || !sign.tronID || !sign.tronRaw)
        return badTransfer;
    // Any other token reaches the transaction check without a kind, which refuses it there.
    std::string_view tokenKind = "trx";
    if (sign.token)
        tokenKind = sameText(*sign.token, TronTx::usdtContract) ? "usdt" : "";
    return TronTx::check(*sign.tronID, *sign.tronRaw, own.tron, sign.to, tokenKind, sign.units);
}

Answer checkBitcoin(const ChainSign& sign, const Own& own)
{
    if (sign.chain != "btc" || sign.purpose != Purpose::send || !sign.btcInputs || !sign.btcOutputs ||
        sign.btcInputs->empty() || sign.btcOutputs->empty() || sign.btcOutputs->size() > 2)
        return badTransfer;
    const auto& outputs = *sign.btcOutputs;
    if (!sameText(outputs[0].address, sign.to) || std::to_string(outputs[0].value) != sign.units)
        return notTheTransfer;
    if (outputs.size() == 2 && !sameText(outputs[1].address, own.btc))
        return changeElsewhere;
    // Sums past 64 bits cannot be spent, so they count as no fee we could accept.
    const auto fee = bitcoinFee(*sign.btcInputs, outputs);
    if (!fee || *fee > maxBitcoinFee)
        return highNetworkFee;
    return std::nullopt;
}

// The fee part of a payment's description, empty when the kind carries no fee of its own.
std::string feePart(const ChainSign& sign)
{
    using Kind = ChainSign::Kind;
    switch (sign.kind) {
    case Kind::btc: {
        if (!sign.btcInputs || !sign.btcOutputs)
            return {};
        // A record that spends more than it has, or past 64 bits, is refused and gets no fee.
        const auto fee = bitcoinFee(*sign.btcInputs, *sign.btcOutputs);
        return fee ? " (fee " + formatUnits(std::to_string(*fee), bitcoinDecimals) + " BTC)" : std::string();
    }
    case Kind::solSPL: {
        if (!sign.spl)
            return {};
        // Read as the check and the transaction builder read it, so that a fee they charge is shown.
        const auto feeText = withoutPlus(sign.spl->fee);
        const auto fee = UInt256::fromDecimal(feeText);
        if (!fee || fee->isZero())
            return {};
        return " (fee " + formatUnits(feeText, sign.decimals) + " " + sign.symbol + ")";
    }
    case Kind::usdcAuth: {
        if (!sign.auth)
            return {};
        const auto fee = UInt256::fromDecimal(sign.auth->fee);
        if (!fee || fee->isZero())
            return {};
        return " (fee " + formatUnits(sign.auth->fee, usdcDecimals) + " USDC)";
    }
    case Kind::evmTx:
    case Kind::solNative:
    case Kind::tron:
        return {};
    }
    return {};
}

} // namespace

Own::Own(std::string evm, std::string tron, std::string sol, std::string btc)
    : evm(lowered(evm)), tron(std::move(tron)), sol(std::move(sol)), btc(std::move(btc))
{
}

const std::map<std::string, std::uint64_t, std::less<>>& evmChainIds()
{
    static const std::map<std::string, std::uint64_t, std::less<>> ids{
        {"eth", 1}, {"base", 8453}, {"arb", 42161}, {"bsc", 56},
    };
    return ids;
}

const std::map<std::string, std::string, std::less<>>& chainNames()
{
    static const std::map<std::string, std::string, std::less<>> names{
        {"eth", "Ethereum"}, {"base", "Base"},   {"arb", "Arbitrum"}, {"bsc", "BNB Chain"},
        {"sol", "Solana"},   {"tron", "Tron"}, {"btc", "Bitcoin"},
    };
    return names;
}

const std::set<std::string, std::less<>>& swapRouters()
{
    // The aggregator's router contract that every route of the swap engine calls.
    static const std::set<std::string, std::less<>> routers{"0x1231deb6f5749ef6ce6943a275a1d3e7486f4eae"};
    return routers;
}

std::optional<std::string> check(const ChainSign& sign, const Own& own, std::uint64_t now)
{
    const auto amount = UInt256::fromDecimal(sign.units);
    if (!amount || amount->isZero())
        return badAmount;
    using Kind = ChainSign::Kind;
    switch (sign.kind) {
    case Kind::evmTx: return checkEVMTx(sign, *amount);
    case Kind::usdcAuth: return checkUSDCAuth(sign, now);
    case Kind::solNative: return checkSolNative(sign);
    case Kind::solSPL: return checkSolSPL(sign, own);
    case Kind::tron: return checkTron(sign, own);
    case Kind::btc: return checkBitcoin(sign, own);
    }
    return badTransfer;
}

std::string summary(const ChainSign& sign)
{
    const auto name = chainNames().find(sign.chain);
    const std::string network = name != chainNames().end() ? name->second : sign.chain;
    const std::string amount = formatUnits(sign.units, sign.decimals) + " " + sign.symbol;
    switch (sign.purpose) {
    case Purpose::approve:
        return "let the swap router use " + amount + " on " + network;
    case Purpose::swap:
        return "swap " + amount + " on " + network + (sign.receiveText ? " for " + *sign.receiveText : std::string());
    case Purpose::send:
        break;
    }
    return "send " + amount + " to " + shortForm(sign.to) + " on " + network + feePart(sign);
}

std::string formatUnits(std::string_view units, std::int64_t decimals)
{
    auto value = UInt256::fromDecimal(units);
    if (!value || decimals < 0 || decimals > maxDecimals)
        return std::string(units);
    std::string digits = value->description();
    if (decimals == 0)
        return digits;
    auto places = static_cast<std::size_t>(decimals);
    if (places >= digits.size())
        digits.insert(0, places - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::string shortForm(std::string_view address)
{
    return Unicode::abbreviated(address, 15);
}

} // namespace tarvel::ChainPolicy
