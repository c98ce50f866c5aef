/*
 * Implements both sides of the challenge handshake. The service sends random bytes and later
 * checks the caller's first frame against them. callOn reads those bytes, writes them back ahead
 * of its request on the same socket, and returns the next frame, which is either a reply or a
 * refusal.
 */
#include "Platform/Ipc/IpcChallenge.hpp"

#include "TarvelKit/Crypto/SecureRandom.hpp"

#include <openssl/crypto.h>

#include <fcntl.h>

namespace tarvel::Ipc {

std::optional<Challenge> offerChallenge(int fd)
{
    Challenge challenge{};
    if (!SecureRandom::fill(challenge) || !writeFrame(fd, challenge))
        return std::nullopt;
    return challenge;
}

bool challengeMet(FrameReader& caller, const Challenge& offered)
{
    const auto read = caller.next(challengeSize);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, and the size check comes first
    // so that it reads only within the payload.
    return read.payload && read.payload->size() == challengeSize &&
           CRYPTO_memcmp(read.payload->data(), offered.data(), challengeSize) == 0;
}

void turnAway(int fd, std::string_view refusal)
{
    if (refusal.empty())
        return;
    const int flags = ::fcntl(fd, F_GETFL);
    // If the descriptor can't be made non-blocking, nothing is written, so this call never waits.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return;
    writeFrame(fd, {reinterpret_cast<const std::uint8_t*>(refusal.data()), refusal.size()});
}

FrameRead callOn(int fd, std::span<const std::uint8_t> request, std::size_t limit,
                 std::chrono::steady_clock::time_point deadline)
{
    if (request.size() > limit)
        return {std::nullopt, ReadFailure::closed};
    FrameReader service(fd, FrameRules{limit, deadline, 0});
    const auto challenge = service.next(challengeSize);
    if (!challenge.payload || challenge.payload->size() != challengeSize)
        return {std::nullopt, challenge.failure == ReadFailure::late ? ReadFailure::late : ReadFailure::closed};
    // A service that turned this caller away may have closed already; its refusal is still there
    // to read.
    writeFrames(fd, {*challenge.payload, request}, limit, deadline);
    return service.next(limit);
}

} // namespace tarvel::Ipc
