// The Updater as tarvel-updater runs it, for the in-place update test: copied into the test's
// bundles as their `tarvel-updater`. What the product's program takes from the system (the
// signature's anchor, the Trash, the temporary folder, the address of the update server) it
// takes from the folder named by TARVEL_TEST_WORLD: anchor.pem, Trash/, tmp/, the loopback
// server's authority.pem, and `resolve` with a "host:port:address" entry on each line.
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Updater/UpdaterProcess.hpp"
#include "support/FileText.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

int main()
{
    using namespace tarvel;
    const char* worldName = std::getenv("TARVEL_TEST_WORLD");
    if (worldName == nullptr)
        return 2;
    const fs::path world(worldName);
    const LinuxCodeSigning signing(testing::readFile(world / "anchor.pem"));
    return UpdaterProcess::run(signing, [&world](const fs::path& bundle) {
        return UpdateInstaller::Settings{
            .installedApp = bundle,
            .temporaryFolder = world / "tmp",
            .trash = world / "Trash",
            .download = {.sizeLimit = ImageDownload::sizeLimit,
                         .authorityFile = world / "authority.pem",
                         .resolve = linesOf(world / "resolve")}};
    });
}
