#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"

#include <chrono>
#include <thread>

namespace tarvel {
namespace {

// The public node limits requests per second; a short pause usually gets the next one through.
constexpr int tronAttempts = 3;
constexpr std::chrono::milliseconds tronRetryWait{1200};
constexpr std::int64_t tooManyRequests = 429;

bool isRateLimit(const HTTP::Problem& problem)
{
    return problem.kind() == HTTP::Problem::Case::status && problem.code() == tooManyRequests;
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
        std::this_thread::sleep_for(tronRetryWait);
    }
}

} // namespace tarvel
