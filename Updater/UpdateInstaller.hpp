#pragma once

#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Updater/ImageDownload.hpp"
#include "Updater/UpdaterService.hpp"

#include <filesystem>
#include <string>

namespace tarvel {

// Installs a published update in place of the installed app: checks that the request names a
// newer version on the product's own service, downloads the image (a tar archive of the app
// bundle) and compares its SHA-256 with the published one, unpacks it into a private folder,
// verifies the app in it (signed by the product's team through a Developer ID chain, notarized,
// the requested version), copies it into a staging folder beside the installed app, verifies the
// copy again, swaps the two apps in one atomic rename and moves the old one to the Trash. The
// installed app is touched only by that swap. Installs into the same folder wait for each other:
// they share the staging folder. Each install works in a private folder of its own, locked while
// it runs; that folder and the staging folder are marked as the Updater's (MarkedFolder), so that
// what a killed install left is told apart from anything else and removed.
class UpdateInstaller : public Installer {
public:
    struct Settings {
        // The installed app's bundle folder.
        std::filesystem::path installedApp;
        // Where each install makes its private working folder.
        std::filesystem::path temporaryFolder;
        // The Trash that receives the old app (Trash::homeTrash() for the user's own).
        std::filesystem::path trash;
        ImageDownload::Settings download;
    };

    // The folder of the app inside the image, and the staging folder beside the installed app,
    // which holds the copy under the same name.
    static constexpr const char* imageApp = "Tarvel.app";
    static constexpr const char* stagingName = ".Tarvel.update.app";

    UpdateInstaller(Settings settings, const LinuxCodeSigning& signing);

    std::filesystem::path install(const UpdateRequest& request) override;

    // Removes what installs killed before their end left behind: the work folders they marked as
    // the Updater's in the temporary folder, and the staging folder, marked likewise, unless an
    // install is running; nothing else, whatever its name. Each install sweeps too; the Updater
    // sweeps once as it starts. Never throws.
    void sweepLeftovers() const;

    // What an update's app must satisfy: the build's anchor, the app's identifier, a Developer ID
    // intermediate and leaf, the product's team and a notarization ticket.
    static std::string updateRequirement();

private:
    void verify(const std::filesystem::path& app, const std::string& version) const;
    std::filesystem::path download(const UpdateRequest& request, const std::filesystem::path& work) const;

    Settings settings_;
    const LinuxCodeSigning& signing_;
};

} // namespace tarvel
