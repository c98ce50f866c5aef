/*
 * Checks that bundles sealed by BundleSignature pass or fail LinuxCodeSigning::checkBundle with
 * the expected CodeSignStatus, and that the signing tool gives matching exit statuses. Each test
 * makes a bundle with makeBundle in a temporary folder, signs it with an identity from a TestPKI
 * and verifies it against that same TestPKI's anchor, so signer and verifier share one authority.
 * The case tables change one thing at a time: a file, mode, link, the manifest or the signature
 * after signing, or the team, identifier, requirement, certificate markers or notary ticket.
 * runTool then drives the same sign, notarize and verify sequence through the command-line tool.
 */
#include "Platform/CodeSign/BundleSignature.hpp"

#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Platform/CodeSign/support/BundleFixture.hpp"
#include "Platform/CodeSign/support/TestPKI.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

// posix_spawn in runTool passes this environment on to the tool.
extern char** environ;

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::TestPKI;

// Every identity made with this team satisfies the subject.OU clause of the caller requirement;
// the "another team" and "no team" cases rely on that.
constexpr const char* team = "A1B2C3D4E5";
constexpr const char* callerRequirement =
    R"(anchor apple generic and certificate leaf[subject.OU] = "A1B2C3D4E5" and identifier "tarvel.wallet")";
// Adds the two marker clauses and notarization to what the caller requirement asks. A bundle that
// passes this therefore also passes the caller requirement, which the update test checks as well.
constexpr const char* updateRequirement =
    R"(anchor apple generic and identifier "tarvel.wallet" and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "A1B2C3D4E5" and notarized)";
// Dotted markers handed to TestPKI so that its certificates carry the extensions the update
// requirement asks for.
constexpr const char* intermediateMarker = "1.2.840.113635.100.6.2.6";
constexpr const char* leafMarker = "1.2.840.113635.100.6.1.13";

class BundleSignatureTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and services takes its anchor from pki, so pki must
    // be declared before services.
    testing::TempFolder folder;
    TestPKI pki;
    LinuxCodeSigning services{pki.anchorPEM()};

    // Each call makes and signs a fresh bundle. The callers remove it after use so that one case's
    // changes never reach the next case.
    fs::path signedBundle(const BundleSignature::Identity& identity, const std::string& identifier = "tarvel.wallet")
    {
        const auto bundle = testing::makeBundle(folder.path());
        BundleSignature::sign(bundle, identifier, identity);
        return bundle;
    }
};

TEST_F(BundleSignatureTest, AnyChangeAfterSigningBreaksTheSeal)
{
    // A second authority whose anchor services does not hold. A bundle re-signed with it fails as
    // signatureInvalid rather than as notSigned.
    const TestPKI otherPKI;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::int32_t expected;
    } cases[] = {
        {"untouched", [](const fs::path&) {}, CodeSignStatus::success},
        {"program changed", [](const fs::path& b) { testing::writeFile(b / "bin/tarvel", "evil", fs::perms(0755)); },
         CodeSignStatus::bundleModified},
        {"file added", [](const fs::path& b) { testing::writeFile(b / "lib/extra.so", "x"); },
         CodeSignStatus::bundleModified},
        {"file removed", [](const fs::path& b) { fs::remove(b / "share/tarvel/emblem.svg"); },
         CodeSignStatus::bundleModified},
        {"mode changed", [](const fs::path& b) { fs::permissions(b / "Info.json", fs::perms(0666)); },
         CodeSignStatus::bundleModified},
        {"link added", [](const fs::path& b) { fs::create_symlink("/bin/sh", b / "bin/helper"); },
         CodeSignStatus::bundleModified},
        {"empty folder added", [](const fs::path& b) { fs::create_directory(b / "lib"); },
         CodeSignStatus::bundleModified},
        {"folder opened to everyone", [](const fs::path& b) { fs::permissions(b / "bin", fs::perms(0777)); },
         CodeSignStatus::bundleModified},
        {"bundle folder opened to everyone", [](const fs::path& b) { fs::permissions(b, fs::perms(0777)); },
         CodeSignStatus::bundleModified},
        {"script put beside the signature",
         [](const fs::path& b) { testing::writeFile(b / "Signature/run.sh", "#!/bin/sh\n", fs::perms(0755)); },
         CodeSignStatus::bundleModified},
        {"folder put beside the signature", [](const fs::path& b) { fs::create_directory(b / "Signature/extra"); },
         CodeSignStatus::bundleModified},
        {"signature folder opened to everyone",
         [](const fs::path& b) { fs::permissions(b / BundleLayout::signatureFolder, fs::perms(0777)); },
         CodeSignStatus::bundleModified},
        {"manifest made a link",
         [](const fs::path& b) {
             // The manifest bytes stay the same but now sit outside the bundle behind a link. A
             // link in the manifest's place must still count as a change.
             const fs::path outside = b.parent_path() / "manifest-elsewhere.json";
             fs::rename(b / BundleLayout::manifestFile, outside);
             fs::create_symlink(outside, b / BundleLayout::manifestFile);
         },
         CodeSignStatus::bundleModified},
        {"manifest without its folders, signed",
         [&](const fs::path& b) {
             // A manifest as it was before folders were listed, signed by the same identity: the
             // ticket is a signature over whatever manifest the bundle holds.
             std::ifstream in(b / BundleLayout::manifestFile);
             // Dropping the folders member yields a manifest that no longer describes the bundle's
             // folders, yet it is still validly signed.
             auto manifest = nlohmann::json::parse(in);
             manifest.erase("folders");
             testing::writeFile(b / BundleLayout::manifestFile, manifest.dump());
             // notarize signs the current manifest into the notarization file; the rename puts
             // that signature where the verifier reads it. The expected result is
             // signatureInvalid, not success.
             BundleSignature::notarize(b, pki.identity(team));
             fs::rename(b / BundleLayout::notarizationFile, b / BundleLayout::signatureFile);
         },
         CodeSignStatus::signatureInvalid},
        {"manifest rewritten",
         [](const fs::path& b) {
             std::ifstream in(b / BundleLayout::manifestFile);
             std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             // Thirteen is the length of "tarvel.wallet". One character changes and the length
             // stays the same, so only the signature can catch it.
             text.replace(text.find("tarvel.wallet"), 13, "tarvel.wallex");
             testing::writeFile(b / BundleLayout::manifestFile, text);
         },
         CodeSignStatus::signatureInvalid},
        {"signature damaged", [](const fs::path& b) { testing::writeFile(b / BundleLayout::signatureFile, "0\x82"); },
         CodeSignStatus::signatureInvalid},
        {"signature removed", [](const fs::path& b) { fs::remove(b / BundleLayout::signatureFile); },
         CodeSignStatus::notSigned},
        {"never signed", [](const fs::path& b) { fs::remove_all(b / BundleLayout::signatureFolder); },
         CodeSignStatus::notSigned},
        {"signed again by another authority",
         [&](const fs::path& b) { BundleSignature::sign(b, "tarvel.wallet", otherPKI.identity(team)); },
         CodeSignStatus::signatureInvalid},
        {"signed again without the intermediate",
         [&](const fs::path& b) { BundleSignature::sign(b, "tarvel.wallet", pki.identityWithoutChain(team)); },
         CodeSignStatus::signatureInvalid},
    };
    // Every case starts from a freshly signed bundle and checks it against the caller requirement.
    for (const auto& c : cases) {
        const auto bundle = signedBundle(pki.identity(team));
        c.change(bundle);
        EXPECT_EQ(services.checkBundle(bundle, callerRequirement), c.expected) << c.name;
        fs::remove_all(bundle);
    }
}

TEST_F(BundleSignatureTest, TheRequirementDecidesWhoPasses)
{
    const auto syntaxError = "anchor apple generic and certificate leaf[subject.OU] = ";
    // "The anchor alone" passes for any team and identifier. An index past the certificates
    // present counts as unsatisfied, not as a syntax error. The text ending right after "=" is the
    // only case expected to give requirementSyntax.
    const struct {
        const char* name;
        std::string team;
        std::string identifier;
        const char* requirement;
        std::int32_t expected;
    } cases[] = {
        {"the app", team, "tarvel.wallet", callerRequirement, CodeSignStatus::success},
        {"another team", "Z9Y8X7W6V5", "tarvel.wallet", callerRequirement, CodeSignStatus::requirementUnsatisfied},
        {"no team", "", "tarvel.wallet", callerRequirement, CodeSignStatus::requirementUnsatisfied},
        {"another identifier", team, "tarvel.walletx", callerRequirement, CodeSignStatus::requirementUnsatisfied},
        {"a syntax error", team, "tarvel.wallet", syntaxError, CodeSignStatus::requirementSyntax},
        {"the anchor alone", "Z9Y8X7W6V5", "other", "anchor apple generic", CodeSignStatus::success},
        {"a certificate past the chain", team, "tarvel.wallet", "certificate 3[field.2.5.29.19] exists",
         CodeSignStatus::requirementUnsatisfied},
        {"the anchor's own extension", team, "tarvel.wallet", "certificate root[field.2.5.29.19] exists",
         CodeSignStatus::success},
    };
    for (const auto& c : cases) {
        const auto bundle = signedBundle(pki.identity(c.team), c.identifier);
        EXPECT_EQ(services.checkBundle(bundle, c.requirement), c.expected) << c.name;
        fs::remove_all(bundle);
    }
}

TEST(BundleSignatureUpdate, NeedsBothMarkersAndANotaryTicket)
{
    // Only this authority's intermediate carries the intermediate marker, so update checks can
    // pass only on identities it issues.
    const TestPKI developerID(TestPKI::Options{{intermediateMarker}});
    const TestPKI stranger;
    const LinuxCodeSigning services(developerID.anchorPEM());

    // The ticket's identity has an empty team and the notary marker in its leaf; the cases below
    // take away one of these pieces at a time.
    const auto notary = developerID.identity("", {std::string(BundleSignature::notaryMarker)});
    const struct {
        const char* name;
        const TestPKI& signer;
        std::vector<std::string> leafMarkers;
        std::optional<BundleSignature::Identity> notary;
        std::int32_t expected;
    } cases[] = {
        {"developer ID, notarized", developerID, {leafMarker}, notary, CodeSignStatus::success},
        {"not notarized", developerID, {leafMarker}, std::nullopt, CodeSignStatus::requirementUnsatisfied},
        {"ticket without the notary marker", developerID, {leafMarker}, developerID.identity(""),
         CodeSignStatus::requirementUnsatisfied},
        {"ticket from another authority", developerID, {leafMarker},
         stranger.identity("", {std::string(BundleSignature::notaryMarker)}), CodeSignStatus::requirementUnsatisfied},
        {"leaf without its marker", developerID, {}, notary, CodeSignStatus::requirementUnsatisfied},
    };
    // A separate temporary folder for each case keeps the bundles apart.
    for (const auto& c : cases) {
        testing::TempFolder folder;
        const auto bundle = testing::makeBundle(folder.path());
        BundleSignature::sign(bundle, "tarvel.wallet", c.signer.identity(team, c.leafMarkers));
        // Cases with no ticket stay signed only, and the update requirement must then fail.
        if (c.notary)
            BundleSignature::notarize(bundle, *c.notary);
        EXPECT_EQ(services.checkBundle(bundle, updateRequirement), c.expected) << c.name;
        // The app's own requirement asks for none of this.
        EXPECT_EQ(services.checkBundle(bundle, callerRequirement), CodeSignStatus::success) << c.name;
    }

    // An intermediate without its marker: the chain is good, the clause fails.
    const TestPKI plain;
    // This authority is made without the intermediate marker, while the leaf marker and the ticket
    // are still present.
    const LinuxCodeSigning plainServices(plain.anchorPEM());
    testing::TempFolder folder;
    const auto bundle = testing::makeBundle(folder.path());
    BundleSignature::sign(bundle, "tarvel.wallet", plain.identity(team, {leafMarker}));
    BundleSignature::notarize(bundle, plain.identity("", {std::string(BundleSignature::notaryMarker)}));
    EXPECT_EQ(plainServices.checkBundle(bundle, updateRequirement), CodeSignStatus::requirementUnsatisfied);
    EXPECT_EQ(plainServices.checkBundle(bundle, callerRequirement), CodeSignStatus::success);
}

TEST(BundleSignatureSigning, RefusesWhatItCannotSeal)
{
    const TestPKI pki;
    const TestPKI other;
    testing::TempFolder folder;
    const auto bundle = testing::makeBundle(folder.path());

    // A key taken from another authority does not match the certificate, so signing must refuse
    // it.
    auto mismatched = pki.identity(team);
    mismatched.keyPEM = other.identity(team).keyPEM;
    EXPECT_THROW(BundleSignature::sign(bundle, "tarvel.wallet", mismatched), BundleSignature::Problem);

    auto unreadable = pki.identity(team);
    unreadable.certificatePEM = "not a certificate";
    EXPECT_THROW(BundleSignature::sign(bundle, "tarvel.wallet", unreadable), BundleSignature::Problem);

    // A link pointing outside the bundle makes sign refuse. It is removed afterwards so the
    // notarize step below runs on the bundle without it.
    fs::create_symlink("/etc/passwd", bundle / "share/passwd");
    EXPECT_THROW(BundleSignature::sign(bundle, "tarvel.wallet", pki.identity(team)), BundleSignature::Problem);
    fs::remove(bundle / "share/passwd");

    // Notarizing with an identity that lacks the notary marker also throws, here on a bundle that
    // every sign call above refused.
    EXPECT_THROW(BundleSignature::notarize(bundle, pki.identity("")), BundleSignature::Problem);
}

TEST(BundleSignatureSigning, WithoutAnAnchorNothingVerifies)
{
    const TestPKI pki;
    testing::TempFolder folder;
    const auto bundle = testing::makeBundle(folder.path());
    BundleSignature::sign(bundle, "tarvel.wallet", pki.identity(team));
    // An empty anchor and an unreadable anchor both give signatureInvalid, even for a requirement
    // that names nothing but the anchor.
    EXPECT_EQ(LinuxCodeSigning("").checkBundle(bundle, "anchor apple generic"), CodeSignStatus::signatureInvalid);
    EXPECT_EQ(LinuxCodeSigning("garbage").checkBundle(bundle, "anchor apple generic"),
              CodeSignStatus::signatureInvalid);
}

} // namespace
} // namespace tarvel

namespace tarvel {
namespace {

// Runs the signing tool with the arguments and gives its exit status; its output is dropped.
int runTool(std::vector<std::string> arguments)
{
    // The tool's path goes first so that it becomes argv[0], which is also the path that is
    // spawned.
    arguments.insert(arguments.begin(), TARVEL_CODESIGN_TOOL);
    std::vector<char*> argv;
    // The pointers point into the strings held by arguments, which stay alive until the function
    // returns, after the child has been waited for.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn needs a null pointer to end the argument list.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output and standard error are opened on /dev/null, so nothing the
    // tool prints reaches the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Returns -1 when the spawn fails, the wait fails or the tool is ended by a signal. That keeps
    // these apart from the tool's own statuses 0, 1 and 2.
    if (failed != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(CodeSignTool, SignsNotarizesAndVerifiesABundle)
{
    const TestPKI pki(TestPKI::Options{{intermediateMarker}});
    testing::TempFolder folder;
    const auto bundle = testing::makeBundle(folder.path());
    const auto identity = pki.identity(team, {leafMarker});
    const auto notary = pki.identity("", {std::string(BundleSignature::notaryMarker)});
    const auto keys = folder.path() / "keys";
    testing::writeFile(keys / "anchor.pem", pki.anchorPEM());
    // Both private keys are written with mode 0600.
    testing::writeFile(keys / "leaf.key", std::string(identity.keyPEM.view()), fs::perms(0600));
    testing::writeFile(keys / "leaf.pem", identity.certificatePEM);
    testing::writeFile(keys / "chain.pem", identity.chainPEM);
    testing::writeFile(keys / "notary.key", std::string(notary.keyPEM.view()), fs::perms(0600));
    testing::writeFile(keys / "notary.pem", notary.certificatePEM);

    const auto path = [&](const char* name) { return (keys / name).string(); };
    const std::vector<std::string> verifyUpdate = {"verify", "--anchor", path("anchor.pem"), "--requirement",
                                                   updateRequirement, bundle.string()};

    EXPECT_EQ(runTool({"sign", "--identifier", "tarvel.wallet", "--key", path("leaf.key"), "--cert",
                       path("leaf.pem"), "--chain", path("chain.pem"), bundle.string()}),
              0);
    EXPECT_EQ(runTool({"verify", "--anchor", path("anchor.pem"), "--requirement", callerRequirement, bundle.string()}),
              0);
    // Signed but not yet notarized: the update requirement fails with status 1 while the caller
    // requirement already passes.
    EXPECT_EQ(runTool(verifyUpdate), 1);
    EXPECT_EQ(runTool({"notarize", "--key", path("notary.key"), "--cert", path("notary.pem"), "--chain",
                       path("chain.pem"), bundle.string()}),
              0);
    EXPECT_EQ(runTool(verifyUpdate), 0);

    // The tool's manifest covers what the verifier checks: the signature folder holds nothing else.
    testing::writeFile(bundle / "Signature/extra", "x");
    // Any extra file in the signature folder fails the check, and removing it restores success.
    // Both are checked after notarizing.
    EXPECT_EQ(runTool(verifyUpdate), 1);
    fs::remove(bundle / "Signature/extra");
    EXPECT_EQ(runTool(verifyUpdate), 0);
    // Changing a sealed file after notarization also fails the check with status 1.
    testing::writeFile(bundle / "Info.json", R"({"version":"9.9"})");
    EXPECT_EQ(runTool(verifyUpdate), 1);
    // Usage faults and unreadable inputs are told apart from a bundle that fails its check.
    EXPECT_EQ(runTool({"sign", "--key", path("leaf.key"), bundle.string()}), 2);
    // A missing anchor file, like the missing arguments above and the unknown command below, gives
    // 2, not the failed-check status 1.
    EXPECT_EQ(runTool({"verify", "--anchor", path("missing.pem"), bundle.string()}), 2);
    EXPECT_EQ(runTool({"bless", bundle.string()}), 2);
}

} // namespace
} // namespace tarvel
