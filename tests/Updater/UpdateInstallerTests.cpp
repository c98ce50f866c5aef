/*
 * Checks UpdateInstaller from request to installed app. A request names a URL, a digest, a version
 * and a size. The installer downloads the image from a loopback HTTPS server, checks its digest,
 * unpacks the tar, checks its signature and notarization against a throw-away certificate
 * authority, then swaps the new app into the install folder and moves the old one to a Trash. The
 * fixture builds app 1.0 and the folders, and its helpers build signed images and matching
 * requests and turn each attempt into the installed path or the sentence of its refusal. Further
 * tests cover refusals that change nothing, the size limit, folder modes under any umask, sweeping
 * of leftovers, the lock on the install folder, transport failures and a full update with real
 * processes.
 */
#include "Updater/UpdateInstaller.hpp"

#include "Platform/CodeSign/BundleManifest.hpp"
#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/support/TestPKI.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "Platform/support/ListenerEnd.hpp"
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Wallet/BuildSettings.hpp"
#include "Updater/MarkedFolder.hpp"
#include "Updater/support/TarImage.hpp"
#include "support/FileText.hpp"
#include "support/HangLimit.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/Spawned.hpp"
#include "support/TempFolder.hpp"
#include "support/TestServer.hpp"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/file.h>
#include <sys/wait.h>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;
using testing::readFile;

// The domain and team come from the same build settings the installer uses, so the hosts and
// signatures made here are the ones it accepts.
const std::string domain(BuildSettings::productDomain);
// The two marker strings are handed to the test PKI: the first goes on its intermediate
// certificate, the second on the developer's leaf.
const std::string developerIDAuthority = "1.2.840.113635.100.6.2.6";
const std::string developerIDApplication = "1.2.840.113635.100.6.1.13";
const std::string team(BuildSettings::teamIdentifier);

// The mode is set after writing, so each file ends up with exactly `perms` whatever the umask.
void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, perms);
}

// An app bundle folder of the given version: a program, a resource and the information file.
void makeApp(const fs::path& folder, const std::string& version)
{
    // The program only prints its version, and is made executable.
    writeFile(folder / "tarvel", "#!/bin/sh\necho " + version + "\n", fs::perms(0755));
    writeFile(folder / "share/emblem.svg", "<svg/>");
    // The version in Info.json is what the installer compares with the request; "{}" in its place
    // is refused as a version mismatch.
    writeFile(folder / "Info.json", R"({"CFBundleShortVersionString":")" + version + R"("})");
}

std::string digestOf(const std::string& bytes)
{
    return Bytes::hex(Bytes::sha256(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// Everything the user could tell apart in a folder: each file's path, digest and permission bits.
std::optional<BundleManifest> snapshot(const fs::path& folder)
{
    // Both sides of every comparison use the same label, so two snapshots are equal exactly when
    // the folders' contents and modes are.
    return BundleManifest::of(folder, "snapshot");
}

bool isEmptyFolder(const fs::path& folder)
{
    // False for a path that does not exist, so checks with this also show the folder was not
    // removed.
    return fs::is_directory(folder) && fs::is_empty(folder);
}

// One installed app (version 1.0) in a folder of its own, a Trash, a temporary folder, a
// throw-away certificate authority with Developer ID markers, and a loopback HTTPS server that
// answers for the product's domain.
struct UpdateInstallerTest : ::testing::Test {
    testing::TempFolder root{"tarvel-install"};
    const fs::path installed = root.path() / "apps/Tarvel";
    // The staging folder sits beside the installed app, in the same parent folder.
    const fs::path staging = root.path() / "apps" / UpdateInstaller::stagingName;
    const fs::path temporary = root.path() / "tmp";
    const fs::path trash = root.path() / "Trash";
    const testing::TestPKI pki{{.intermediateMarkers = {developerIDAuthority}}};
    const LinuxCodeSigning signing{pki.anchorPEM()};
    const BundleSignature::Identity developer = pki.identity(team, {developerIDApplication});
    // The notary's leaf carries the notary marker; the developer's does not, which one refusal
    // case relies on.
    const BundleSignature::Identity notary = pki.identity("NOTARY0000", {std::string(BundleSignature::notaryMarker)});
    testing::TestServer server;
    // Counts the builds so each newApp gets a folder of its own: build-1, build-2 and so on.
    int built = 0;

    UpdateInstallerTest()
    {
        makeApp(installed, "1.0");
        fs::create_directories(temporary);
    }

    // An installer whose downloads reach the loopback server.
    UpdateInstaller installerOf(UpdateInstaller::Settings settings) const
    {
        auto& download = settings.download;
        // The test server's authority is used unless the caller names another, as the transport
        // test does.
        if (download.authorityFile.empty())
            download.authorityFile = testing::TestServer::authorityFile();
        const std::string port = std::to_string(server.port());
        download.resolve = {domain + ":" + port + ":127.0.0.1", "www." + domain + ":" + port + ":127.0.0.1"};
        return UpdateInstaller(std::move(settings), signing);
    }

    UpdateInstaller installer(ImageDownload::Settings download = {}) const
    {
        // The settings, in order: the installed app, the temporary folder, the Trash and the
        // download settings.
        return installerOf({installed, temporary, trash, download});
    }

    std::string url(const std::string& path = "/Tarvel.tar", const std::string& host = domain) const
    {
        return "https://" + host + ":" + std::to_string(server.port()) + path;
    }

    // A fresh app folder of the version, changed by `edit` before it is signed.
    fs::path newApp(const std::string& version, const std::function<void(const fs::path&)>& edit = {})
    {
        // The counter goes up before use, so the first build is "build-1".
        const fs::path app = root.path() / ("build-" + std::to_string(++built));
        makeApp(app, version);
        if (edit)
            edit(app);
        return app;
    }

    void signAndNotarize(const fs::path& app)
    {
        BundleSignature::sign(app, std::string(BuildSettings::bundleIdentifier), developer);
        BundleSignature::notarize(app, notary);
    }

    static std::string imageOf(const fs::path& app)
    {
        // The app folder goes into the tar under the name the installer looks for in an image.
        return testing::tarOf(testing::entriesOf(app, UpdateInstaller::imageApp));
    }

    // A signed and notarized image of the version.
    std::string goodImage(const std::string& version = "1.1")
    {
        const fs::path app = newApp(version);
        signAndNotarize(app);
        return imageOf(app);
    }

    UpdateRequest requestFor(const std::string& image, const std::string& version = "1.1") const
    {
        // The digest and size are those of exactly this image, so a served image that differs by
        // one byte is refused.
        return UpdateRequest{.v = 1, .kind = "install", .url = url(), .sha256 = digestOf(image), .version = version,
                             .size = static_cast<std::int64_t>(image.size()), .pid = std::nullopt};
    }

    // The install's installed path, or the sentence of its refusal.
    static std::string outcomeOf(UpdateInstaller installer, const UpdateRequest& request)
    {
        // Only Problem is caught; any other exception, such as a transport failure, passes on to
        // the caller.
        try {
            return installer.install(request).string();
        } catch (const Installer::Problem& problem) {
            return problem.what();
        }
    }

    std::string attempt(const UpdateRequest& request, ImageDownload::Settings download = {}) const
    {
        return outcomeOf(installer(download), request);
    }

    // The staging folder as an install killed between its copy and its swap leaves it.
    void leaveKilledStaging() const
    {
        // A half-written program, the mark and mode owner_all: all the signs by which the
        // installer knows the folder as its own.
        writeFile(staging / UpdateInstaller::imageApp / "tarvel", "half a copy", fs::perms(0755));
        writeFile(staging / MarkedFolder::mark, "");
        fs::permissions(staging, fs::perms::owner_all);
    }
};

TEST_F(UpdateInstallerTest, AGoodUpdateIsSwappedInAndTheOldAppGoesToTheTrash)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image, .contentType = "application/x-tar"});
    auto request = requestFor(image);
    // Upper-case hex must match as well, since the digest is compared without regard to case.
    for (char& c : *request.sha256) // the published digest may be in capitals
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto oldApp = snapshot(installed);
    // The install must clear this leftover staging folder before its own copy.
    leaveKilledStaging();

    EXPECT_EQ(installer().install(request), installed);

    EXPECT_EQ(bundleVersion(installed), "1.1");
    // The swapped-in app passes the same requirement the installer checked it against.
    EXPECT_EQ(signing.checkBundle(installed, UpdateInstaller::updateRequirement()), 0);
    EXPECT_EQ(snapshot(trash / "files/Tarvel"), oldApp);
    // The Trash's info file records where the old app came from, on its own "Path=" line.
    const std::string info = readFile(trash / "info/Tarvel.trashinfo");
    EXPECT_NE(info.find("Path=" + installed.string() + "\n"), std::string::npos) << info;
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(isEmptyFolder(temporary));
    // The Host header carries the domain, not the loopback address, so resolving did not rewrite
    // the URL.
    EXPECT_EQ(server.requests().at(0).header("host"), domain + ":" + std::to_string(server.port()));
}

TEST_F(UpdateInstallerTest, ASecondUpdateFindsTheFirstOneInstalled)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    EXPECT_EQ(attempt(requestFor(image)), installed.string());
    // Now that 1.1 is installed, the same request is refused before anything changes.
    EXPECT_EQ(attempt(requestFor(image)), "This version is already installed.");
    // The Trash keeps both old apps apart.
    writeFile(trash / "files/Tarvel 2/marker", "taken");
    const std::string next = goodImage("1.2");
    server.reply("/Tarvel.tar", {.body = next});
    EXPECT_EQ(attempt(requestFor(next, "1.2")), installed.string());
    EXPECT_EQ(bundleVersion(trash / "files/Tarvel 3"), "1.1");
}

TEST_F(UpdateInstallerTest, ARedirectIsFollowedOnlyWithinTheProductsService)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    const struct {
        const char* name;
        std::string location;
        std::string outcome;
    } cases[] = {
        {"elsewhere", "https://127.0.0.1:" + std::to_string(server.port()) + "/Tarvel.tar", "The download failed."},
        {"the www. host", url("/Tarvel.tar", "www." + domain), installed.string()},
    };
    for (const auto& c : cases) {
        // /moved.tar answers 302 to the case's location; the reply is replaced in each round.
        server.reply("/moved.tar", {.status = 302, .headers = {{"Location", c.location}}});
        auto request = requestFor(image);
        request.url = url("/moved.tar");
        EXPECT_EQ(attempt(request), c.outcome) << c.name;
    }
}

// Each bad input is refused with its sentence and leaves the installed app, the install folder
// and the temporary folder as they were.
TEST_F(UpdateInstallerTest, EachBadUpdateIsRefusedAndChangesNothing)
{
    using Prepare = std::function<UpdateRequest(UpdateInstallerTest&)>;
    // Serves the image and asks for it as published.
    auto served = [](std::string image, std::string version = "1.1") -> Prepare {
        // The image and version are copied into the lambda, so each case serves its own image
        // whenever it is prepared.
        return [image, version](UpdateInstallerTest& t) {
            t.server.reply("/Tarvel.tar", {.body = image});
            return t.requestFor(image, version);
        };
    };
    auto signedApp = [](UpdateInstallerTest& t, const std::function<void(const fs::path&)>& edit) {
        const fs::path app = t.newApp("1.1", edit);
        t.signAndNotarize(app);
        return imageOf(app);
    };
    // A signed and notarized app changed by `edit` afterwards, served.
    auto changedAfterSigning = [served](std::function<void(const fs::path&)> edit) -> Prepare {
        // The app is signed and notarized first, and only then edited, so the signature describes
        // a folder that no longer matches.
        return [served, edit](UpdateInstallerTest& t) {
            const fs::path app = t.newApp("1.1");
            t.signAndNotarize(app);
            edit(app);
            return served(imageOf(app))(t);
        };
    };
    auto appWith = [](std::vector<TarEntry> extra) {
        // A minimal image: the app folder and an empty Info.json, then the case's own entries.
        std::vector<TarEntry> entries{{.path = "Tarvel.app", .type = AE_IFDIR, .mode = 0755},
                                      {.path = "Tarvel.app/Info.json", .content = "{}"}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        return testing::tarOf(entries);
    };
    const std::string outside = "An entry of the update lies outside its folder.";
    const std::string linkOut = "A link in the update leads outside its folder.";
    const std::string special = "The update holds something other than files and folders.";
    const std::string unsignedApp = "The update isn't signed and notarized by Tarvel. Nothing was changed.";

    const struct {
        const char* name;
        Prepare prepare;
        std::string sentence;
    } cases[] = {
        {"a host other than the product's",
         [](UpdateInstallerTest& t) {
             // A digest of "x" is enough here; the request is refused before any download, so
             // nothing is served.
             auto request = t.requestFor("x");
             request.url = "https://127.0.0.1:" + std::to_string(t.server.port()) + "/Tarvel.tar";
             return request;
         },
         "That update didn't come from tarvel."},
        {"plain HTTP",
         [](UpdateInstallerTest& t) {
             auto request = t.requestFor("x");
             request.url = "http://" + domain + "/Tarvel.tar";
             return request;
         },
         "That update didn't come from tarvel."},
        {"a digest of 63 characters",
         [](UpdateInstallerTest& t) {
             auto request = t.requestFor("x");
             // One character short of the 64 hex digits a SHA-256 digest has.
             request.sha256->pop_back();
             return request;
         },
         "That update didn't come from tarvel."},
        {"no version",
         [](UpdateInstallerTest& t) {
             auto request = t.requestFor("x");
             request.version.reset();
             return request;
         },
         "That update didn't come from tarvel."},
        {"the installed version", served("x", "1.0"), "This version is already installed."},
        {"an older version", served("x", "0.9.9"), "This version is already installed."},
        {"an answer of 404",
         [](UpdateInstallerTest& t) {
             auto request = t.requestFor("x");
             request.url = t.url("/missing.tar");
             return request;
         },
         "The download failed."},
        {"an answer of 201",
         [](UpdateInstallerTest& t) {
             const std::string image = t.goodImage();
             // The body is a good image, so only the status 201 makes this download fail.
             t.server.reply("/Tarvel.tar", {.status = 201, .body = image});
             return t.requestFor(image);
         },
         "The download failed."},
        {"another image than the published one",
         [](UpdateInstallerTest& t) {
             t.server.reply("/Tarvel.tar", {.body = t.goodImage()});
             return t.requestFor(t.goodImage());
         },
         "The download doesn't match the published checksum."},
        {"a digest that is not hex",
         [](UpdateInstallerTest& t) {
             const std::string image = t.goodImage();
             t.server.reply("/Tarvel.tar", {.body = image});
             auto request = t.requestFor(image);
             // The right length but not hex, so it can match no digest; it is refused as a
             // mismatch, not as a bad request.
             request.sha256 = std::string(64, 'z');
             return request;
         },
         "The download doesn't match the published checksum."},
        {"not a tar archive", served("this is no archive"), "The update can't be unpacked."},
        {"a path with ..", served(appWith({{.path = "Tarvel.app/../../escaped", .content = "x"}})), outside},
        {"an absolute path", served(appWith({{.path = "/tmp/tarvel-escaped", .content = "x"}})), outside},
        {"a link out of the folder",
         served(appWith({{.path = "Tarvel.app/up", .type = AE_IFLNK, .link = "../../.."}})), linkOut},
        {"a link to an absolute path",
         served(appWith({{.path = "Tarvel.app/etc", .type = AE_IFLNK, .link = "/etc"}})), linkOut},
        {"a hard link out of the folder",
         served(appWith({{.path = "Tarvel.app/passwd", .link = "../../etc/passwd", .hardlink = true}})), linkOut},
        {"a device node", served(appWith({{.path = "Tarvel.app/null", .type = AE_IFCHR}})), special},
        {"a pipe", served(appWith({{.path = "Tarvel.app/pipe", .type = AE_IFIFO}})), special},
        {"no Tarvel.app in the image",
         [served](UpdateInstallerTest& t) {
             // A valid app tree, but under another folder name than the one the installer looks
             // for.
             return served(testing::tarOf(testing::entriesOf(t.newApp("1.1"), "Other.app")))(t);
         },
         "The update isn't a Tarvel app."},
        {"unsigned", [served](UpdateInstallerTest& t) { return served(imageOf(t.newApp("1.1")))(t); }, unsignedApp},
        {"signed by another team",
         [served](UpdateInstallerTest& t) {
             const fs::path app = t.newApp("1.1");
             BundleSignature::sign(app, std::string(BuildSettings::bundleIdentifier),
                                   t.pki.identity("ZZZZZZZZZZ", {developerIDApplication}));
             BundleSignature::notarize(app, t.notary);
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"a leaf without the Developer ID marker",
         [served](UpdateInstallerTest& t) {
             const fs::path app = t.newApp("1.1");
             // The right team, but the leaf lacks the application marker.
             BundleSignature::sign(app, std::string(BuildSettings::bundleIdentifier), t.pki.identity(team));
             BundleSignature::notarize(app, t.notary);
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"another identifier",
         [served](UpdateInstallerTest& t) {
             const fs::path app = t.newApp("1.1");
             BundleSignature::sign(app, "tarvel.other", t.developer);
             BundleSignature::notarize(app, t.notary);
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"no notarization ticket",
         [served](UpdateInstallerTest& t) {
             const fs::path app = t.newApp("1.1");
             BundleSignature::sign(app, std::string(BuildSettings::bundleIdentifier), t.developer);
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"a ticket for another manifest",
         [served](UpdateInstallerTest& t) {
             // The ticket is taken from an app with one extra file, so it covers another manifest
             // than the one signed here.
             const fs::path other = t.newApp("1.1", [](const fs::path& app) { writeFile(app / "extra", "x"); });
             t.signAndNotarize(other);
             const fs::path app = t.newApp("1.1");
             BundleSignature::sign(app, std::string(BuildSettings::bundleIdentifier), t.developer);
             fs::copy_file(other / BundleLayout::notarizationFile, app / BundleLayout::notarizationFile);
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"a ticket from a signer who is no notary",
         [served](UpdateInstallerTest& t) {
             const fs::path app = t.newApp("1.1");
             BundleSignature::sign(app, std::string(BuildSettings::bundleIdentifier), t.developer);
             // Notarized by the developer, whose leaf lacks the notary marker.
             BundleSignature::notarize(app, t.developer);
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"a file changed after signing",
         [served](UpdateInstallerTest& t) {
             const fs::path app = t.newApp("1.1");
             t.signAndNotarize(app);
             // Changed after signing, so the file's digest no longer matches the signature.
             writeFile(app / "tarvel", "#!/bin/sh\necho changed\n", fs::perms(0755));
             return served(imageOf(app))(t);
         },
         unsignedApp},
        {"a script put beside the signature", changedAfterSigning([](const fs::path& app) {
             writeFile(app / "Signature/run.sh", "#!/bin/sh\necho unsigned\n", fs::perms(0755));
         }),
         unsignedApp},
        {"a folder put beside the signature",
         changedAfterSigning([](const fs::path& app) { fs::create_directory(app / "Signature/extra"); }), unsignedApp},
        {"an empty folder added after signing",
         changedAfterSigning([](const fs::path& app) { fs::create_directory(app / "plugins"); }), unsignedApp},
        {"another version inside",
         [served](UpdateInstallerTest& t) { return served(t.goodImage("1.2"), "1.1")(t); },
         "The update's version doesn't match."},
        {"no version inside",
         [served, signedApp](UpdateInstallerTest& t) {
             return served(signedApp(t, [](const fs::path& app) { writeFile(app / "Info.json", "{}"); }))(t);
         },
         "The update's version doesn't match."},
    };
    // After every case the app must be unchanged, the apps folder must hold it alone, the
    // temporary folder must be empty, and no Trash may exist.
    const auto before = snapshot(installed);
    ASSERT_TRUE(before);
    for (const auto& c : cases) {
        const auto request = c.prepare(*this);
        EXPECT_EQ(attempt(request), c.sentence) << c.name;
        EXPECT_EQ(snapshot(installed), before) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "apps"), {}), 1) << c.name;
        EXPECT_FALSE(fs::exists(staging)) << c.name;
        EXPECT_TRUE(isEmptyFolder(temporary)) << c.name;
        EXPECT_FALSE(fs::exists(trash)) << c.name;
    }
    // No entry escaped: neither the absolute path nor the path reached through "..".
    EXPECT_FALSE(fs::exists("/tmp/tarvel-escaped"));
    EXPECT_FALSE(fs::exists(root.path() / "escaped"));
}

// An image past the size limit is refused while it streams in, whether or not the server
// declares its length up front.
TEST_F(UpdateInstallerTest, AnImageTooBigIsCutOff)
{
    const std::string image = goodImage();
    // One byte below the image's size, so even the true image is too big.
    ImageDownload::Settings small{.sizeLimit = image.size() - 1};
    const struct {
        const char* name;
        testing::TestServer::Reply reply;
    } cases[] = {
        {"declared length", {.body = image}},
        {"chunked", {.body = image.substr(0, 1024), .chunked = true, .repeat = 4096}},
    };
    for (const auto& c : cases) {
        server.reply("/Tarvel.tar", c.reply);
        // Going over the limit is reported as a checksum mismatch, and the partial file is not
        // kept.
        EXPECT_EQ(attempt(requestFor(image), small), "The download doesn't match the published checksum.") << c.name;
        EXPECT_TRUE(isEmptyFolder(temporary)) << c.name;
    }
    // The server sent less than its full 4 MiB, so the download stopped while streaming instead of
    // reading to the end.
    EXPECT_LT(server.streamedBytes(), 1024u * 4096u);
    EXPECT_EQ(ImageDownload::sizeLimit, 314'572'799u);
}

// Folders come out with the modes the signature lists, whatever the Updater's umask: an image
// whose folders say otherwise is refused, and a good one installs exactly as signed.
TEST_F(UpdateInstallerTest, FoldersGetTheirSignedModesWhateverTheUmask)
{
    const fs::path app = newApp("1.1");
    // One folder gets a mode other than the default before signing, so the modes the signature
    // lists are not all alike.
    fs::permissions(app / "share", fs::perms(0750));
    signAndNotarize(app);
    const auto signedModes = snapshot(app)->folders;
    auto entries = testing::entriesOf(app, UpdateInstaller::imageApp);
    for (auto& entry : entries)
        if (entry.type == AE_IFDIR)
            entry.mode = 0777;
    const std::string good = imageOf(app);
    const std::string opened = testing::tarOf(entries);

    // Each round runs under an umask of 0 and of 077, so a mode that came from the umask would
    // differ between the rounds.
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        server.reply("/Tarvel.tar", {.body = opened});
        const std::string refused = attempt(requestFor(opened));
        server.reply("/Tarvel.tar", {.body = good});
        const std::string outcome = attempt(requestFor(good));
        ::umask(previous);

        EXPECT_EQ(refused, "The update isn't signed and notarized by Tarvel. Nothing was changed.");
        EXPECT_EQ(outcome, installed.string());
        // Under either mask the installed folders carry exactly the signed modes.
        EXPECT_EQ(snapshot(installed)->folders, signedModes);
        // Back to the old app for the next round.
        fs::remove_all(installed);
        makeApp(installed, "1.0");
    }
}

// A killed install leaves its work folder (the image and what was unpacked from it, and the mark
// that makes it the Updater's) and perhaps its staging folder, marked likewise. The Updater's
// start, and the next install, remove what no running install holds, and nothing else: not a
// folder of the user's, whatever its name.
TEST_F(UpdateInstallerTest, WhatAKilledInstallLeftIsSweptAway)
{
    struct Item {
        std::string name;
        fs::perms mode;
        bool marked; // by the install that made it
        bool held; // by a running install
        bool swept;
    };
    // Only the first item may be swept; the others are kept because they are unmarked, held by a
    // lock, open to others, of another prefix, or of another name length.
    const Item items[] = {
        {"tarvel-update-a1B2c3", fs::perms(0700), true, false, true},
        {"tarvel-notes1", fs::perms(0700), false, false, false}, // the user's own
        {"tarvel-update-notes1", fs::perms(0700), false, false, false}, // the user's own too
        {"tarvel-update-live00", fs::perms(0700), true, true, false},
        {"tarvel-update-open00", fs::perms(0755), true, false, false},
        {"tarvel-shot-a1B2c3", fs::perms(0700), true, false, false},
        {"tarvel-update-a1B2c3d4", fs::perms(0700), true, false, false},
    };
    const auto leave = [&] {
        for (const auto& item : items) {
            // A 4096-byte image stands in for what a killed install downloaded.
            writeFile(temporary / item.name / "image.tar", std::string(4096, 'x'));
            if (item.marked)
                writeFile(temporary / item.name / MarkedFolder::mark, "");
            fs::permissions(temporary / item.name, item.mode);
        }
        // A file whose name fits the pattern is still never swept, since only folders are.
        writeFile(temporary / "tarvel-update-file00", "a file, not a folder");
        leaveKilledStaging();
    };
    std::vector<int> holds;
    const auto check = [&](bool stagingSwept) {
        for (const auto& item : items)
            EXPECT_EQ(fs::exists(temporary / item.name), !item.swept) << item.name;
        EXPECT_TRUE(fs::exists(temporary / "tarvel-update-file00"));
        EXPECT_EQ(fs::exists(staging), !stagingSwept);
    };
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});

    leave();
    for (const auto& item : items) {
        if (!item.held)
            continue;
        // An exclusive flock on the folder marks it as held by a running install. The locks stay
        // until the end of the test, across all three rounds.
        holds.push_back(::open((temporary / item.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(holds.back(), LOCK_EX), 0);
    }
    {
        SCOPED_TRACE("at the Updater's start");
        // The sweep at start takes the unheld marked work folder and the marked staging folder.
        installer().sweepLeftovers();
        check(true);
    }
    {
        SCOPED_TRACE("while an install holds the install folder");
        leave();
        // With the install folder locked, the sweep still clears the temporary folder but leaves
        // the staging folder, which the lock holder may be using.
        const int folder = ::open((root.path() / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
        installer().sweepLeftovers();
        ::close(folder);
        check(false);
    }
    {
        SCOPED_TRACE("by the next install");
        leave();
        // An install sweeps before it works, so the same leftovers are gone afterwards.
        EXPECT_EQ(attempt(requestFor(image)), installed.string());
        check(true);
    }
    for (const int hold : holds)
        ::close(hold);
}

// The Updater's own start sweeps the temporary folder it is given ($TMPDIR) and the folder of its
// bundle in the same way: a folder of the user's named as the work folders of earlier versions
// were, one at the staging path beside the bundle, and their files, are still there once the
// Updater answers on its socket; a marked work folder that no install holds is gone.
TEST(UpdaterStart, LeavesTheUsersOwnFolders)
{
    const testing::TempFolder folder{"tarvel-updater-start"};
    // The staging path beside the test bundle, where a user's folder is planted.
    const fs::path planted = fs::path(TARVEL_TEST_BUNDLE).parent_path() / UpdateInstaller::stagingName;
    fs::remove_all(planted);
    writeFile(planted / "notes.txt", "mine");
    fs::permissions(planted, fs::perms(0700));
    // The destructor removes the planted folder even when an assertion below ends the test early,
    // and ignores any error while doing so.
    const struct RemovedAfter {
        fs::path path;
        ~RemovedAfter()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removePlanted{planted};
    const fs::path temporary = folder.path() / "tmp";
    const fs::path runtime = folder.path() / "run";
    writeFile(temporary / "tarvel-notes1" / "notes.txt", "mine");
    fs::permissions(temporary / "tarvel-notes1", fs::perms(0700));
    writeFile(temporary / "tarvel-update-a1B2c3" / "image.tar", "left by a killed install");
    writeFile(temporary / "tarvel-update-a1B2c3" / MarkedFolder::mark, "");
    fs::permissions(temporary / "tarvel-update-a1B2c3", fs::perms(0700));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms(0700));

    // TMPDIR, XDG_RUNTIME_DIR and HOME all point into the test folder, so the Updater sweeps and
    // listens only there.
    const auto started = testing::spawn(TARVEL_TEST_BUNDLE "/tarvel-updater", {},
                                        {{"TMPDIR", temporary.string()},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"HOME", (folder.path() / "home").string()}});
    ASSERT_TRUE(started);
    const pid_t updater = *started;
    // It sweeps before it listens.
    const auto giveUp = std::chrono::steady_clock::now() + testing::hangLimit;
    int status = 0;
    bool ended = false;
    // The Updater sweeps before it listens, so once its socket answers the sweep is done. The loop
    // stops early if the process exits, and gives up at the hang limit.
    while (!Ipc::answers(runtime / "tarvel.wallet.updater") && std::chrono::steady_clock::now() < giveUp) {
        if (::waitpid(updater, &status, WNOHANG) == updater) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A still-running Updater is stopped and reaped, so nothing outlives the test.
    if (!ended) {
        ::kill(updater, SIGTERM);
        testing::exitStatusOf(updater);
    }
    // Ending before it answered means the start failed, and the checks below would say nothing.
    ASSERT_FALSE(ended) << "the Updater stopped at start";

    EXPECT_EQ(readFile(temporary / "tarvel-notes1" / "notes.txt"), "mine");
    EXPECT_EQ(readFile(planted / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(temporary / "tarvel-update-a1B2c3"));
}

TEST_F(UpdateInstallerTest, AFailedSwapRemovesTheCopy)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    // With the installed app gone, the swap fails with ENOENT, whose text appears in the sentence.
    fs::remove_all(installed);
    EXPECT_EQ(attempt(requestFor(image)), "Couldn't replace Tarvel (No such file or directory).");
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(isEmptyFolder(temporary));
}

// As an ordinary user: the superuser writes to any folder. The report lists what went otherwise.
// The server's threads run meanwhile, so the user changes on a thread, not in a forked child.
TEST_F(UpdateInstallerTest, AnInstallFolderThatCantBeWrittenIsNamed)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    // Read here, before the user changes, because that user may not be able to read the server's
    // authority file.
    const std::string authority = readFile(testing::TestServer::authorityFile());
    const std::string seen = testing::onAThreadAsOrdinaryUser([&] {
        // The app, its folders and the server's authority as that user's own.
        const testing::TempFolder own{"tarvel-install"};
        const fs::path apps = own.path() / "apps";
        const fs::path app = apps / "Tarvel";
        makeApp(app, "1.0");
        fs::create_directories(own.path() / "tmp");
        writeFile(own.path() / "authority.pem", authority);
        const auto before = snapshot(app);
        // 0555 lets the user read the apps folder but not create or rename anything in it.
        fs::permissions(apps, fs::perms(0555));
        const ImageDownload::Settings download{.authorityFile = own.path() / "authority.pem"};
        const std::string outcome =
            outcomeOf(installerOf({app, own.path() / "tmp", own.path() / "Trash", download}), requestFor(image));
        // Write permission is given back so the TempFolder can be removed.
        fs::permissions(apps, fs::perms(0755));
        std::string report;
        // Every difference from what is expected is added to the report, so an empty report means
        // all went as expected.
        if (outcome != "Tarvel can't write to " + apps.string() + ". Install the update from tarvel/download.")
            report += "answered: " + outcome + "\n";
        if (!before || snapshot(app) != before)
            report += "the app changed\n";
        if (!isEmptyFolder(own.path() / "tmp"))
            report += "the temporary folder isn't empty\n";
        return report;
    });
    EXPECT_EQ(seen, "");
}

// A folder of the user's at the staging path, not marked as the Updater's, is never removed: not
// as the Updater starts, not by an install, which stops and leaves the installed app as it was.
TEST_F(UpdateInstallerTest, AStagingFolderOfTheUsersIsLeftAlone)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    writeFile(staging / "notes.txt", "mine");
    // Owner-only like a real staging folder, but with no mark.
    fs::permissions(staging, fs::perms::owner_all);
    const auto before = snapshot(installed);

    installer().sweepLeftovers();
    // The install stops at the occupied staging path and names the folder it can't write to.
    EXPECT_EQ(attempt(requestFor(image)), "Tarvel can't write to " + (root.path() / "apps").string()
                                              + ". Install the update from tarvel/download.");

    EXPECT_EQ(readFile(staging / "notes.txt"), "mine");
    // Exactly the one file remains: nothing was copied into the user's folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), {}), 1);
    EXPECT_EQ(snapshot(installed), before);
    EXPECT_TRUE(isEmptyFolder(temporary));
}

// Two installs into one folder share the staging path: the second waits for the first.
TEST_F(UpdateInstallerTest, AnInstallWaitsWhileAnotherHoldsTheInstallFolder)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    // Taking the lock that an install takes on its install folder.
    const int folder = ::open((root.path() / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    auto waiting = std::async(std::launch::async, [&] { return attempt(requestFor(image)); });
    // The install is still waiting after 300 ms, and the server saw no request, so the wait comes
    // before the download.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(server.requests().empty());
    ::close(folder); // lets go of the lock
    EXPECT_EQ(waiting.get(), installed.string());
}

// A server the download can't trust is a failure without a sentence of the installer's own.
TEST_F(UpdateInstallerTest, AServerThatIsNotTrustedFailsTheTransport)
{
    const std::string image = goodImage();
    server.reply("/Tarvel.tar", {.body = image});
    const fs::path otherAuthority = root.path() / "other-authority.pem";
    // The PKI's anchor, which did not sign the server's certificate, so the connection can't be
    // trusted.
    writeFile(otherAuthority, pki.anchorPEM());
    try {
        installer({.authorityFile = otherAuthority}).install(requestFor(image));
        ADD_FAILURE() << "installed over a connection it could not trust";
    } catch (const Installer::Problem& problem) {
        ADD_FAILURE() << "a transport failure became a refusal: " << problem.what();
    } catch (const std::exception&) {
    }
    // No request reached the server, since the connection failed before any HTTP was sent, and
    // nothing was left in the temporary folder.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(isEmptyFolder(temporary));
}

// The whole road of an update in place, with real processes: the installed signed app asks its
// bundle's Updater (started by that call) for the published signed update, quits, and is reopened
// from the new bundle, whose first call of the Updater is heard. The old app and the old Updater
// are the replaced bundle's programs by then: the old app makes no call from there, and the old
// Updater stops listening, so the new app starts its own bundle's.
TEST_F(UpdateInstallerTest, AnUpdateInPlaceReopensTheNewAppAndItReachesItsUpdater)
{
    const auto bundleOf = [](const fs::path& folder, const std::string& version) {
        // Both bundles carry the real test app and the real Updater, so the old and new Updaters
        // are distinct programs.
        fs::copy_file(TARVEL_TEST_APP, folder / "tarvel", fs::copy_options::overwrite_existing);
        fs::copy_file(TARVEL_TEST_UPDATER, folder / "tarvel-updater");
        writeFile(folder / "Info.json", R"({"CFBundleShortVersionString":")" + version + R"("})");
    };
    bundleOf(installed, "1.0.0");
    signAndNotarize(installed);
    const fs::path update = newApp("1.1.0", [&](const fs::path& app) { bundleOf(app, "1.1.0"); });
    signAndNotarize(update);
    const std::string image = imageOf(update);
    server.reply("/Tarvel.tar", {.body = image});

    // What the stand-ins take from the system in the product, and the app's feed.
    const fs::path world = root.path();
    // The anchor, authority, resolve entry and feed are read by the spawned processes from the
    // folder named by TARVEL_TEST_WORLD.
    writeFile(world / "anchor.pem", pki.anchorPEM());
    fs::copy_file(testing::TestServer::authorityFile(), world / "authority.pem");
    const std::string port = std::to_string(server.port());
    writeFile(world / "resolve", domain + ":" + port + ":127.0.0.1\n");
    const auto request = requestFor(image, "1.1.0");
    // The feed carries the same URL, digest and size as a request for this image.
    writeFile(world / "feed.json", nlohmann::json({{"version", "1.1.0"}, {"url", *request.url},
                                                   {"sha256", *request.sha256}, {"size", *request.size}})
                                       .dump());
    const fs::path runtime = world / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // Watches the service's socket, to tell which program ends up listening on it.
    const testing::ListenerEnd updaterLeft(runtime / UpdaterXPC::serviceName);

    const auto oldApp = testing::spawn((installed / "tarvel").string(), {},
                                       {{"TARVEL_TEST_WORLD", world.string()}, {"XDG_RUNTIME_DIR", runtime.string()}});
    ASSERT_TRUE(oldApp.has_value());
    // The old app asks for the update, reports "quit" and exits; by then the swap is done.
    EXPECT_EQ(testing::exitStatusOf(*oldApp), 0);
    ASSERT_EQ(readFile(world / "report"), "1.0.0: quit\n");
    EXPECT_EQ(bundleVersion(installed), "1.1.0");
    EXPECT_EQ(bundleVersion(trash / "files/Tarvel"), "1.0.0");

    // The new app is the Updater's relaunch, not this test's child: its report tells when it ran.
    const auto giveUp = std::chrono::steady_clock::now() + testing::hangLimit;
    // The three lines the report holds once the new app has run: the old app quit, the new app was
    // reopened, and its own update call was refused because 1.1.0 is installed.
    const std::string reopened = "1.0.0: quit\n1.1.0: reopened\n1.1.0: This version is already installed.\n";
    // The new app is started by the Updater, not this test, so the test polls its report until it
    // is long enough or the hang limit passes.
    while (readFile(world / "report").size() < reopened.size() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readFile(world / "report"), reopened);
    const auto updater = updaterLeft.listener();
    ASSERT_TRUE(updater.has_value());
    // The listener is the Updater inside the new bundle, compared by canonical path.
    EXPECT_EQ(updater->program, fs::canonical(installed) / "tarvel-updater") << "the new bundle's Updater";
}

} // namespace
} // namespace tarvel
