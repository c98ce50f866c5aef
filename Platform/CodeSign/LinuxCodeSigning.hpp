#pragma once

#include "Platform/CodeSign/CodeCache.hpp"
#include "Platform/Ipc/IpcPeer.hpp"
#include "TarvelKit/Signing/CodeSigningServices.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tarvel {

// Code-signing services on Linux. A process's code is its program, read through
// /proc/PID/exe, in the bundle folder that holds it; the code is valid when the bundle's
// signature leads to the anchor certificate, no file of the bundle changed, the running
// program is the bundle's own file, and the requirement holds. A bundle is verified again, and a
// program hashed again, only once its files changed (CodeCache). Safe on any thread.
class LinuxCodeSigning : public CodeSigningServices {
public:
    // Services that trust the build's anchor certificate; with none set at build time, no
    // signature is valid.
    LinuxCodeSigning();
    // Services that trust another anchor (PEM): for tests with a throw-away certificate authority.
    explicit LinuxCodeSigning(std::string anchorPEM);

    Outcome<Code> copyGuest(const Guest& guest) const override;
    Outcome<Requirement> createRequirement(std::string_view text) const override;
    std::int32_t checkValidity(const Code& code, const Requirement& requirement) const override;

    // The same check for a bundle folder that need not be running.
    std::int32_t checkBundle(const std::filesystem::path& bundle, std::string_view requirement) const;

    // The audit token of a live process: its effective user in word 1, its id in word 5 and its
    // start time (clock ticks since boot) in words 6 and 7, so that the token stops naming
    // anything once the process ends, even when its id is given to another; and its program's
    // file (device in words 0 and 4, inode in words 2 and 3), so that it stops naming the process
    // once it runs another program.
    static std::optional<AuditToken> auditToken(pid_t pid);
    // The token of a process as a service took it when it accepted its connection.
    static AuditToken auditToken(const Ipc::Peer& peer);

private:
    std::string anchorPEM_;
    std::shared_ptr<CodeCache> cache_;
};

} // namespace tarvel
