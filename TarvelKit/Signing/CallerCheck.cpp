/*
 * Decides whether a peer process, named by process id or audit token, satisfies a code-signing
 * requirement, through the CodeSigningServices it is handed. firstFailure runs three steps in
 * order: look up the guest code, compile the requirement, check the code against it. It stops at
 * the first failing step, and it turns a throw from the services into a failure with no status.
 * allows reduces that result to a bool, and explain turns it into a short sentence. No state is
 * kept between calls apart from the requirement text, which is built once.
 */
#include "TarvelKit/Signing/CallerCheck.hpp"

#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <cstring>

namespace tarvel::CallerCheck {
namespace {

// The byte overload of allows copies exactly this many bytes into an AuditToken, so the assertion
// ties that copy to the type's size.
constexpr std::size_t auditTokenSize = sizeof(AuditToken);
static_assert(auditTokenSize == 32);

// The three steps in order; the first failure names its step and its status, or "failed" for a
// step the platform could not answer at all (it threw).
struct Failure {
    // Holds its own trailing ": " so that explain can add the status straight after it.
    const char* step;
    std::optional<std::int32_t> status;
};

// Wraps a step's result in an optional, and any exception becomes no value; this is how every
// noexcept function here keeps throws from the services from escaping.
template <class Step>
auto attempt(Step&& step) noexcept -> std::optional<decltype(step())>
{
    try {
        return step();
    } catch (...) {
        return std::nullopt;
    }
}

// Guest is built implicitly from either a process id or an AuditToken, so one path serves both
// kinds of caller.
std::optional<Failure> firstFailure(const CodeSigningServices& services, const CodeSigningServices::Guest& guest,
                                    std::string_view requirement) noexcept
{
    auto code = attempt([&] { return services.copyGuest(guest); });
    if (!code)
        return Failure{"guest lookup: ", std::nullopt};
    // A zero status with no object is still a failure, so the check step never dereferences an
    // empty object.
    if (code->status != 0 || !code->object)
        return Failure{"guest lookup: ", code->status};
    // Compiled on every call: a requirement that doesn't compile fails every check.
    auto compiled = attempt([&] { return services.createRequirement(requirement); });
    if (!compiled)
        return Failure{"requirement parse: ", std::nullopt};
    if (compiled->status != 0 || !compiled->object)
        return Failure{"requirement parse: ", compiled->status};
    // Reached only with both objects present, so the two dereferences are always valid.
    const auto status = attempt([&] { return services.checkValidity(*code->object, *compiled->object); });
    if (!status)
        return Failure{"check: ", std::nullopt};
    if (*status != 0)
        return Failure{"check: ", *status};
    return std::nullopt;
}

bool passes(const CodeSigningServices& services, const CodeSigningServices::Guest& guest,
            std::string_view requirement) noexcept
{
    return !firstFailure(services, guest, requirement);
}

} // namespace

std::string_view requirement()
{
    // A function-local static is initialised once, safely across threads, and the returned view
    // stays valid for the life of the program.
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
    // Any other length is refused before the copy, so memcpy never reads past the view or writes
    // past the token.
    if (auditTokenBytes.size() != auditTokenSize)
        return false;
    AuditToken token;
    std::memcpy(token.data(), auditTokenBytes.data(), auditTokenSize);
    return allows(services, token, requirementText);
}

std::optional<std::string> explain(const CodeSigningServices& services, std::int32_t pid,
                                   std::string_view requirementText) noexcept
{
    const auto failure = firstFailure(services, pid, requirementText);
    if (!failure)
        return std::nullopt;
    try {
        // std::to_string and the concatenation can throw bad_alloc, which is caught below; an
        // empty string is returned then, so a failure still has a value.
        return failure->step + (failure->status ? std::to_string(*failure->status) : std::string("failed"));
    } catch (...) {
        // Not even the sentence could be made (no memory): still a failure, never a throw.
        return std::optional<std::string>(std::in_place);
    }
}

} // namespace tarvel::CallerCheck
