#include "TARVEL/TARVELApp/ScreenshotRun.hpp"

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/support/ListenerEnd.hpp"
#include "Signer/support/SignerProcess.hpp"
#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TarvelKit/Signing/SignerXPC.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"
#include "support/FileText.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/Spawned.hpp"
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
#include <set>
#include <string>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::readFile;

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

QImage picture(const fs::path& file)
{
    const std::string bytes = readFile(file);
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

    // On the fixture's Signer unless another is named.
    Result run(ScreenshotOptions options, std::optional<fs::path> into, std::optional<Ipc::Endpoint> other = std::nullopt)
    {
        WalletServices services{files.settings(), Timers::qt(), [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(other.value_or(signer.endpoint()));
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
    EXPECT_EQ(readFile(text()), "ADDRS " + demo.evm + " " + demo.tron + " " + demo.solana + "\n");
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
    EXPECT_EQ(readFile(text()), "ADDRS " + demo.evm + " " + demo.tron + " " + demo.solana + "\n");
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
        EXPECT_EQ(readFile(text()), "");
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

// The test wallet is made only on the word of a Signer that answered that there is no wallet. A
// Signer out of reach, or one that can't read its wallet file, may hold the user's own: the run
// writes the error, draws nothing, ends with status 1 and leaves the wallet folder as it was.
TEST_F(ScreenshotRunTest, TheDemoWalletWaitsForASignerThatSaysThereIsNone)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const Case cases[] = {
        // A folder in the file's place can't be read by anybody, root included.
        {"a wallet file the Signer can't read", [&] { fs::create_directories(signer.walletFile()); },
         "The wallet file couldn't be read: Is a directory."},
        {"no Signer", [&] { signer.killHard(); }, "The Signer isn't running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const Result result = run({.demo = true, .page = "receive"}, folder.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(readFile(text()), "ERROR " + c.error + "\n");
        EXPECT_FALSE(fs::exists(png()));
        EXPECT_EQ(result.printed, text().string() + "\n");
        EXPECT_TRUE(fs::is_directory(signer.walletFile()));
        // The wallet's folder holds it and the Signer's lock on it, nothing more.
        EXPECT_EQ(std::distance(fs::directory_iterator(signer.walletFile().parent_path()), {}), 2);
    }
}

// The run itself holds back: whatever a Signer that refused the status read would do with a
// request to make the test wallet, it never gets one.
TEST_F(ScreenshotRunTest, AfterARefusedStatusReadTheDemoRunAsksNothingMore)
{
    testing::FakeSigner refusing;
    refusing.answerWith([](const nlohmann::json& request) -> std::string {
        if (request.value("kind", "") == "status")
            return R"({"v":1,"ok":false,"error":"The wallet file couldn't be read: Input/output error."})";
        return R"({"v":1,"ok":true,"status":{"locked":false,"evm":"0x00000000000000000000000000000000000000aa"}})";
    });
    const Result result = run({.demo = true, .page = std::nullopt}, folder.path(), refusing.endpoint());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(text()), "ERROR The wallet file couldn't be read: Input/output error.\n");
    std::vector<std::string> kinds;
    for (const auto& request : refusing.requests())
        kinds.push_back(request.value("kind", ""));
    EXPECT_EQ(kinds, std::vector<std::string>{"status"});
}

TEST_F(ScreenshotRunTest, LinksAtTheFileNamesAreReplacedNotFollowed)
{
    testing::TempFolder elsewhere("tarvel-shot-other");
    const fs::path victim = elsewhere.path() / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, text());
    fs::create_symlink(victim, png());

    EXPECT_EQ(run({}, folder.path()).status, 0);
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(text())));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(png())));
}

// The tests' bundle's own app, run to its end, for a user whose home, settings and data live in a
// folder of the test's own; the runtime folder may be shared with another such user. The Signer
// the app starts for itself is stopped when the object goes.
class AppUser {
public:
    AppUser(const fs::path& home, const fs::path& runtime) : home_(home), runtime_(runtime)
    {
        fs::create_directories(home_ / "data");
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }
    // Stops the Signer the app started, if it still runs.
    ~AppUser() { testing::ListenerEnd{signerSocket()}; }
    AppUser(const AppUser&) = delete;
    AppUser& operator=(const AppUser&) = delete;

    // The exit status of `tarvel` with these arguments, offscreen; -1 when it didn't end by itself.
    int run(const std::vector<std::string>& arguments) const
    {
        const auto app = testing::spawn(TARVEL_TEST_BUNDLE "/tarvel", arguments,
                                        {{"HOME", home_.string()},
                                         {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                         {"XDG_DATA_HOME", (home_ / "data").string()},
                                         {"XDG_RUNTIME_DIR", runtime_.string()},
                                         {"QT_QPA_PLATFORM", "offscreen"}});
        return app ? testing::exitStatusOf(*app) : -1;
    }

    fs::path walletFile() const { return SignerXPC::walletFile(home_ / "data"); }
    fs::path signerSocket() const { return runtime_ / SignerXPC::serviceFor(walletFile()); }
    fs::path text() const { return runtime_ / "tarvel" / ScreenshotRun::textName; }
    fs::path png() const { return runtime_ / "tarvel" / ScreenshotRun::pictureName; }

private:
    fs::path home_;
    fs::path runtime_;
};

std::string demoAddresses()
{
    const WalletAddresses demo = WalletAddresses::fromWords(SecureString(DemoWallet::phrase));
    return "ADDRS " + demo.evm + " " + demo.tron + " " + demo.solana + "\n";
}

// The road of a script's "tarvel --shot --demo" on a computer whose wallet file its user can't
// read (mode 000): the app and the Signer it starts say so, make no test wallet, move nothing,
// and end with status 1; once the file can be read again it is the same wallet. Root reads any
// mode, so the user is an ordinary one.
TEST(ScreenshotApp, AWalletFileThatCantBeReadGetsNoTestWallet)
{
    const std::string seen = testing::asOrdinaryUser([] {
        if (::access(TARVEL_TEST_BUNDLE "/tarvel", X_OK) != 0)
            return std::string("skip: nobody can't run " TARVEL_TEST_BUNDLE "/tarvel");
        const testing::TempFolder folder("tarvel-shot-user");
        const AppUser user(folder.path() / "home", folder.path() / "run");
        std::string report;
        const auto note = [&report](bool held, const std::string& what) {
            if (!held)
                report += what + "\n";
        };
        note(user.run({"--shot", "--demo"}) == 0 && readFile(user.text()) == demoAddresses(), "no test wallet at first");
        const std::string walletBytes = readFile(user.walletFile());

        fs::permissions(user.walletFile(), fs::perms::none);
        fs::remove(user.png());
        const int status = user.run({"--shot", "--demo"});
        note(status == 1, "the run ended with status " + std::to_string(status));
        const std::string text = readFile(user.text());
        note(text == "ERROR The wallet file couldn't be read: Permission denied.\n", "the text file holds " + text);
        note(!fs::exists(user.png()), "a picture was drawn");
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(user.walletFile().parent_path()))
            names.insert(entry.path().filename().string());
        note(names == std::set<std::string>{"wallet.sealed", "wallet.sealed.lock"},
             "the wallet folder holds " + std::to_string(names.size()) + " entries");

        fs::permissions(user.walletFile(), fs::perms::owner_read | fs::perms::owner_write);
        note(readFile(user.walletFile()) == walletBytes, "the wallet file changed");
        note(user.run({"--shot"}) == 0 && readFile(user.text()) == demoAddresses(), "the wallet isn't the same");
        return report.empty() ? std::string("no test wallet over it") : report;
    });
    if (seen.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << seen.substr(6) << " (the build tree is closed to other users)";
    EXPECT_EQ(seen, "no test wallet over it");
}

// Each wallet folder has a Signer of its own. A script's run with a scratch data folder shares the
// user's runtime folder, and so once shared the user's Signer: now it meets a Signer of the
// scratch folder, and neither app ever sees the other's wallet.
TEST(ScreenshotApp, AnotherDataFolderMeetsASignerOfItsOwn)
{
    const testing::TempFolder folder("tarvel-shot-users");
    const fs::path runtime = folder.path() / "run";
    const AppUser user(folder.path() / "user", runtime);
    const AppUser script(folder.path() / "script", runtime);

    ASSERT_EQ(script.run({"--shot", "--demo"}), 0);
    EXPECT_EQ(readFile(script.text()), demoAddresses());
    ASSERT_EQ(user.run({"--shot"}), 0);
    EXPECT_EQ(readFile(user.text()), "") << "the user's own folder holds no wallet";
    EXPECT_FALSE(fs::exists(user.walletFile()));
    ASSERT_EQ(script.run({"--shot"}), 0);
    EXPECT_EQ(readFile(script.text()), demoAddresses());

    const testing::ListenerEnd usersSigner(user.signerSocket());
    const testing::ListenerEnd scriptsSigner(script.signerSocket());
    const auto users = usersSigner.listener();
    const auto scripts = scriptsSigner.listener();
    ASSERT_TRUE(users && scripts);
    EXPECT_NE(users->pid, scripts->pid);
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
