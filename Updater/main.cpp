// tarvel-updater: installs published updates and reopens the app after one, for the app alone.
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Updater/Trash.hpp"
#include "Updater/UpdateInstaller.hpp"
#include "Updater/UpdaterProcess.hpp"

#include <filesystem>

int main()
{
    using namespace tarvel;
    const LinuxCodeSigning signing;
    return UpdaterProcess::run(signing, [](const std::filesystem::path& bundle) {
        return UpdateInstaller::Settings{.installedApp = bundle,
                                         .temporaryFolder = std::filesystem::temp_directory_path(),
                                         .trash = Trash::homeTrash(),
                                         .download = {}};
    });
}
