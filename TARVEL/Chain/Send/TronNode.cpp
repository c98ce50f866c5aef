/*
 * Sends JSON requests to a Tron node at a given base address, retrying only when the node answers
 * with HTTP 429. Each request gets at most three attempts with a 1200 ms pause between them, and a
 * stop request ends both the pause and the request. Tests can swap in their own pause by holding a
 * TronPauseOverride for its lifetime. The chain-parameter, account-resource and account reads all
 * go through tronRequest, and tronParameter picks one value out of the parameter list.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Net/StoppableWait.hpp"

#include <atomic>

namespace tarvel {
namespace {

// The public node limits requests per second; a short pause usually gets the next one through.
constexpr int tronAttempts = 3;
constexpr std::chrono::milliseconds tronRetryWait{1200};
constexpr std::int64_t tooManyRequests = 429;

// The pause a test put in, or none for a real wait.
std::atomic<const ChainSend::TronPause*> pauseOverride{nullptr};

// Waits before the next attempt; a stop requested meanwhile ends the wait and the request.
void pauseBeforeRetry(const std::stop_token& stop)
{
    // A pause installed by a test replaces the real wait, but it is handed the same duration and
    // stop token.
    if (const ChainSend::TronPause* pause = pauseOverride.load())
        (*pause)(tronRetryWait, stop);
    else
        waitUnlessStopped(tronRetryWait, stop);
    // This check follows either kind of pause, so a stop during an overridden pause still ends the
    // request as "Cancelled.".
    if (stop.stop_requested())
        throw ChainSend::Problem::msg("Cancelled.");
}

bool isRateLimit(const HTTP::Problem& problem)
{
    // Only a status of exactly 429 is retried; any other status or transport failure is rethrown
    // at once.
    return problem.kind() == HTTP::Problem::Case::status && problem.code() == tooManyRequests;
}

JSONValue addressBody(std::string_view address)
{
    return JSONValue(JSONValue::Object{{"address", address}, {"visible", true}});
}

} // namespace

JSONValue ChainSend::tronRequest(std::string_view base, std::string_view path, const JSONValue& body,
                                 std::stop_token stop)
{
    const std::string url = std::string(base) + std::string(path);
    // When every attempt is rate-limited (429, 429, 429), there are two pauses and the third 429
    // is rethrown.
    for (int attempt = 1;; ++attempt) {
        try {
            JSONValue reply = HTTP::json(url, body, {}, stop);
            // This Problem is not an HTTP::Problem, so a non-object reply is never retried.
            if (!reply.isObject())
                throw Problem::msg("The Tron node is busy. Try again in a moment.");
            return reply;
        } catch (const HTTP::Problem& problem) {
            if (!isRateLimit(problem) || attempt == tronAttempts)
                throw;
        }
        pauseBeforeRetry(stop);
    }
}

ChainSend::TronPauseOverride::TronPauseOverride(TronPause pause)
    : pause_(std::move(pause)), previous_(pauseOverride.exchange(&pause_))
{
}

ChainSend::TronPauseOverride::~TronPauseOverride()
{
    // The previous override comes back when this one ends, so nested overrides must end in reverse
    // order.
    pauseOverride.store(previous_);
}

JSONValue ChainSend::tronChainParameters(std::string_view base, std::stop_token stop)
{
    return tronRequest(base, "/wallet/getchainparameters", JSONValue(JSONValue::Object{}), std::move(stop));
}

JSONValue ChainSend::tronAccountResource(std::string_view base, std::string_view address, std::stop_token stop)
{
    return tronRequest(base, "/wallet/getaccountresource", addressBody(address), std::move(stop));
}

JSONValue ChainSend::tronAccount(std::string_view base, std::string_view address, std::stop_token stop)
{
    return tronRequest(base, "/wallet/getaccount", addressBody(address), std::move(stop));
}

std::int64_t ChainSend::tronParameter(std::string_view key, std::int64_t fallback, const JSONValue::Array& entries)
{
    for (const JSONValue& entry : entries) {
        const JSONValue* name = entry.find("key");
        const std::string* text = name ? name->string() : nullptr;
        // Only the first entry with a matching key counts; if its value is missing or not an
        // integer, the fallback is returned.
        if (text && *text == key)
            return jsonInt(entry, "value").value_or(fallback);
    }
    return fallback;
}

} // namespace tarvel
