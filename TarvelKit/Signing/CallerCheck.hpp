#pragma once

#include "TarvelKit/Signing/CodeSigningServices.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The Signer's test of who is on the other end of its connection: only the app, signed by the
// product's team under the app's identifier, passes. The Signer names the peer by process id or
// audit token and hands in the platform's code-signing services. Stateless; safe on any thread.
// Nothing here throws or logs: every failure is a false result, or a sentence from `explain`.
namespace CallerCheck {

using AuditToken = CodeSigningServices::AuditToken;

// The app's code-signing requirement, built from the product's build settings:
//   anchor apple generic and certificate leaf[subject.OU] = "<team>" and identifier "<bundle id>"
std::string_view requirement();

bool allows(const CodeSigningServices& services, std::int32_t pid, std::string_view requirementText = requirement());
bool allows(const CodeSigningServices& services, const AuditToken& auditToken,
            std::string_view requirementText = requirement());
// The audit token as it arrives in bytes: false at once unless there are exactly 32.
bool allows(const CodeSigningServices& services, ByteView auditTokenBytes,
            std::string_view requirementText = requirement());

// No value when the check by process id passes; otherwise the first failing step and its status:
// "guest lookup: <status>", "requirement parse: <status>" or "check: <status>", with "failed"
// for the status of a step the platform answered by throwing.
std::optional<std::string> explain(const CodeSigningServices& services, std::int32_t pid,
                                   std::string_view requirementText = requirement()) noexcept;

} // namespace CallerCheck
} // namespace tarvel
