#pragma once

#include <cstdint>

// The statuses of this platform's code-signing services. 0 is success; every failure is
// negative so that callers print it as the services gave it.
namespace tarvel::CodeSignStatus {

inline constexpr std::int32_t success = 0;
// The process is gone, or its program can't be read.
inline constexpr std::int32_t noSuchGuest = -1001;
// The program lies in no bundle, or the bundle carries no signature.
inline constexpr std::int32_t notSigned = -1101;
// The signature doesn't verify, or its certificates don't lead to the build's anchor.
inline constexpr std::int32_t signatureInvalid = -1102;
// A file of the bundle was changed, added or removed after signing, or the running program
// is not the bundle's file.
inline constexpr std::int32_t bundleModified = -1103;
// The requirement text is not in the requirement language.
inline constexpr std::int32_t requirementSyntax = -1201;
// The code is intact but doesn't satisfy the requirement.
inline constexpr std::int32_t requirementUnsatisfied = -1301;

} // namespace tarvel::CodeSignStatus
