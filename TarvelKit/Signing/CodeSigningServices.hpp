#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

namespace tarvel {

// The platform's code-signing services, as far as the caller check needs them. The library
// only declares them, so that it builds and is tested where no such services exist; the
// platform layer implements them. Every status is 0 for success and negative for a failure,
// the number being the platform's. The operations report failures by status and never throw.
class CodeSigningServices {
public:
    // The signed code of a running process, and a compiled requirement: opaque objects of the
    // platform, released when dropped.
    class Code {
    public:
        virtual ~Code() = default;
    };
    class Requirement {
    public:
        virtual ~Requirement() = default;
    };

    template <class Object>
    struct Outcome {
        std::int32_t status = 0;
        std::unique_ptr<Object> object;
    };

    using ProcessID = std::int32_t;
    // Eight 32-bit words naming one process for its whole life, so that a recycled process id
    // does not name a newcomer.
    using AuditToken = std::array<std::uint32_t, 8>;
    using Guest = std::variant<ProcessID, AuditToken>;

    virtual ~CodeSigningServices() = default;

    // The code running as the guest process the attributes name.
    virtual Outcome<Code> copyGuest(const Guest& guest) const = 0;
    // The requirement a text in the requirement language describes.
    virtual Outcome<Requirement> createRequirement(std::string_view text) const = 0;
    // 0 only when the code's signature is intact and satisfies the requirement.
    virtual std::int32_t checkValidity(const Code& code, const Requirement& requirement) const = 0;
};

} // namespace tarvel
