#include "Platform/CodeSign/LinuxCodeSigning.hpp"

#include "Platform/CodeSign/BuildAnchor.hpp"
#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/CodeRequirement.hpp"
#include "Platform/CodeSign/CodeSignStatus.hpp"

#include <openssl/evp.h>

#include <array>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

struct LinuxCode : CodeSigningServices::Code {
    fs::path program;
    ByteString programDigest;
    std::optional<fs::path> bundle;
};

struct LinuxRequirement : CodeSigningServices::Requirement {
    CodeRequirement parsed;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

fs::path procPath(pid_t pid, const char* entry)
{
    return fs::path("/proc") / std::to_string(pid) / entry;
}

// The digest of the program the process runs: read through its open file, so that a file put in
// its place at the same path afterwards is not what gets checked.
std::optional<ByteString> digestOf(int fd)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::array<unsigned char, 65536> buffer{};
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1)
            return std::nullopt;
    }
    ByteString digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return std::nullopt;
    digest.resize(size);
    return digest;
}

// The nearest folder at or above the program's own that carries a signature.
std::optional<fs::path> bundleHolding(const fs::path& program)
{
    std::error_code error;
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / BundleLayout::manifestFile, error))
            return folder;
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> startTime(pid_t pid)
{
    std::ifstream in(procPath(pid, "stat"));
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses itself: count fields from
    // the last ")". The start time is the 22nd field, the 20th after the name.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    std::uint64_t ticks = 0;
    if (!(std::istringstream(field) >> ticks))
        return std::nullopt;
    return ticks;
}

std::optional<std::uint32_t> effectiveUser(pid_t pid)
{
    std::ifstream in(procPath(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            std::uint32_t real = 0, effective = 0;
            if (fields >> real >> effective)
                return effective;
        }
    }
    return std::nullopt;
}

constexpr std::size_t uidWord = 1, pidWord = 5, startHighWord = 6, startLowWord = 7;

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

LinuxCodeSigning::LinuxCodeSigning() : anchorPEM_(BuildAnchor::pem) {}

LinuxCodeSigning::LinuxCodeSigning(std::string anchorPEM) : anchorPEM_(std::move(anchorPEM)) {}

std::optional<CodeSigningServices::AuditToken> LinuxCodeSigning::auditToken(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto started = startTime(pid);
    const auto user = effectiveUser(pid);
    if (!started || !user)
        return std::nullopt;
    AuditToken token{};
    token[uidWord] = *user;
    token[pidWord] = static_cast<std::uint32_t>(pid);
    token[startHighWord] = static_cast<std::uint32_t>(*started >> 32);
    token[startLowWord] = static_cast<std::uint32_t>(*started);
    return token;
}

CodeSigningServices::Outcome<CodeSigningServices::Code> LinuxCodeSigning::copyGuest(const Guest& guest) const
{
    const bool byToken = std::holds_alternative<AuditToken>(guest);
    const pid_t pid = byToken ? static_cast<pid_t>(std::get<AuditToken>(guest)[pidWord]) : std::get<ProcessID>(guest);
    if (pid <= 0)
        return {CodeSignStatus::noSuchGuest, nullptr};

    const FileDescriptor program(::open(procPath(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
    std::error_code error;
    auto code = std::make_unique<LinuxCode>();
    code->program = fs::read_symlink(procPath(pid, "exe"), error);
    if (program.get() < 0 || error)
        return {CodeSignStatus::noSuchGuest, nullptr};
    // Checked after opening the program: had the process ended and its id been reused, the
    // token would no longer match and the program read could be another's.
    if (byToken && !stillNames(std::get<AuditToken>(guest), pid))
        return {CodeSignStatus::noSuchGuest, nullptr};
    auto digest = digestOf(program.get());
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
    const auto* linuxCode = dynamic_cast<const LinuxCode*>(&code);
    const auto* linuxRequirement = dynamic_cast<const LinuxRequirement*>(&requirement);
    if (linuxCode == nullptr || linuxRequirement == nullptr)
        return CodeSignStatus::signatureInvalid;
    if (!linuxCode->bundle)
        return CodeSignStatus::notSigned;

    const auto verification = BundleSignature::verify(*linuxCode->bundle, anchorPEM_);
    if (!verification.bundle)
        return verification.status;
    // The running program must be the bundle's own file, not a copy changed after it started.
    const auto* listed =
        verification.bundle->manifest.file(linuxCode->program.lexically_relative(*linuxCode->bundle).generic_string());
    if (listed == nullptr || listed->sha256 != linuxCode->programDigest)
        return CodeSignStatus::bundleModified;
    return requirementStatus(*verification.bundle, linuxRequirement->parsed);
}

std::int32_t LinuxCodeSigning::checkBundle(const fs::path& bundle, std::string_view requirement) const
{
    const auto parsed = CodeRequirement::parse(requirement);
    if (!parsed)
        return CodeSignStatus::requirementSyntax;
    const auto verification = BundleSignature::verify(bundle, anchorPEM_);
    if (!verification.bundle)
        return verification.status;
    return requirementStatus(*verification.bundle, *parsed);
}

} // namespace tarvel
