/*
 * Codes the Signer's request, status and reply records to and from JSON. Each record pairs toJSON
 * with fromJSON over the same key names, writing optional fields through putOptional helpers and
 * reading them back as optional values. Request and reply keep their secret fields apart:
 * plainJSON holds everything else, toJSON adds the secrets to that one object, and wireText hands
 * plain part and secrets separately to SecretJSON so the text comes out as a SecureString.
 * fromWireText reverses this, decoding the plain part through fromJSON and then taking each secret
 * out of SecretJSON's result.
 */
#include "TarvelKit/Signing/SignerRecords.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Encoding/SecretJSON.hpp"

#include <utility>

namespace tarvel {

using nlohmann::json;
using namespace JSONCoding;

SignIntent::SignIntent(std::string kind, std::optional<std::string> to, std::optional<std::string> amount,
                       std::optional<std::string> memo)
    : kind(std::move(kind)), to(std::move(to)), amount(std::move(amount)), memo(std::move(memo))
{
}

// kind is always written; to, amount and memo go through putOptional.
json SignIntent::toJSON() const
{
    json object = {{"kind", kind}};
    putOptional(object, "to", to);
    putOptional(object, "amount", amount);
    putOptional(object, "memo", memo);
    return object;
}

SignIntent SignIntent::fromJSON(const json& object)
{
    // kind is required, so a record without it throws from requiredString; the other three are
    // read as optional strings.
    return SignIntent(requiredString(object, "kind"), optionalString(object, "to"), optionalString(object, "amount"),
                      optionalString(object, "memo"));
}

SignerRequest::SignerRequest(std::int64_t v, std::string kind, std::optional<std::vector<SecureString>> words,
                             std::optional<std::string> reason, std::optional<std::string> message,
                             std::optional<SignIntent> intent, std::optional<std::int64_t> minutes,
                             std::optional<ChainSign> chainTx, std::optional<SecureString> password,
                             std::optional<SecureString> prf, std::optional<std::string> credential)
    : v(v), kind(std::move(kind)), words(std::move(words)), reason(std::move(reason)), message(std::move(message)),
      intent(std::move(intent)), minutes(minutes), chainTx(std::move(chainTx)), password(std::move(password)),
      prf(std::move(prf)), credential(std::move(credential))
{
}

// words, password and prf are left out here; they are the secret fields that toJSON and wireText
// add in their own ways.
json SignerRequest::plainJSON() const
{
    json object = {{"v", v}, {"kind", kind}};
    putOptional(object, "reason", reason);
    putOptional(object, "message", message);
    putOptionalRecord(object, "intent", intent);
    putOptional(object, "minutes", minutes);
    putOptionalRecord(object, "chainTx", chainTx);
    putOptional(object, "credential", credential);
    return object;
}

// The whole record in one ordinary json object, secrets included beside the plain fields.
json SignerRequest::toJSON() const
{
    json object = plainJSON();
    putOptionalSecrets(object, "words", words);
    putOptionalSecret(object, "password", password);
    putOptionalSecret(object, "prf", prf);
    return object;
}

SecureString SignerRequest::wireText() const
{
    // These names and kinds must match what fromWireText reads: words as a list, password and prf
    // as text.
    return SecretJSON::write(plainJSON(), {{"words", words}, {"password", password}, {"prf", prf}});
}

SignerRequest SignerRequest::fromWireText(std::string_view text)
{
    auto object = SecretJSON::read(
        text, {{"words", SecretJSON::Shape::list}, {"password", SecretJSON::Shape::text}, {"prf", SecretJSON::Shape::text}});
    // fromJSON checks the required v and kind first; the secret fields are then filled from
    // SecretJSON's result.
    SignerRequest request = fromJSON(object.plain);
    request.words = object.takeList("words");
    request.password = object.takeText("password");
    request.prf = object.takeText("prf");
    return request;
}

SignerRequest SignerRequest::fromJSON(const json& object)
{
    // The arguments follow the constructor's order; only v and kind are required, and intent and
    // chainTx decode through their own records' fromJSON.
    return SignerRequest(requiredInt64(object, "v"), requiredString(object, "kind"), optionalSecrets(object, "words"),
                         optionalString(object, "reason"), optionalString(object, "message"),
                         optionalRecord<SignIntent>(object, "intent"), optionalInt64(object, "minutes"),
                         optionalRecord<ChainSign>(object, "chainTx"), optionalSecret(object, "password"),
                         optionalSecret(object, "prf"), optionalString(object, "credential"));
}

SignerStatus::SignerStatus(bool locked, std::optional<std::string> kind, std::optional<std::string> evm,
                           std::optional<std::string> tron, std::optional<std::string> solana,
                           std::optional<std::string> bitcoin, std::optional<std::int64_t> autoLockMinutes,
                           std::optional<std::string> credential)
    : locked(locked), kind(std::move(kind)), evm(std::move(evm)), tron(std::move(tron)), solana(std::move(solana)),
      bitcoin(std::move(bitcoin)), autoLockMinutes(autoLockMinutes), credential(std::move(credential))
{
}

json SignerStatus::toJSON() const
{
    // locked is always written; every other status field is optional.
    json object = {{"locked", locked}};
    putOptional(object, "kind", kind);
    putOptional(object, "evm", evm);
    putOptional(object, "tron", tron);
    putOptional(object, "solana", solana);
    putOptional(object, "bitcoin", bitcoin);
    putOptional(object, "autoLockMinutes", autoLockMinutes);
    putOptional(object, "credential", credential);
    return object;
}

SignerStatus SignerStatus::fromJSON(const json& object)
{
    return SignerStatus(requiredBool(object, "locked"), optionalString(object, "kind"), optionalString(object, "evm"),
                        optionalString(object, "tron"), optionalString(object, "solana"),
                        optionalString(object, "bitcoin"), optionalInt64(object, "autoLockMinutes"),
                        optionalString(object, "credential"));
}

SignerReply::SignerReply(std::int64_t v, bool ok, std::optional<std::string> error,
                         std::optional<SignerStatus> status, std::optional<std::vector<SecureString>> words,
                         std::optional<std::string> signature)
    : v(v), ok(ok), error(std::move(error)), status(std::move(status)), words(std::move(words)),
      signature(std::move(signature))
{
}

json SignerReply::plainJSON() const
{
    // signedTx and signatures are not constructor parameters; they are set afterwards, and
    // signedTx is stored under the key "signed".
    json object = {{"v", v}, {"ok", ok}};
    putOptional(object, "error", error);
    putOptionalRecord(object, "status", status);
    putOptional(object, "signature", signature);
    putOptional(object, "signed", signedTx);
    putOptional(object, "signatures", signatures);
    return object;
}

json SignerReply::toJSON() const
{
    json object = plainJSON();
    putOptionalSecrets(object, "words", words);
    return object;
}

SecureString SignerReply::wireText() const
{
    // words is the reply's only secret field, read back at 903 with the list shape.
    return SecretJSON::write(plainJSON(), {{"words", words}});
}

SignerReply SignerReply::fromWireText(std::string_view text)
{
    auto object = SecretJSON::read(text, {{"words", SecretJSON::Shape::list}});
    SignerReply reply = fromJSON(object.plain);
    reply.words = object.takeList("words");
    return reply;
}

SignerReply SignerReply::fromJSON(const json& object)
{
    // The constructor covers every field but signedTx and signatures, which are read after it
    // under the same keys plainJSON writes.
    SignerReply reply(requiredInt64(object, "v"), requiredBool(object, "ok"), optionalString(object, "error"),
                      optionalRecord<SignerStatus>(object, "status"), optionalSecrets(object, "words"),
                      optionalString(object, "signature"));
    reply.signedTx = optionalString(object, "signed");
    reply.signatures = optionalStrings(object, "signatures");
    return reply;
}

} // namespace tarvel
