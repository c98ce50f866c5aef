#include "TarvelKit/Signing/CallerCheck.hpp"

#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <cstring>

namespace tarvel::CallerCheck {
namespace {

constexpr std::size_t auditTokenSize = sizeof(AuditToken);
static_assert(auditTokenSize == 32);

// The three steps in order; the first failure names its step and status.
struct Failure {
    const char* step;
    std::int32_t status;
};

std::optional<Failure> firstFailure(const CodeSigningServices& services, const CodeSigningServices::Guest& guest,
                                    std::string_view requirement)
{
    const auto code = services.copyGuest(guest);
    if (code.status != 0 || !code.object)
        return Failure{"guest lookup: ", code.status};
    // Compiled on every call: a requirement that doesn't compile fails every check.
    const auto compiled = services.createRequirement(requirement);
    if (compiled.status != 0 || !compiled.object)
        return Failure{"requirement parse: ", compiled.status};
    const std::int32_t status = services.checkValidity(*code.object, *compiled.object);
    if (status != 0)
        return Failure{"check: ", status};
    return std::nullopt;
}

bool passes(const CodeSigningServices& services, const CodeSigningServices::Guest& guest,
            std::string_view requirement) noexcept
{
    try {
        return !firstFailure(services, guest, requirement);
    } catch (...) {
        return false;
    }
}

} // namespace

std::string_view requirement()
{
    static const std::string text = "anchor apple generic and certificate leaf[subject.OU] = \""
        + std::string(BuildSettings::teamIdentifier) + "\" and identifier \""
        + std::string(BuildSettings::bundleIdentifier) + "\"";
    return text;
}

bool allows(const CodeSigningServices& services, std::int32_t pid, std::string_view requirementText)
{
    return passes(services, pid, requirementText);
}

bool allows(const CodeSigningServices& services, const AuditToken& auditToken, std::string_view requirementText)
{
    return passes(services, auditToken, requirementText);
}

bool allows(const CodeSigningServices& services, ByteView auditTokenBytes, std::string_view requirementText)
{
    if (auditTokenBytes.size() != auditTokenSize)
        return false;
    AuditToken token;
    std::memcpy(token.data(), auditTokenBytes.data(), auditTokenSize);
    return allows(services, token, requirementText);
}

std::optional<std::string> explain(const CodeSigningServices& services, std::int32_t pid,
                                   std::string_view requirementText)
{
    const auto failure = firstFailure(services, pid, requirementText);
    if (!failure)
        return std::nullopt;
    return failure->step + std::to_string(failure->status);
}

} // namespace tarvel::CallerCheck
