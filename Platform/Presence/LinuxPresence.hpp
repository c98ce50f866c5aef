#pragma once

#include "TarvelKit/Signing/PresenceServices.hpp"

namespace tarvel {

// Device-owner authentication on Linux: there is no system-wide prompt for the owner's
// fingerprint or password that a program can rely on, so every request is answered "not
// available". Proofs of the user come from the wallet's password or passkey instead.
class LinuxPresence final : public PresenceServices {
public:
    std::unique_ptr<AuthenticationContext> makeContext() const override;
    void evaluateOwnerAuthentication(AuthenticationContext& context, std::string_view reason,
                                     PresenceReply reply) const override;
};

} // namespace tarvel
