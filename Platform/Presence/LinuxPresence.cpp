/*
 * Contexts are plain default AuthenticationContexts, and each owner-authentication request is
 * answered at once with a notAvailable failure.
 */
#include "Platform/Presence/LinuxPresence.hpp"

namespace tarvel {

std::unique_ptr<AuthenticationContext> LinuxPresence::makeContext() const
{
    return std::make_unique<AuthenticationContext>();
}

// The reply runs on the caller's thread before this returns; the context and reason are never
// read.
void LinuxPresence::evaluateOwnerAuthentication(AuthenticationContext&, std::string_view, PresenceReply reply) const
{
    reply({false, PresenceError(PresenceError::Code::notAvailable,
                                "Confirming the owner's presence isn't available on this computer.")});
}

} // namespace tarvel
