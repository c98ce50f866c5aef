#include "TARVEL/Chain/Bridge/Bridge.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Signing/ChainSign.hpp"

#include <algorithm>
#include <array>

namespace tarvel {
namespace {

// The longest text taken from the bridge's replies.
constexpr std::size_t maxText = 400;
// "0x" and 32 bytes of hex.
constexpr std::size_t maxNonceText = 66;
constexpr std::size_t nonceSize = 32;
// Amounts on the bridge's Solana side are counted in millionths.
constexpr std::int64_t solanaUnitsDecimals = 6;

const char* const quotePath = "/bridge/deposit/quote";
const char* const sendPath = "/bridge/deposit/send";

ChainSend::Problem problem(std::string sentence)
{
    return ChainSend::Problem::msg(std::move(sentence));
}

ChainSend::Problem quoteMismatch()
{
    return problem("The bridge's quote doesn't match this move.");
}

// One deposit run once the coin, its vault and the amount are known.
struct Move {
    const Asset& asset;
    const Bridge::Route& route;
    const Bridge::Vault& vault;
    // As the user typed it: the bridge quotes from this text.
    std::string amount;
    // At the asset's decimals, and at the Solana side's 6.
    std::string units;
    std::string units6;
    const WalletAddressBook& addresses;
    const TarvelNetwork& network;
    SignerClient& signer;
};

// The first signature of the Signer's reply; a reply without one leaves nothing to send.
std::string firstSignature(const SignerReply& reply)
{
    if (!reply.signatures || reply.signatures->empty())
        throw problem("Nothing was signed.");
    return reply.signatures->front();
}

const std::string* textMember(const JSONValue& object, std::string_view key)
{
    const JSONValue* member = object.find(key);
    return member ? member->string() : nullptr;
}

SentTx sentOn(ChainID chain, std::string hash)
{
    std::optional<std::string> url = ChainSend::txURL(chain, hash);
    return {std::move(hash), std::move(url), chain};
}

// --- Solana sponsored deposit ------------------------------------------------------------------

// The quote's transfer read as the Signer will read it; anything that is not one is a mismatch.
SolanaTx::SPLSend quotedTransfer(const JSONValue& params)
{
    try {
        return SolanaTx::SPLSend::fromJSON(nlohmann::json::parse(params.dump()));
    } catch (const DecodingError&) {
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    }
    throw quoteMismatch();
}

// The bridge sponsors the network fee, so the wallet's transfer itself must carry none.
bool isThisMove(const SolanaTx::SPLSend& spl, const Move& move)
{
    return spl.from == move.addresses.solana && spl.to == move.vault.vault && move.asset.contract &&
           spl.mint == *move.asset.contract && spl.amount == move.units6 &&
           spl.memo == "tarvel:" + move.addresses.evm && spl.fee == "0" && !spl.createFee;
}

JSONValue asJSONValue(const nlohmann::json& json)
{
    std::optional<JSONValue> value = JSONValue::parse(json.dump());
    if (!value)
        throw quoteMismatch();
    return std::move(*value);
}

SentTx solanaDeposit(const Move& move)
{
    const JSONValue quote = Bridge::post(move.network, quotePath,
                                         JSONValue(JSONValue::Object{
                                             {"chain", move.route.chain},
                                             {"from", move.addresses.solana},
                                             {"to", move.addresses.evm},
                                             {"amount", move.amount},
                                             {"asset", move.route.symbol},
                                         }));
    const JSONValue* params = quote.find("params");
    const std::string* token = textMember(quote, "token");
    if (!params || !token)
        throw quoteMismatch();
    const SolanaTx::SPLSend spl = quotedTransfer(*params);
    if (!isThisMove(spl, move))
        throw quoteMismatch();

    ChainSign sign("sol", ChainSign::Kind::solSPL, ChainSign::Purpose::send, move.vault.vault, move.units6,
                   move.asset.symbol, move.asset.decimals, move.asset.contract);
    sign.spl = spl;
    // Only the transfer as checked and signed goes back, not whatever else the quote carried.
    JSONValue transfer = asJSONValue(spl.toJSON());
    const std::string signature = firstSignature(move.signer.signChain(sign));

    const JSONValue sent = Bridge::post(move.network, sendPath,
                                        JSONValue(JSONValue::Object{
                                            {"chain", move.route.chain},
                                            {"params", std::move(transfer)},
                                            {"token", *token},
                                            {"sig", signature},
                                        }));
    return sentOn(ChainID::sol, jsonString(sent, "signature", maxText).value_or(""));
}

// --- USDC authorization deposit ----------------------------------------------------------------

std::optional<std::string> lowered(const std::optional<std::string>& text)
{
    return text ? std::optional(ASCII::lowercased(*text)) : std::nullopt;
}

std::optional<std::string> loweredMember(const JSONValue& params, std::string_view key)
{
    return lowered(jsonString(params, key, maxText));
}

struct QuotedTerms {
    std::uint64_t validBefore;
    std::string nonce;
};

// The bridge relays the authorization, so what it lets the wallet sign must be exactly this
// move: this coin, from this wallet, to this vault, this amount.
QuotedTerms checkedTerms(const JSONValue& params, const Move& move)
{
    const std::optional<std::string> chain = jsonString(params, "chain", maxText);
    if (chain != move.route.chain || loweredMember(params, "token") != lowered(move.asset.contract) ||
        loweredMember(params, "from") != std::optional(ASCII::lowercased(move.addresses.evm)) ||
        loweredMember(params, "to") != std::optional(ASCII::lowercased(move.vault.vault)) ||
        jsonString(params, "amount", maxText) != move.units)
        throw quoteMismatch();
    const JSONValue* validBefore = params.find("validBefore");
    const std::string* validBeforeText = validBefore ? validBefore->numberText() : nullptr;
    const std::optional<std::uint64_t> until = validBeforeText ? ASCII::decimalUInt64(*validBeforeText) : std::nullopt;
    std::optional<std::string> nonce = jsonString(params, "nonce", maxNonceText);
    if (!until || !nonce)
        throw quoteMismatch();
    return {*until, std::move(*nonce)};
}

// The wallet's own half of the authorization's nonce: the bridge cannot choose it, so it cannot
// replay an earlier authorization.
std::string freshNonce(const Bridge::RandomSource& random)
{
    std::array<std::uint8_t, nonceSize> bytes{};
    if (!random || !random(bytes))
        throw problem("Your system couldn't make the random number a deposit needs. Try again.");
    return Bytes::prefixedHex(bytes);
}

SentTx authorizationDeposit(const Move& move, std::string_view shortChain, const Bridge::RandomSource& random)
{
    const JSONValue quote = Bridge::post(move.network, quotePath,
                                         JSONValue(JSONValue::Object{
                                             {"chain", move.route.chain},
                                             {"from", move.addresses.evm},
                                             {"amount", move.amount},
                                         }));
    const JSONValue* params = jsonObject(quote, "params");
    const std::string* token = textMember(quote, "token");
    if (!params || !token)
        throw quoteMismatch();
    QuotedTerms terms = checkedTerms(*params, move);

    ChainSign sign(std::string(shortChain), ChainSign::Kind::usdcAuth, ChainSign::Purpose::send, move.vault.vault,
                   move.units, move.asset.symbol, move.asset.decimals, move.asset.contract);
    sign.auth = ChainSign::USDCAuth(move.vault.vault, "0", terms.validBefore, std::move(terms.nonce),
                                    freshNonce(random));
    const std::string signature = firstSignature(move.signer.signChain(sign));

    // The quote goes back exactly as it came: the bridge checks the signature against it.
    const JSONValue sent = Bridge::post(move.network, sendPath,
                                        JSONValue(JSONValue::Object{
                                            {"chain", move.route.chain},
                                            {"params", *params},
                                            {"token", *token},
                                            {"sig", signature},
                                        }));
    return sentOn(move.asset.chain, jsonString(sent, "hash", maxText).value_or(""));
}

// --- Direct deposit ----------------------------------------------------------------------------

SentTx directDeposit(const Move& move)
{
    const Prepared prepared =
        ChainSend::prepareForBridge(move.asset, move.vault.vault, move.amount, move.addresses);
    return ChainSend::send(prepared, move.signer);
}

SentTx depositByNetwork(const Move& move, const Bridge::RandomSource& random)
{
    const ChainID chain = move.asset.chain;
    switch (chain) {
    case ChainID::sol:
        return solanaDeposit(move);
    case ChainID::base:
        return authorizationDeposit(move, Chains::rawValue(chain), random);
    // The Signer authorizes transfers of USDC only; every other coin here goes to the vault as an
    // ordinary transfer, its network fee paid by the wallet.
    case ChainID::eth:
    case ChainID::arb:
        return move.route.gasless ? authorizationDeposit(move, Chains::rawValue(chain), random) : directDeposit(move);
    case ChainID::bsc:
        return directDeposit(move);
    case ChainID::tron:
    case ChainID::btc:
    case ChainID::tarvel:
        break;
    }
    const std::string name(Chains::name(chain));
    throw problem("Moving from " + name + " works through its deposit address: open Receive → " + name +
                  " → Tarvel deposit address.");
}

} // namespace

SentTx Bridge::deposit(const Asset& asset, std::string_view amount, const WalletAddressBook& addresses,
                       const TarvelNetwork& network, SignerClient& signer, const RandomSource& random)
{
    const auto row = vaultTable().find(asset.id);
    if (row == vaultTable().end())
        throw problem("This coin can't move to Tarvel.");
    const Route& route = row->second;

    const Info bridge = info(network);
    const auto vault = std::find_if(bridge.vaults.begin(), bridge.vaults.end(),
                                    [&](const Vault& candidate) { return candidate.chain == route.chain; });
    if (vault == bridge.vaults.end())
        throw problem(std::string(Chains::name(asset.chain)) + " isn't open on the bridge right now.");

    const std::optional<std::string> units = ChainSend::baseUnits(amount, asset.decimals);
    if (!units)
        throw problem("Enter an amount.");
    std::string units6 = ChainSend::baseUnits(amount, solanaUnitsDecimals).value_or(*units);

    const Move move{asset, route, *vault, std::string(amount), *units, std::move(units6), addresses, network, signer};
    return depositByNetwork(move, random);
}

JSONValue Bridge::post(const TarvelNetwork& network, std::string_view path, const JSONValue& body)
{
    JSONValue reply = HTTP::json(network.api + std::string(path), body);
    if (!reply.isObject())
        throw problem("The bridge is unavailable.");
    return reply;
}

} // namespace tarvel
