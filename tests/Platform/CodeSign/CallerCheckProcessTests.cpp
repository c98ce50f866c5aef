/*
 * Runs real child processes from freshly signed bundles and checks that the caller check admits
 * only a bundle signed by the test authority for the expected team and identifier. A fixture
 * builds a bundle around the program TARVEL_TEST_CHILD names, optionally signs it, and spawns it
 * through a Child whose lifetime the test controls with a pipe on its standard input. Each test
 * then asks CallerCheck about the child, by process id or by the audit token taken from it. It
 * compares the yes/no answer and the explanation, whose prefix names the stage that refused. The
 * child must still be running while it is asked; once it ends, both its id and its token are
 * stale.
 */
#include "TarvelKit/Signing/CallerCheck.hpp"

#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Platform/CodeSign/support/BundleFixture.hpp"
#include "Platform/CodeSign/support/TestPKI.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::TestPKI;

constexpr const char* team = "A1B2C3D4E5";
// Names the same team as `team` and the identifier the fixture signs with by default, so only a
// bundle signed with both passes.
constexpr const char* appRequirement =
    R"(anchor apple generic and certificate leaf[subject.OU] = "A1B2C3D4E5" and identifier "tarvel.wallet")";

// Builds the explanation expected when the signature check itself refuses: check(5) gives "check:
// 5". Lookup and parse failures carry other prefixes.
std::string check(std::int32_t status)
{
    return "check: " + std::to_string(status);
}

// A child running the bundle's program until the test lets it go.
class Child {
public:
    // Spawns the program with its standard input on the read end of a fresh pipe, and keeps the
    // write end. The child sees end-of-file only once that end is closed.
    explicit Child(const fs::path& program)
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[0], 0);
        // The child drops its copy of the write end; left open, it would hold its own input open
        // and never see end-of-file.
        posix_spawn_file_actions_addclose(&actions, pipe[1]);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const int failed = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[0]);
        input_ = pipe[1];
        if (failed != 0)
            throw std::runtime_error("no child");
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Closes its input and waits for it, so its process id names nothing afterwards.
    void end()
    {
        // input_ at -1 marks an ended child, so the destructor does nothing after an explicit
        // end().
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

class CallerCheckProcessTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    TestPKI pki;
    LinuxCodeSigning services{pki.anchorPEM()};

    // Builds the bundle afresh at the same place on each call, signed with `identity` under
    // `identifier`, or left unsigned when identity is empty.
    fs::path bundle(const std::optional<BundleSignature::Identity>& identity,
                    const std::string& identifier = "tarvel.wallet")
    {
        // makeBundle always builds at folder/Tarvel, and copying the program onto an existing file
        // would fail, so the previous bundle goes first.
        fs::remove_all(folder.path() / "Tarvel");
        const auto bundle = testing::makeBundle(folder.path(), TARVEL_TEST_CHILD);
        if (identity)
            BundleSignature::sign(bundle, identifier, *identity);
        return bundle;
    }
};

TEST_F(CallerCheckProcessTest, OnlyTheSignedAppPasses)
{
    // A second, unrelated authority that the services' anchor does not cover.
    const TestPKI stranger;
    const struct {
        const char* name;
        std::optional<BundleSignature::Identity> identity;
        std::string identifier;
        // Runs after the child has started, so the running program was taken from the bundle as it
        // was signed.
        std::function<void(const fs::path&)> changeAfterStart;
        std::optional<std::string> explanation;
    } cases[] = {
        {"the app", pki.identity(team), "tarvel.wallet", nullptr, std::nullopt},
        {"unsigned", std::nullopt, "tarvel.wallet", nullptr, check(CodeSignStatus::notSigned)},
        {"another authority", stranger.identity(team), "tarvel.wallet", nullptr,
         check(CodeSignStatus::signatureInvalid)},
        {"another team", pki.identity("Z9Y8X7W6V5"), "tarvel.wallet", nullptr,
         check(CodeSignStatus::requirementUnsatisfied)},
        {"another identifier", pki.identity(team), "tarvel.other", nullptr,
         check(CodeSignStatus::requirementUnsatisfied)},
        {"bundle altered", pki.identity(team), "tarvel.wallet",
         [](const fs::path& b) { testing::writeFile(b / "share/tarvel/emblem.svg", "<svg>changed</svg>"); },
         check(CodeSignStatus::bundleModified)},
        // The bundle is signed again around another program: the running one is no longer its file.
        {"program swapped and bundle signed again", pki.identity(team), "tarvel.wallet",
         [&](const fs::path& b) {
             fs::remove(b / "bin/tarvel");
             testing::writeFile(b / "bin/tarvel", "#!/bin/true\n", fs::perms(0755));
             BundleSignature::sign(b, "tarvel.wallet", pki.identity(team));
         },
         check(CodeSignStatus::bundleModified)},
    };
    // Each iteration's Child ends at the close of the loop body, so the next bundle() removes a
    // folder whose program is no longer running.
    for (const auto& c : cases) {
        const auto app = bundle(c.identity, c.identifier);
        Child child(app / "bin/tarvel");
        if (c.changeAfterStart)
            c.changeAfterStart(app);

        // An empty explanation means a pass; otherwise it must be the exact refusal text the case
        // expects.
        EXPECT_EQ(CallerCheck::explain(services, child.pid(), appRequirement), c.explanation) << c.name;
        const bool passes = !c.explanation;
        EXPECT_EQ(CallerCheck::allows(services, child.pid(), appRequirement), passes) << c.name;
        // The audit token taken from the live child must lead to the same decision as the pid,
        // case by case.
        const auto token = LinuxCodeSigning::auditToken(child.pid());
        ASSERT_TRUE(token) << c.name;
        EXPECT_EQ(CallerCheck::allows(services, *token, appRequirement), passes) << c.name;
    }
}

TEST_F(CallerCheckProcessTest, ARequirementWithASyntaxErrorRefusesEvenTheApp)
{
    const auto app = bundle(pki.identity(team));
    Child child(app / "bin/tarvel");
    // Confirms the app itself passes, so any refusal below comes from the requirement text alone.
    ASSERT_TRUE(CallerCheck::allows(services, child.pid(), appRequirement));

    // Ends on "identifier" with no value after it.
    const auto broken = "anchor apple generic and certificate leaf[subject.OU] = \"A1B2C3D4E5\" and identifier";
    const auto token = LinuxCodeSigning::auditToken(child.pid()).value();
    EXPECT_FALSE(CallerCheck::allows(services, child.pid(), broken));
    EXPECT_FALSE(CallerCheck::allows(services, token, broken));
    // The prefix differs from check(): the refusal comes at parsing, before any signature is
    // looked at.
    EXPECT_EQ(CallerCheck::explain(services, child.pid(), broken),
              "requirement parse: " + std::to_string(CodeSignStatus::requirementSyntax));
    // Checking the bundle on disk, not a process, gives the same syntax status.
    EXPECT_EQ(services.checkBundle(app, broken), CodeSignStatus::requirementSyntax);
}

TEST_F(CallerCheckProcessTest, TokensNameOneProcessForItsLife)
{
    const auto app = bundle(pki.identity(team));
    Child child(app / "bin/tarvel");
    const auto token = LinuxCodeSigning::auditToken(child.pid()).value();
    // Copies the token's raw bytes so it can also be passed as a plain byte view.
    std::vector<std::uint8_t> bytes(sizeof token);
    std::memcpy(bytes.data(), token.data(), bytes.size());
    EXPECT_TRUE(CallerCheck::allows(services, ByteView(bytes), appRequirement));

    // Each copy differs from the live token in a single element, and none of them may pass.
    auto otherStart = token;
    otherStart[7] += 1;
    auto otherUser = token;
    otherUser[1] += 1;
    // The same process running another program file: as after an exec.
    auto otherProgram = token;
    otherProgram[3] += 1;
    EXPECT_FALSE(CallerCheck::allows(services, otherStart, appRequirement));
    EXPECT_FALSE(CallerCheck::allows(services, otherUser, appRequirement));
    EXPECT_FALSE(CallerCheck::allows(services, otherProgram, appRequirement));

    // Once the child is reaped, neither the token nor its byte copy passes, though their contents
    // are unchanged.
    child.end();
    EXPECT_FALSE(CallerCheck::allows(services, token, appRequirement));
    EXPECT_FALSE(CallerCheck::allows(services, ByteView(bytes), appRequirement));
}

TEST_F(CallerCheckProcessTest, AProcessThatIsGoneFailsTheLookup)
{
    const auto app = bundle(pki.identity(team));
    Child child(app / "bin/tarvel");
    const pid_t pid = child.pid();
    child.end();

    // A reaped process can't be found, so the refusal comes at the lookup stage.
    const auto lookupFailed = "guest lookup: " + std::to_string(CodeSignStatus::noSuchGuest);
    EXPECT_FALSE(CallerCheck::allows(services, pid, appRequirement));
    EXPECT_EQ(CallerCheck::explain(services, pid, appRequirement), lookupFailed);
    // The lookup comes first: a requirement that doesn't compile doesn't show.
    EXPECT_EQ(CallerCheck::explain(services, pid, "not a requirement"), lookupFailed);
    // Zero and -1 name no single process and fail the same lookup.
    for (pid_t impossible : {0, -1})
        EXPECT_EQ(CallerCheck::explain(services, impossible, appRequirement), lookupFailed) << impossible;
    // No audit token can be taken for a process that is gone.
    EXPECT_EQ(LinuxCodeSigning::auditToken(pid), std::nullopt);
}

TEST_F(CallerCheckProcessTest, AProgramOutsideAnyBundleIsUnsigned)
{
    // This test program itself lies in the build tree, which no signature covers.
    EXPECT_EQ(CallerCheck::explain(services, ::getpid(), appRequirement), check(CodeSignStatus::notSigned));
}

} // namespace
} // namespace tarvel
