#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"

#include <atomic>
#include <thread>

namespace tarvel {
namespace {

// The public node limits requests per second; a short pause usually gets the next one through.
constexpr int tronAttempts = 3;
constexpr std::chrono::milliseconds tronRetryWait{1200};
constexpr std::int64_t tooManyRequests = 429;

// The pause a test put in, or none for a real sleep.
std::atomic<const ChainSend::TronPause*> pauseOverride{nullptr};

void pauseBeforeRetry()
{
    if (const ChainSend::TronPause* pause = pauseOverride.load())
        (*pause)(tronRetryWait);
    else
        std::this_thread::sleep_for(tronRetryWait);
}

bool isRateLimit(const HTTP::Problem& problem)
{
    return problem.kind() == HTTP::Problem::Case::status && problem.code() == tooManyRequests;
}

JSONValue addressBody(std::string_view address)
{
    return JSONValue(JSONValue::Object{{"address", address}, {"visible", true}});
}

} // namespace

JSONValue ChainSend::tronRequest(std::string_view base, std::string_view path, const JSONValue& body)
{
    const std::string url = std::string(base) + std::string(path);
    for (int attempt = 1;; ++attempt) {
        try {
            JSONValue reply = HTTP::json(url, body);
            if (!reply.isObject())
                throw Problem::msg("The Tron node is busy. Try again in a moment.");
            return reply;
        } catch (const HTTP::Problem& problem) {
            if (!isRateLimit(problem) || attempt == tronAttempts)
                throw;
        }
        pauseBeforeRetry();
    }
}

ChainSend::TronPauseOverride::TronPauseOverride(TronPause pause)
    : pause_(std::move(pause)), previous_(pauseOverride.exchange(&pause_))
{
}

ChainSend::TronPauseOverride::~TronPauseOverride()
{
    pauseOverride.store(previous_);
}

JSONValue ChainSend::tronChainParameters(std::string_view base)
{
    return tronRequest(base, "/wallet/getchainparameters", JSONValue(JSONValue::Object{}));
}

JSONValue ChainSend::tronAccountResource(std::string_view base, std::string_view address)
{
    return tronRequest(base, "/wallet/getaccountresource", addressBody(address));
}

JSONValue ChainSend::tronAccount(std::string_view base, std::string_view address)
{
    return tronRequest(base, "/wallet/getaccount", addressBody(address));
}

std::int64_t ChainSend::tronParameter(std::string_view key, std::int64_t fallback, const JSONValue::Array& entries)
{
    for (const JSONValue& entry : entries) {
        const JSONValue* name = entry.find("key");
        const std::string* text = name ? name->string() : nullptr;
        if (text && *text == key)
            return jsonInt(entry, "value").value_or(fallback);
    }
    return fallback;
}

} // namespace tarvel
