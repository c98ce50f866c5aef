#include "TARVEL/TARVELApp/ScreenshotRun.hpp"

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Signer/support/SignerProcess.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every remote service on a loopback port where nothing listens: the run never reaches a network.
EndpointSettings nowhere()
{
    const std::string dead = "https://127.0.0.1:9";
    EndpointSettings settings = EndpointSettings::builtIn();
    for (auto& [chain, urls] : settings.evmRPCURLs)
        urls = {dead};
    settings.solanaRPCURLs = {dead};
    settings.tronGridBase = dead;
    settings.bitcoinExplorerBase = dead;
    settings.priceAPIBase = dead;
    settings.relayBase = dead + "/api/relay/";
    settings.tarvelSiteBase = dead;
    settings.lifiBase = dead;
    return settings;
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QImage picture(const fs::path& file)
{
    const std::string bytes = contents(file);
    return QImage::fromData(QByteArray::fromStdString(bytes), "PNG");
}

// The real Signer program with a wallet folder of its own, and each run on a fresh model of the
// app's kind (its refresh leaves the sample account alone) that reaches no network.
class ScreenshotRunTest : public ::testing::Test {
protected:
    ScreenshotRunTest() { testing::widgetApp(); }

    struct Result {
        std::optional<int> status;
        std::string printed;
        std::unique_ptr<WalletModel> model;
    };

    Result run(ScreenshotOptions options, std::optional<fs::path> into)
    {
        WalletServices services{files.settings(), Timers::qt(), [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        services.screenshotMode = true;
        Result result;
        result.model = std::make_unique<WalletModel>(std::move(services));
        std::ostringstream out;
        ScreenshotRun::Setup setup{std::move(options), std::move(into), ScreenshotWaits{0ms, 40, 0ms}, &out,
                                   [&result](int status) { result.status = status; }};
        ScreenshotRun shot(*result.model, std::move(setup));
        shot.start();
        EXPECT_TRUE(testing::processEventsUntil([&] { return result.status.has_value(); }));
        result.printed = out.str();
        return result;
    }

    fs::path text() const { return folder.path() / ScreenshotRun::textName; }
    fs::path png() const { return folder.path() / ScreenshotRun::pictureName; }

    std::optional<Endpoints::TestOverride> endpoints{nowhere()};
    testing::SignerProcess signer;
    testing::TempSettings files;
    testing::TempFolder folder{"tarvel-shot-test"};
};

TEST_F(ScreenshotRunTest, TheDemoWalletsReceivePageIsWrittenWithItsAddresses)
{
    const Result result = run({.demo = true, .page = "receive"}, folder.path());
    EXPECT_EQ(result.status, 0);

    const WalletAddresses demo = WalletAddresses::fromWords(SecureString(DemoWallet::phrase));
    EXPECT_EQ(contents(text()), "ADDRS " + demo.evm + " " + demo.tron + " " + demo.solana + "\n");
    const QImage image = picture(png());
    EXPECT_EQ(image.size(), QSize(840, 1160));
    EXPECT_FALSE(image.hasAlphaChannel()) << "opaque";
    EXPECT_EQ(result.printed, text().string() + "\n" + png().string() + "\n");

    EXPECT_EQ(result.model->page(), WalletModel::Page(WalletModel::Page::Kind::receive));
    EXPECT_EQ(result.model->receiveTab(), 0);
    ASSERT_TRUE(result.model->account()) << "the sample account stays through the refresh";
    EXPECT_EQ(result.model->account()->transactions.size(), 5u);

    // A second run finds the wallet and leaves the Signer alone: asking it to make one again would
    // be refused, and the refusal would show as an ERROR line.
    const Result again = run({.demo = true, .page = "receive:qr"}, folder.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(contents(text()), "ADDRS " + demo.evm + " " + demo.tron + " " + demo.solana + "\n");
    EXPECT_EQ(again.model->receiveTab(), 1);
}

TEST_F(ScreenshotRunTest, WithoutAWalletTheTextIsEmptyAndDarkChangesTheBackground)
{
    struct Case {
        bool dark;
        QColor background;
    };
    for (const Case& item : {Case{false, QColor(237, 237, 240)}, Case{true, QColor(33, 33, 36)}}) {
        SCOPED_TRACE(item.dark ? "dark" : "light");
        // A page name without a wallet renders at once, the onboarding page.
        const Result result = run({.dark = item.dark, .page = "receive"}, folder.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(contents(text()), "");
        EXPECT_TRUE(result.model->stack().empty());
        const QImage image = picture(png());
        ASSERT_EQ(image.size(), QSize(840, 1160));
        for (const QPoint corner : {QPoint(2, 2), QPoint(2, 1157), QPoint(837, 1157)})
            EXPECT_EQ(image.pixelColor(corner), item.background) << corner.x() << "," << corner.y();
    }
}

TEST_F(ScreenshotRunTest, APictureThatCannotBeWrittenEndsWithStatusOne)
{
    struct Case {
        const char* name;
        std::optional<fs::path> folder;
    };
    const std::vector<Case> cases = {
        {"no folder", std::nullopt},
        {"a folder that is not there", folder.path() / "missing"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const Result result = run({}, item.folder);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.printed, "") << "no path of a file that was not written";
    }
    // The picture's name taken by a folder: the text is still written.
    fs::create_directory(png());
    const Result result = run({}, folder.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.printed, text().string() + "\n");
}

TEST_F(ScreenshotRunTest, LinksAtTheFileNamesAreReplacedNotFollowed)
{
    testing::TempFolder elsewhere("tarvel-shot-other");
    const fs::path victim = elsewhere.path() / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, text());
    fs::create_symlink(victim, png());

    EXPECT_EQ(run({}, folder.path()).status, 0);
    EXPECT_EQ(contents(victim), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(text())));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(png())));
}

TEST(ScreenshotOptions, TheCommandLine)
{
    struct Case {
        QStringList arguments;
        ScreenshotOptions options;
    };
    const std::vector<Case> cases = {
        {{"tarvel", "--shot"}, {}},
        {{"tarvel", "--shot", "--dark", "--demo"}, {.dark = true, .demo = true, .page = std::nullopt}},
        {{"tarvel", "--shot", "--page=token:sol:usdc", "--page=send"}, {.page = "token:sol:usdc"}},
        {{"tarvel", "--shot", "--page="}, {.page = ""}},
        {{"tarvel", "--shot", "--Dark", "--demo=1", "--page"}, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.arguments.join(' ').toStdString());
        EXPECT_EQ(ScreenshotOptions::from(item.arguments), item.options);
    }
}

TEST(ScreenshotFolder, APrivateFolderInTheRuntimeFolderOrElseAFreshOne)
{
    enum class Setting { fresh, folderThere, link, openToOthers };
    struct Case {
        const char* name;
        Setting setting;
        bool inRuntime;
    };
    const std::vector<Case> cases = {
        {"made anew", Setting::fresh, true},
        {"made before", Setting::folderThere, true},
        {"a link in its place", Setting::link, false},
        {"open to others", Setting::openToOthers, false},
    };
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        testing::TempFolder runtime("tarvel-runtime");
        testing::TempFolder other("tarvel-other");
        const fs::path own = runtime.path() / "tarvel";
        if (item.setting == Setting::folderThere) {
            fs::create_directory(own);
            fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
        }
        if (item.setting == Setting::link)
            fs::create_directory_symlink(other.path(), own);
        if (item.setting == Setting::openToOthers) {
            fs::create_directory(own);
            fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::replace);
        }
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));

        const auto folder = screenshotFolder();
        ASSERT_TRUE(folder);
        EXPECT_TRUE(Ipc::isPrivateDirectory(*folder));
        if (item.inRuntime) {
            EXPECT_EQ(*folder, own);
        } else {
            EXPECT_NE(folder->parent_path(), runtime.path());
            EXPECT_NE(*folder, other.path());
            fs::remove_all(*folder);
        }
    }
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace tarvel
