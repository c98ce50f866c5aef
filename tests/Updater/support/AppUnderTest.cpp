// The app's side of an update as the app runs it, for the in-place update test: copied into the
// test's bundles as their `tarvel`. It reads its feed, its settings and where to report from the
// folder named by TARVEL_TEST_WORLD, and reaches the Updater as the app does (its own bundle's
// tarvel-updater on the socket in $XDG_RUNTIME_DIR, started when none answers).
//
// Started without a recorded install, it checks the feed, lets the update client install the
// update by itself and reports "<version>: quit" once the client has made it quit, or the
// client's failure. Reopened after an install, it reports "<version>: reopened" and then the
// answer to its first call of the Updater: an install of the version it runs, which an Updater
// that hears it refuses.
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Model/Updates.hpp"
#include "support/FileText.hpp"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace tarvel;
namespace fs = std::filesystem;

void report(const fs::path& world, const std::string& line)
{
    std::ofstream(world / "report", std::ios::app) << line << "\n" << std::flush;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* worldName = std::getenv("TARVEL_TEST_WORLD");
    if (worldName == nullptr)
        return 2;
    const fs::path world(worldName);
    const auto feed = JSONValue::parse(testing::readFile(world / "feed.json"));
    if (!feed)
        return 2;

    UpdateServices services = UpdateServices::standard();
    services.settings = std::make_shared<QSettings>(QString::fromStdString((world / "settings.ini").string()),
                                                    QSettings::IniFormat);
    services.feedURL = "https://tarvel.app/feed.json";
    services.fetchFeed = [&feed](const std::string&) { return *feed; };
    const std::string version = services.runningVersion;
    Updates updates(services);

    if (updates.consumeUpdatedTo()) {
        report(world, version + ": reopened");
        const UpdateReply reply = services.updater->callUpdater(
            UpdateRequest{.v = 1, .kind = "install", .url = jsonString(*feed, "url", 300),
                          .sha256 = jsonString(*feed, "sha256", 64), .version = version, .size = std::nullopt,
                          .pid = std::nullopt});
        report(world, version + ": " + (reply.ok ? std::string("installed") : reply.error.value_or("")));
        return 0;
    }
    updates.check(true, [&] {
        const std::string sentence = updates.state().sentence().toStdString();
        report(world, version + ": " + (sentence.empty() ? "nothing installed" : sentence));
        QCoreApplication::exit(1);
    });
    const int status = QCoreApplication::exec();
    if (status == 0)
        report(world, version + ": quit");
    return status;
}
