#pragma once

#include "Platform/Ipc/IpcFrame.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarvel::Ipc {

// How a call proves that its request was written after the service knew who called, by the
// caller itself. Bytes a process wrote before the service took its identity (before it ran the
// program it runs then, say) must not count as that program's request.
//
// Once it has taken the caller's identity, the service writes a frame of `challengeSize` fresh
// random bytes. The caller writes that frame back, then its request frame; the service
// reads both as written by the caller alone (credentials on every read) and answers only when
// the frame written back is the one it sent. A caller the service turns away gets the service's
// refusal, when it has one, in place of the reply.
inline constexpr std::size_t challengeSize = 32;
using Challenge = std::array<std::uint8_t, challengeSize>;

// The service's side.

// Writes a fresh challenge on the connection; none when no random bytes or the socket failed.
std::optional<Challenge> offerChallenge(int fd);
// Reads the caller's first frame: true only when it is `offered`, whole.
bool challengeMet(FrameReader& caller, const Challenge& offered);
// Writes the refusal to a caller that is not let in, when there is one. Never waits on the
// caller: what the socket doesn't take at once is dropped.
void turnAway(int fd, std::string_view refusal);

// The caller's side: one call on a socket connected to the service. Takes the challenge, writes
// it back ahead of the request and reads the reply (or the refusal), frames over `limit`
// refused. A service that closes first, or sends something else than a challenge, gives
// `closed`; one that hasn't sent the whole challenge and reply by `deadline` gives `late`.
FrameRead callOn(int fd, std::span<const std::uint8_t> request, std::size_t limit = defaultFrameLimit,
                 std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

} // namespace tarvel::Ipc
