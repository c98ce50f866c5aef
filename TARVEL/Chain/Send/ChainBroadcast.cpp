#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TARVEL/Chain/Reads/SolanaRPC.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <chrono>
#include <stdexcept>

namespace tarvel {
namespace {

// The longest text taken from a relay's or a node's reply.
constexpr std::size_t maxReplyText = 400;
// How much of the Bitcoin explorer's refusal the user sees.
constexpr std::size_t maxBitcoinRefusal = 120;
// A raw Bitcoin transaction can be large, and the explorer checks it before it answers.
constexpr std::chrono::seconds bitcoinBroadcastTimeout{60};

[[noreturn]] void refuseUnsigned()
{
    throw ChainSend::Problem::msg("Nothing was signed.");
}

// What the broadcast cannot go without: a gap here means the Signer's reply or the quote is not
// the one this kind needs, and nothing is sent.
template <typename Value>
const Value& need(const std::optional<Value>& value)
{
    if (!value)
        refuseUnsigned();
    return *value;
}

// The Signer's signatures, never empty: an empty list would only make the receiver refuse a
// transfer that carries no signature.
const std::vector<std::string>& signaturesOf(const SignerReply& reply)
{
    const auto& signatures = need(reply.signatures);
    if (signatures.empty())
        refuseUnsigned();
    return signatures;
}

SentTx sentOn(ChainID chain, std::string hash)
{
    std::optional<std::string> url = ChainSend::txURL(chain, hash);
    return {std::move(hash), std::move(url), chain};
}

std::string stringOf(const JSONValue* value)
{
    return value && value->string() ? *value->string() : "";
}

JSONValue asJSONValue(const nlohmann::json& json)
{
    std::optional<JSONValue> value = JSONValue::parse(json.dump());
    if (!value)
        throw std::invalid_argument("The transfer couldn't be encoded.");
    return std::move(*value);
}

SentTx sendEVM(const ChainSign& sign, const SignerReply& reply)
{
    const ChainID chain = ChainSend::chainByKey(sign.chain);
    const std::string& signedTx = need(reply.signedTx);
    const std::string url = ChainSend::evmRPCURL(chain);
    const std::optional<JSONValue> result = HTTP::rpc(url, "eth_sendRawTransaction", {JSONValue(signedTx)});
    return sentOn(chain, stringOf(result ? &*result : nullptr));
}

SentTx sendUSDCAuth(const Prepared& prepared, const SignerReply& reply)
{
    const auto& signatures = signaturesOf(reply);
    JSONValue body(JSONValue::Object{
        // The relay's own quote, exactly as it came: the relay checks the signatures against it.
        {"params", need(prepared.tronTx)},
        {"token", need(prepared.relayToken)},
        {"sigs", JSONValue::Array(signatures.begin(), signatures.end())},
    });
    const JSONValue answer = ChainSend::relay("evm/send", body);
    return sentOn(ChainSend::chainByKey(prepared.sign.chain), jsonString(answer, "hash", maxReplyText).value_or(""));
}

SentTx sendSolanaNative(const SignerReply& reply)
{
    const std::string& signedTx = need(reply.signedTx);
    const JSONValue::Array params{
        signedTx,
        JSONValue(JSONValue::Object{{"encoding", "base64"}, {"preflightCommitment", "confirmed"}, {"maxRetries", 5}}),
    };
    const JSONValue result = SolanaRPC::call("sendTransaction", params);
    return sentOn(ChainID::sol, stringOf(&result));
}

SentTx sendSolanaSPL(const Prepared& prepared, const SignerReply& reply)
{
    const std::string& signature = signaturesOf(reply).front();
    const std::string& token = need(prepared.relayToken);
    const SolanaTx::SPLSend& spl = need(prepared.sign.spl);
    JSONValue body(JSONValue::Object{
        {"params", asJSONValue(spl.toJSON())},
        {"token", token},
        {"sig", signature},
    });
    const JSONValue answer = ChainSend::relay("solana/send", body);
    return sentOn(ChainID::sol, jsonString(answer, "signature", maxReplyText).value_or(""));
}

// The node's reason for a refusal: its "message", which it often sends as hex of the text.
std::string tronRefusal(const JSONValue& answer)
{
    std::optional<std::string> reason = jsonString(answer, "message", maxReplyText);
    if (!reason)
        reason = jsonString(answer, "code", maxReplyText);
    std::string message = reason.value_or("rejected");
    if (const auto bytes = Bytes::fromHex(message)) {
        std::string text(bytes->begin(), bytes->end());
        if (Unicode::isValidUTF8(text))
            message = std::move(text);
    }
    return message;
}

SentTx sendTron(const Prepared& prepared, const SignerReply& reply)
{
    const JSONValue& built = need(prepared.tronTx);
    if (!built.isObject())
        refuseUnsigned();
    const std::string& signature = signaturesOf(reply).front();
    // The node's transaction goes back exactly as it built it, with the signature added.
    JSONValue::Object transaction = *built.object();
    transaction.insert_or_assign("signature", JSONValue(JSONValue::Array{signature}));

    const JSONValue answer = ChainSend::tronRequest(Endpoints::settings().tronGridBase,
                                                    "/wallet/broadcasttransaction", JSONValue(std::move(transaction)));
    const JSONValue* result = answer.find("result");
    if (result && result->boolean() == true)
        return sentOn(ChainID::tron, prepared.sign.tronID.value_or(""));
    throw ChainSend::Problem::msg("Tron refused it: " + tronRefusal(answer));
}

SentTx sendBitcoin(const SignerReply& reply)
{
    const std::string& signedTx = need(reply.signedTx);
    // The explorer takes the raw hex as plain text and answers with the transaction id as text.
    const HTTP::Request request{
        .url = Endpoints::settings().bitcoinExplorerBase + "/api/tx",
        .headers = {},
        .body = signedTx,
        .timeout = bitcoinBroadcastTimeout,
    };
    const HTTP::Response response = HTTP::session().send(request);
    const std::string text = Unicode::isValidUTF8(response.body)
                                 ? std::string(Unicode::trimmed(response.body, Unicode::isWhiteSpace))
                                 : std::string();
    if (response.status != 200)
        throw ChainSend::Problem::msg("Bitcoin refused it: " + Unicode::prefix(text, maxBitcoinRefusal));
    return sentOn(ChainID::btc, text);
}

} // namespace

SentTx ChainSend::send(const Prepared& prepared, SignerClient& signer)
{
    if (prepared.expires && *prepared.expires < Prepared::Clock::now())
        throw Problem::msg("The quote ran out. Review it again.");

    const SignerReply reply = signer.signChain(prepared.sign);
    switch (prepared.sign.kind) {
    case ChainSign::Kind::evmTx: return sendEVM(prepared.sign, reply);
    case ChainSign::Kind::usdcAuth: return sendUSDCAuth(prepared, reply);
    case ChainSign::Kind::solNative: return sendSolanaNative(reply);
    case ChainSign::Kind::solSPL: return sendSolanaSPL(prepared, reply);
    case ChainSign::Kind::tron: return sendTron(prepared, reply);
    case ChainSign::Kind::btc: return sendBitcoin(reply);
    }
    refuseUnsigned();
}

ChainID ChainSend::chainByKey(std::string_view key)
{
    const std::optional<ChainID> chain = Chains::fromRaw(key);
    return chain && *chain != ChainID::tarvel ? *chain : ChainID::eth;
}

} // namespace tarvel
