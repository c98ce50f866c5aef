/*
 * Implements the code-signing services for Linux processes and bundle folders. copyGuest turns a
 * process id or audit token into a record holding the program's path from /proc/PID/exe, the
 * SHA-256 of the file opened there, and the nearest folder with a signature manifest.
 * checkValidity verifies that folder through the shared cache and requires the program's digest to
 * match its manifest entry. It then tests the parsed requirement. checkBundle runs the signature
 * and requirement steps on a folder directly.
 */
#include "Platform/CodeSign/LinuxCodeSigning.hpp"

#include "Platform/CodeSign/BuildAnchor.hpp"
#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/CodeRequirement.hpp"
#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Ipc/IpcPeer.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// The code record handed out by copyGuest. `bundle` stays none when no folder above the program
// holds a manifest, which checkValidity reports as notSigned.
struct LinuxCode : CodeSigningServices::Code {
    fs::path program;
    ByteString programDigest;
    std::optional<fs::path> bundle;
};

struct LinuxRequirement : CodeSigningServices::Requirement {
    CodeRequirement parsed;
};

fs::path procPath(pid_t pid, const char* entry)
{
    return fs::path("/proc") / std::to_string(pid) / entry;
}

// The nearest folder at or above the program's own that carries a signature.
std::optional<fs::path> bundleHolding(const fs::path& program)
{
    std::error_code error;
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / BundleLayout::manifestFile, error))
            return folder;
        // The root's parent path is the root itself, so without this stop the loop would never end
        // once it reached the top.
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

constexpr std::size_t deviceHighWord = 0, uidWord = 1, inodeHighWord = 2, inodeLowWord = 3, deviceLowWord = 4,
                      pidWord = 5, startHighWord = 6, startLowWord = 7;

Ipc::FileID programFileOf(const CodeSigningServices::AuditToken& token)
{
    // Rejoins a 64-bit value split over two words: a device of 0x0000000100000002, stored as high
    // word 1 and low word 2, comes back as (1 << 32) | 2.
    const auto joined = [&token](std::size_t high, std::size_t low) {
        return (std::uint64_t{token[high]} << 32) | token[low];
    };
    return {joined(deviceHighWord, deviceLowWord), joined(inodeHighWord, inodeLowWord)};
}

bool isFile(int fd, const Ipc::FileID& file)
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == file.device &&
           static_cast<std::uint64_t>(info.st_ino) == file.inode;
}

// Rebuilds the token for the same id from the live process. Any change in start time, user or
// program file makes it differ from the one given.
bool stillNames(const CodeSigningServices::AuditToken& token, pid_t pid)
{
    const auto expected = LinuxCodeSigning::auditToken(pid);
    return expected && *expected == token;
}

std::int32_t requirementStatus(const BundleSignature::Verified& bundle, const CodeRequirement& requirement)
{
    return BundleSignature::satisfies(bundle, requirement) ? CodeSignStatus::success
                                                           : CodeSignStatus::requirementUnsatisfied;
}

} // namespace

LinuxCodeSigning::LinuxCodeSigning() : LinuxCodeSigning(BuildAnchor::pem) {}

LinuxCodeSigning::LinuxCodeSigning(std::string anchorPEM)
    : anchorPEM_(std::move(anchorPEM)), cache_(std::make_shared<CodeCache>())
{
}

std::optional<CodeSigningServices::AuditToken> LinuxCodeSigning::auditToken(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto process = Ipc::processNamed(pid);
    if (!process)
        return std::nullopt;
    return auditToken(*process);
}

CodeSigningServices::AuditToken LinuxCodeSigning::auditToken(const Ipc::Peer& peer)
{
    AuditToken token{};
    token[uidWord] = peer.uid;
    token[pidWord] = static_cast<std::uint32_t>(peer.pid);
    token[startHighWord] = static_cast<std::uint32_t>(peer.started >> 32);
    token[startLowWord] = static_cast<std::uint32_t>(peer.started);
    token[deviceHighWord] = static_cast<std::uint32_t>(peer.programFile.device >> 32);
    token[deviceLowWord] = static_cast<std::uint32_t>(peer.programFile.device);
    token[inodeHighWord] = static_cast<std::uint32_t>(peer.programFile.inode >> 32);
    token[inodeLowWord] = static_cast<std::uint32_t>(peer.programFile.inode);
    return token;
}

CodeSigningServices::Outcome<CodeSigningServices::Code> LinuxCodeSigning::copyGuest(const Guest& guest) const
{
    const bool byToken = std::holds_alternative<AuditToken>(guest);
    // A token carries its process id in word 5; a plain id is used as given.
    const pid_t pid = byToken ? static_cast<pid_t>(std::get<AuditToken>(guest)[pidWord]) : std::get<ProcessID>(guest);
    if (pid <= 0)
        return {CodeSignStatus::noSuchGuest, nullptr};

    // Opened before the link is read, so the descriptor holds on to the file whose digest is
    // taken, even if the process exits afterwards.
    const FileDescriptor program(::open(procPath(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
    std::error_code error;
    auto code = std::make_unique<LinuxCode>();
    code->program = fs::read_symlink(procPath(pid, "exe"), error);
    if (program.get() < 0 || error)
        return {CodeSignStatus::noSuchGuest, nullptr};
    // Checked after opening the program: had the process ended and its id been reused, or run
    // another program since the token was taken, the token would no longer match and the
    // program read could be another's. The file opened must be the token's own.
    if (byToken && (!stillNames(std::get<AuditToken>(guest), pid) ||
                    !isFile(program.get(), programFileOf(std::get<AuditToken>(guest)))))
        return {CodeSignStatus::noSuchGuest, nullptr};
    // Read through the open file, so that a file put in its place at the same path afterwards
    // is not what gets checked.
    auto digest = cache_->digest(program.get());
    if (!digest)
        return {CodeSignStatus::noSuchGuest, nullptr};
    code->programDigest = std::move(*digest);
    code->bundle = bundleHolding(code->program);
    return {CodeSignStatus::success, std::move(code)};
}

CodeSigningServices::Outcome<CodeSigningServices::Requirement>
LinuxCodeSigning::createRequirement(std::string_view text) const
{
    auto parsed = CodeRequirement::parse(text);
    if (!parsed)
        return {CodeSignStatus::requirementSyntax, nullptr};
    auto requirement = std::make_unique<LinuxRequirement>();
    requirement->parsed = std::move(*parsed);
    return {CodeSignStatus::success, std::move(requirement)};
}

std::int32_t LinuxCodeSigning::checkValidity(const Code& code, const Requirement& requirement) const
{
    // Code or requirement objects made by other services are not this class's own, and they count
    // as an invalid signature.
    const auto* linuxCode = dynamic_cast<const LinuxCode*>(&code);
    const auto* linuxRequirement = dynamic_cast<const LinuxRequirement*>(&requirement);
    if (linuxCode == nullptr || linuxRequirement == nullptr)
        return CodeSignStatus::signatureInvalid;
    if (!linuxCode->bundle)
        return CodeSignStatus::notSigned;

    // The cache decides whether the folder needs verifying again. A failed verification passes its
    // status straight back.
    const auto verification = cache_->verify(*linuxCode->bundle, anchorPEM_);
    if (!verification.bundle)
        return verification.status;
    // The running program must be the bundle's own file, not a copy changed after it started.
    const auto* listed =
        verification.bundle->manifest.file(linuxCode->program.lexically_relative(*linuxCode->bundle).generic_string());
    // A program missing from the manifest, or one with a different digest, counts as a modified
    // bundle even though the folder itself verified.
    if (listed == nullptr || listed->sha256 != linuxCode->programDigest)
        return CodeSignStatus::bundleModified;
    return requirementStatus(*verification.bundle, linuxRequirement->parsed);
}

std::int32_t LinuxCodeSigning::checkBundle(const fs::path& bundle, std::string_view requirement) const
{
    // Syntax is checked first, so bad requirement text is reported without reading the folder.
    const auto parsed = CodeRequirement::parse(requirement);
    if (!parsed)
        return CodeSignStatus::requirementSyntax;
    // Verified directly rather than through the cache. No program digest is compared, since
    // nothing need be running.
    const auto verification = BundleSignature::verify(bundle, anchorPEM_);
    if (!verification.bundle)
        return verification.status;
    return requirementStatus(*verification.bundle, *parsed);
}

} // namespace tarvel
