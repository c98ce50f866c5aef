/*
 * Tests Updates, which reads a JSON release feed from a fixed https address, decides whether it
 * offers a version newer than the running one, and asks an updater process to install it. The
 * fixture serves the feed from a loopback TestServer and passes settings, manual timers, a clock
 * it sets by hand and a quit counter through UpdateServices. It builds the Updates object on first
 * use, so a test can change settings first. FakeUpdater stands in for the updater link in the same
 * process: it records requests and can block an install, while UpdaterOverSocket runs the same
 * flow over the real socket and request handling. The tests cover feed validation, the hourly
 * limit on checks, automatic install rules, install outcomes, state changes and the stored
 * settings.
 */
#include "TARVEL/Model/Updates.hpp"

#include "Platform/support/ListenerEnd.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "Updater/UpdaterServer.hpp"
#include "support/EnvironmentValue.hpp"
#include "support/ModelTestSupport.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSettings>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Kind = Updates::State::Kind;
using nlohmann::json;

// The path the loopback server answers on; feedReads counts the requests made to it.
const std::string feedPath = "/feed.json";
// A 64-character digest of one repeated letter; FeedRules shows that 63 characters are refused and
// that longer text is cut to 64.
const std::string sha = std::string(64, 'a');

// The feed as published: version 1.3.0 over the running 1.2.0.
json goodFeed()
{
    return {{"version", "1.3.0"},
            {"url", "https://tarvel.app/download/Tarvel-1.3.0.tar"},
            {"sha256", sha},
            {"size", 1234},
            {"notes", "Faster sends."}};
}

// The good feed with only its version changed, used for newer offers such as 1.4.0 and not-newer
// ones such as 1.2.0.
json withVersion(const std::string& version)
{
    json feed = goodFeed();
    feed["version"] = version;
    return feed;
}

// Sends raw text as the IPC answer, so tests can give malformed replies that okReply cannot
// produce.
void answerText(const Ipc::Server::Responder& responder, const std::string& text)
{
    responder.answer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

UpdateReply okReply()
{
    return UpdateReply{.v = 1, .ok = true, .error = std::nullopt, .path = std::nullopt};
}

// The sentence may be nullopt or empty; InstallOutcomes shows that both are shown as "Update
// failed.".
UpdateReply refusal(std::optional<std::string> sentence)
{
    return UpdateReply{.v = 1, .ok = false, .error = std::move(sentence), .path = std::nullopt};
}

// The Updater in process: records each request and answers as the test says, and can hold an
// install (as a long download does) until released.
class FakeUpdater final : public UpdaterLink {
public:
    // The request is recorded before the wait, so count sees a held install. The call then blocks
    // until release clears holding_, and it returns whatever install holds at that moment.
    UpdateReply callUpdater(const UpdateRequest& request) override
    {
        std::unique_lock guard(lock_);
        requests_.push_back(request);
        released_.wait(guard, [&] { return !holding_; });
        return install;
    }

    // Copies under the lock, because callUpdater may append on another thread while a test reads.
    std::vector<UpdateRequest> requests()
    {
        std::lock_guard guard(lock_);
        return requests_;
    }
    std::size_t count(const std::string& kind)
    {
        auto all = requests();
        return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.kind == kind; });
    }
    // From now on every install blocks inside callUpdater. StateTable relies on this to watch the
    // installing state.
    void hold()
    {
        std::lock_guard guard(lock_);
        holding_ = true;
    }
    // Wakes every blocked call; the fixture's destructor also calls it, so no held call is left
    // waiting at teardown.
    void release()
    {
        std::lock_guard guard(lock_);
        holding_ = false;
        released_.notify_all();
    }

    // The reply every call returns; tests swap it between checks to script outcomes.
    UpdateReply install = okReply();

private:
    std::mutex lock_;
    std::condition_variable released_;
    std::vector<UpdateRequest> requests_;
    bool holding_ = false;
};

class UpdatesTest : public ::testing::Test {
protected:
    UpdatesTest()
    {
        testing::qtApp();
        serve(goodFeed());
    }
    // Frees any call still held, so it can finish before the updater and the rest of the fixture
    // go away.
    ~UpdatesTest() override { updater->release(); }

    UpdateServices services()
    {
        // Each call builds a fresh set, so a test can copy it and swap in its own settings or
        // updater for an isolated Updates. The feed's 1.3.0 must beat running version 1.2.0, and
        // minOS is compared against system version 6.1.0.
        UpdateServices s;
        s.settings = files.settings();
        s.timers = timers;
        s.updater = updater;
        s.feedURL = feedURL;
        s.runningVersion = "1.2.0";
        s.systemVersion = "6.1.0";
        // The feed's trusted address, served by the loopback server.
        s.fetchFeed = [this](const std::string& url) {
            const std::string origin = "https://tarvel.app";
            EXPECT_EQ(url.rfind(origin, 0), 0u) << url;
            return HTTP::json(server.url(url.substr(origin.size())));
        };
        // Reads the clock member at each call, so moving clock moves the time that Updates sees.
        s.now = [this] { return clock; };
        s.quit = [this] { ++quits; };
        return s;
    }

    Updates& updates()
    {
        // Built on first use, so tests that set autoUpdate before calling updates() see that value
        // at construction.
        if (!updates_)
            updates_ = std::make_unique<Updates>(services());
        return *updates_;
    }

    void serve(const json& feed) { server.reply(feedPath, {.body = feed.dump()}); }

    // Runs a check (and an install it starts) to its end.
    void check(bool force)
    {
        bool done = false;
        // check reports its end through the callback. processEventsUntil runs the Qt event loop
        // until then and fails the test if the end never comes.
        updates().check(force, [&] { done = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
    }
    void install()
    {
        bool done = false;
        updates().install([&] { done = true; });
        // A successful install quits instead of calling back, so a quit also counts as the end.
        ASSERT_TRUE(testing::processEventsUntil([&] { return done || quits > 0; }));
    }

    std::size_t feedReads() const
    {
        auto all = server.requests();
        return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.path == feedPath; });
    }

    std::string setting(const char* key) { return files.settings()->value(key).toString().toStdString(); }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    testing::TestServer server;
    testing::ScopedTrust trust;
    std::string feedURL = "https://tarvel.app/feed.json";
    // A fixed moment far from the epoch; tests step it forward and back by hand to test the hourly
    // limit.
    std::chrono::system_clock::time_point clock{std::chrono::hours(500000)};
    int quits = 0;

private:
    std::unique_ptr<Updates> updates_;
};

TEST_F(UpdatesTest, FeedRules)
{
    // With automatic updates off, an offer stays available and no install starts, so every case
    // ends in a plain state.
    files.settings()->setValue("autoUpdate", false);
    const Updates::Latest published{"1.3.0", "https://tarvel.app/download/Tarvel-1.3.0.tar", sha, 1234, "Faster sends."};
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::optional<Updates::Latest> offered;
    };
    // A copy of the published Latest with one field changed, wrapped as the expected offer.
    auto with = [&](auto change) {
        auto latest = published;
        change(latest);
        return std::optional(latest);
    };
    const Case cases[] = {
        {"the published feed", [](json&) {}, published},
        {"two-part version", [](json& f) { f["version"] = "1.3"; }, std::nullopt},
        {"suffixed version", [](json& f) { f["version"] = "1.3.0-beta"; }, std::nullopt},
        {"four-part version", [](json& f) { f["version"] = "1.3.0.1"; }, std::nullopt},
        {"version as a number", [](json& f) { f["version"] = 1.3; }, std::nullopt},
        {"version not newer", [](json& f) { f["version"] = "1.2.0"; }, std::nullopt},
        {"version missing", [](json& f) { f.erase("version"); }, std::nullopt},
        {"long version cut to 20 characters", [](json& f) { f["version"] = "1.3.0000000000000000009"; },
         with([](auto& l) { l.version = "1.3.0000000000000000"; })},
        {"numerically newer", [](json& f) { f["version"] = "1.10.0"; }, with([](auto& l) { l.version = "1.10.0"; })},
        {"plain http image", [](json& f) { f["url"] = "http://tarvel.app/Tarvel.tar"; }, std::nullopt},
        {"another subdomain", [](json& f) { f["url"] = "https://cdn.tarvel.app/Tarvel.tar"; }, std::nullopt},
        {"domain only in the path", [](json& f) { f["url"] = "https://evil.example/tarvel.app"; }, std::nullopt},
        {"url missing", [](json& f) { f.erase("url"); }, std::nullopt},
        {"www and a port", [](json& f) { f["url"] = "https://www.tarvel.app:8443/T.tar"; },
         with([](auto& l) { l.url = "https://www.tarvel.app:8443/T.tar"; })},
        {"sha256 of 63", [](json& f) { f["sha256"] = std::string(63, 'a'); }, std::nullopt},
        {"sha256 of 70 cut to 64", [](json& f) { f["sha256"] = std::string(70, 'a'); }, published},
        {"sha256 missing", [](json& f) { f.erase("sha256"); }, std::nullopt},
        {"not notarized", [](json& f) { f["notarized"] = false; }, std::nullopt},
        {"notarized", [](json& f) { f["notarized"] = true; }, published},
        {"notarized as text", [](json& f) { f["notarized"] = "false"; }, published},
        {"system too old", [](json& f) { f["minOS"] = "6.2"; }, std::nullopt},
        {"system new enough", [](json& f) { f["minOS"] = "6.1.0.9"; }, published},
        {"size as text", [](json& f) { f["size"] = "42"; }, with([](auto& l) { l.size = 42; })},
        {"size unreadable", [](json& f) { f["size"] = "many"; }, with([](auto& l) { l.size = 0; })},
        {"no notes", [](json& f) { f.erase("notes"); }, with([](auto& l) { l.notes = ""; })},
        {"long notes cut to 400", [](json& f) { f["notes"] = std::string(500, 'n'); },
         with([](auto& l) { l.notes = std::string(400, 'n'); })},
        {"not an object", [](json& f) { f = json::array({f}); }, std::nullopt},
    };
    for (const auto& c : cases) {
        json feed = goodFeed();
        c.edit(feed);
        serve(feed);
        // A fresh Updates per case, so no earlier offer or check time carries over.
        Updates fresh(services());
        bool done = false;
        fresh.check(true, [&] { done = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return done; })) << c.name;
        // A default State is the state with nothing offered.
        EXPECT_EQ(fresh.state(), c.offered ? Updates::State::available(*c.offered) : Updates::State()) << c.name;
    }
    EXPECT_TRUE(updater->requests().empty());
}

TEST_F(UpdatesTest, UnforcedChecksWaitAnHourForcedOnesDoNot)
{
    files.settings()->setValue("autoUpdate", false);
    // The first unforced check reads and a second one right after does not. At +3599 s there is
    // still one read, and at +3600 s there are two. Stepping back 2 h gives a negative gap, which
    // is still treated as within the hour. A forced check reads anyway, and checkedAt records its
    // time.
    check(false);
    check(false);
    EXPECT_EQ(feedReads(), 1u);
    clock += 3599s;
    check(false);
    EXPECT_EQ(feedReads(), 1u);
    clock += 1s;
    check(false);
    EXPECT_EQ(feedReads(), 2u);
    clock -= 2h; // a clock set back counts as within the hour
    check(false);
    EXPECT_EQ(feedReads(), 2u);
    check(true);
    EXPECT_EQ(feedReads(), 3u);
    EXPECT_EQ(updates().checkedAt(), clock);
}

TEST_F(UpdatesTest, StartChecksAndTheSixHourTimerForces)
{
    files.settings()->setValue("autoUpdate", false);
    // start checks at once, and its six-hour timer runs a forced check. That is why the read
    // happens although the clock has not moved.
    updates().start();
    ASSERT_TRUE(testing::processEventsUntil([&] { return updates().state().is(Kind::available); }));
    EXPECT_EQ(feedReads(), 1u);
    check(false); // the panel opening right after start
    EXPECT_EQ(feedReads(), 1u);

    // A newer feed, so the timer's check can be seen to replace the offer with 1.4.0.
    serve(withVersion("1.4.0"));
    timers->advance(6h); // the wall clock has not moved: only a forced check reads
    ASSERT_TRUE(testing::processEventsUntil([&] { return feedReads() == 2u; }));
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return updates().state().latest().value_or(Updates::Latest{}).version == "1.4.0"; }));
}

TEST_F(UpdatesTest, AFailedReadChangesNothingButStartsTheHour)
{
    files.settings()->setValue("autoUpdate", false);
    check(true);
    ASSERT_TRUE(updates().state().is(Kind::available));
    using Reply = testing::TestServer::Reply;
    // A 500 answer and a non-JSON body both fail to read. Each leaves the offer as it was but
    // still starts the hour: three reads in all, and the last unforced check adds none.
    for (const auto& reply : {Reply{.status = 500, .body = R"({"error":"down"})"}, Reply{.body = "<html>"}}) {
        server.reply(feedPath, reply);
        clock += 2h;
        check(false);
        EXPECT_TRUE(updates().state().is(Kind::available));
    }
    EXPECT_EQ(feedReads(), 3u);
    check(false);
    EXPECT_EQ(feedReads(), 3u);
}

TEST_F(UpdatesTest, AnUntrustedFeedAddressIsNeverRequested)
{
    // Empty, plain http, a lookalike host and a relative path are each refused before any request.
    // done is already true when check returns, without running the event loop, and no check time
    // is stored.
    for (const char* address : {"", "http://tarvel.app/feed.json", "https://tarvel.app.example/feed.json", "feed.json"}) {
        feedURL = address;
        Updates fresh(services());
        bool done = false;
        fresh.check(true, [&] { done = true; });
        EXPECT_TRUE(done) << address;
        EXPECT_EQ(fresh.checkedAt(), std::nullopt) << address;
    }
    EXPECT_EQ(feedReads(), 0u);
}

TEST_F(UpdatesTest, AutomaticInstallRules)
{
    struct Case {
        const char* name;
        bool autoUpdate;
        bool panelOpen;
        std::optional<std::string> triedBefore;
        bool installs;
    };
    // An automatic install runs only with automatic updates on, the panel closed, and autoTried
    // not already holding the offered version. A run records 1.3.0 in autoTried; otherwise
    // autoTried keeps its earlier value.
    const Case cases[] = {
        {"on, panel closed", true, false, std::nullopt, true},
        {"on, tried an older version", true, false, "1.2.5", true},
        {"on, this version tried already", true, false, "1.3.0", false},
        {"on, panel open", true, true, std::nullopt, false},
        {"off", false, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Separate settings and updater per case, so one case's autoTried or requests can't leak
        // into the next.
        testing::TempSettings own;
        if (c.triedBefore)
            own.settings()->setValue("autoTried", QString::fromStdString(*c.triedBefore));
        auto fake = std::make_shared<FakeUpdater>();
        auto s = services();
        s.settings = own.settings();
        s.updater = fake;
        quits = 0;
        Updates fresh(s);
        fresh.setAutoUpdate(c.autoUpdate);
        // setPanelOpen takes a function, which is asked when the install is decided.
        fresh.setPanelOpen([&] { return c.panelOpen; });
        bool done = false;
        fresh.check(true, [&] { done = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return done || quits > 0; })) << c.name;
        EXPECT_EQ(fake->count("install"), c.installs ? 1u : 0u) << c.name;
        EXPECT_EQ(fresh.state().is(Kind::installing), c.installs) << c.name;
        const auto tried = own.settings()->value("autoTried").toString().toStdString();
        EXPECT_EQ(tried, c.installs ? "1.3.0" : c.triedBefore.value_or("")) << c.name;
    }
}

TEST_F(UpdatesTest, AFailedAutomaticInstallIsNotRetriedButUpdateStillWorks)
{
    // The automatic install is refused. autoTried still records 1.3.0, so later checks do not
    // retry it, and the state shows the refusal sentence.
    updater->install = refusal("The update's version doesn't match.");
    check(true);
    EXPECT_EQ(updates().state(), Updates::State::failed("The update's version doesn't match."));
    EXPECT_EQ(setting("autoTried"), "1.3.0");

    // A second forced check offers 1.3.0 again over the failure, without a second automatic
    // install.
    check(true);
    EXPECT_TRUE(updates().state().is(Kind::available)); // offered again over the failure
    EXPECT_EQ(updater->count("install"), 1u);

    // The user's own install is not limited by autoTried: it goes through and quits on success.
    updater->install = okReply();
    install();
    EXPECT_EQ(updater->count("install"), 2u);
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdatesTest, AnUpdaterThatCannotBeReachedLeavesTheAutomaticTryForTheNextCheck)
{
    for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("1.2.5")}) {
        SCOPED_TRACE(before.value_or("never tried"));
        testing::TempSettings own;
        if (before)
            own.settings()->setValue("autoTried", QString::fromStdString(*before));
        auto fake = std::make_shared<FakeUpdater>();
        // notRunning means the updater could not be reached. The try is not spent, and autoTried
        // keeps its absent or 1.2.5 value.
        fake->install = refusal(Updates::notRunning);
        auto s = services();
        s.settings = own.settings();
        s.updater = fake;
        Updates fresh(s);
        const auto checkToTheEnd = [&] {
            bool done = false;
            fresh.check(true, [&] { done = true; });
            ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
        };
        checkToTheEnd();
        EXPECT_EQ(fresh.state(), Updates::State::failed("The updater isn't running."));
        // contains tells a key that is missing from one that is stored empty.
        EXPECT_EQ(own.settings()->contains("autoTried"), before.has_value());
        EXPECT_EQ(own.settings()->value("autoTried").toString().toStdString(), before.value_or(""));

        // The next check tries again; an Updater that answers spends the try.
        fake->install = refusal("The update's version doesn't match.");
        // The first check retries and gets an answer, which spends the try (two installs in all).
        // The second check sees 1.3.0 in autoTried and sends nothing.
        checkToTheEnd();
        checkToTheEnd();
        EXPECT_EQ(fake->count("install"), 2u);
        EXPECT_EQ(own.settings()->value("autoTried").toString(), "1.3.0");
    }
}

TEST_F(UpdatesTest, InstallOutcomes)
{
    struct Case {
        const char* name;
        UpdateReply install;
        Updates::State after;
        bool recorded;
        bool quits;
    };
    // ok with no error quits and stays installing. A refusal shows its sentence, or "Update
    // failed." when the sentence is missing or empty. ok with an error means installed but not
    // reopened: it shows notReopened, does not quit, and still records updatedTo.
    const Case cases[] = {
        {"installed and reopened", okReply(), Updates::State::installing(), true, true},
        {"refused with a sentence", refusal("The update isn't a Tarvel app."),
         Updates::State::failed("The update isn't a Tarvel app."), false, false},
        {"refused without one", refusal(std::nullopt), Updates::State::failed("Update failed."), false, false},
        {"refused with an empty one", refusal(""), Updates::State::failed("Update failed."), false, false},
        {"installed, not reopened",
         UpdateReply{.v = 1, .ok = true, .error = "The app couldn't be reopened.", .path = "/opt/Tarvel"},
         Updates::State::failed(Updates::notReopened), true, false},
    };
    for (const auto& c : cases) {
        testing::TempSettings own;
        // Automatic updates off, so only the explicit install below calls the updater.
        own.settings()->setValue("autoUpdate", false);
        auto fake = std::make_shared<FakeUpdater>();
        fake->install = c.install;
        auto s = services();
        s.settings = own.settings();
        s.updater = fake;
        quits = 0;
        Updates fresh(s);
        bool done = false;
        fresh.check(true, [&] { done = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return done; })) << c.name;
        done = false;
        fresh.install([&] { done = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return done || quits > 0; })) << c.name;

        EXPECT_EQ(fresh.state(), c.after) << c.name;
        EXPECT_EQ(quits, c.quits ? 1 : 0) << c.name;
        // The install is the one call: the Updater reopens the app that asked for it.
        const auto requests = fake->requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        // The request carries v, kind, url, sha256, version and size from the feed, and no pid
        // key.
        EXPECT_EQ(requests[0].toJSON(), json({{"v", 1}, {"kind", "install"}, {"url", goodFeed()["url"]},
                                              {"sha256", sha}, {"version", "1.3.0"}, {"size", 1234}}))
            << c.name;
        // Stored once the install succeeded, on disk before the app could quit.
        EXPECT_EQ(own.reopen()->value("updatedTo").toString(), c.recorded ? "1.3.0" : "") << c.name;
    }
}

TEST_F(UpdatesTest, StateTable)
{
    files.settings()->setValue("autoUpdate", false);
    // A feed whose version is not newer than the running 1.2.0, used to see which states a
    // withdrawn offer clears.
    const json notNewer = withVersion("1.2.0");
    auto offer = [&] {
        serve(goodFeed());
        check(true);
        ASSERT_TRUE(updates().state().is(Kind::available));
    };

    offer();
    serve(notNewer);
    check(true);
    // An offer is cleared when a later feed no longer offers anything newer.
    EXPECT_EQ(updates().state(), Updates::State()) << "an offer the feed withdrew";

    offer();
    updater->install = refusal("Nope.");
    install();
    serve(notNewer);
    check(true);
    // A failure is kept through a check that finds nothing newer; only dismiss clears it.
    EXPECT_EQ(updates().state(), Updates::State::failed("Nope.")) << "a failure stays";
    updates().dismiss();
    EXPECT_EQ(updates().state(), Updates::State()) << "dismissed";

    offer();
    updater->install = okReply();
    // While the install is held, the state is installing at once, and checks during it leave that
    // state whatever the feed says.
    updater->hold();
    updates().install();
    EXPECT_EQ(updates().state(), Updates::State::installing());
    for (const json& feed : {withVersion("1.4.0"), notNewer}) {
        serve(feed);
        check(true);
        EXPECT_EQ(updates().state(), Updates::State::installing()) << feed.dump();
    }
    updates().install(); // a second tap while one runs sends nothing
    updater->release();
    ASSERT_TRUE(testing::processEventsUntil([&] { return quits == 1; }));
    // Two installs in all: the one refused earlier and the held one; the second tap added none.
    EXPECT_EQ(updater->count("install"), 2u); // the refused one and the held one
}

TEST_F(UpdatesTest, Sentences)
{
    Updates::Latest latest{"1.3.0", "", "", 0, ""};
    // The plain state has no sentence, and a failure shows its own text unchanged.
    EXPECT_EQ(Updates::State().sentence(), "");
    EXPECT_EQ(Updates::State::available(latest).sentence(), "Tarvel 1.3.0 is available");
    EXPECT_EQ(Updates::State::installing().sentence(), "Checking and installing the update\u2026");
    EXPECT_EQ(Updates::State::failed("Update failed.").sentence(), "Update failed.");
}

TEST_F(UpdatesTest, AutoUpdateSetting)
{
    const struct {
        std::optional<QVariant> stored;
        bool on;
    } cases[] = {{std::nullopt, true}, {QVariant(false), false}, {QVariant(true), true}, {QVariant(QStringLiteral("maybe")), true}};
    for (const auto& c : cases) {
        testing::TempSettings own;
        if (c.stored)
            own.settings()->setValue("autoUpdate", *c.stored);
        auto s = services();
        s.settings = std::shared_ptr<QSettings>(own.reopen()); // as the next start reads the file
        EXPECT_EQ(Updates(s).autoUpdate(), c.on) << c.stored.value_or(QVariant()).toString().toStdString();
    }

    int changes = 0;
    QObject::connect(&updates(), &Updates::autoUpdateChanged, [&] { ++changes; });
    // setAutoUpdate writes the file even when the value is unchanged, but autoUpdateChanged fires
    // only on a real change. The default is on, so setting true sends no signal and setting false
    // sends one.
    updates().setAutoUpdate(true);
    EXPECT_EQ(files.reopen()->value("autoUpdate").toString(), "true"); // written even unchanged
    updates().setAutoUpdate(false);
    EXPECT_EQ(files.reopen()->value("autoUpdate").toString(), "false");
    EXPECT_EQ(changes, 1);
}

TEST_F(UpdatesTest, UpdatedToIsReadOnce)
{
    const struct {
        std::optional<QString> stored;
        std::optional<std::string> shown;
    } cases[] = {{std::nullopt, std::nullopt}, {"1.2.0", "1.2.0"}, {"1.3.0", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        testing::TempSettings own;
        if (c.stored)
            own.settings()->setValue("updatedTo", *c.stored);
        auto s = services();
        s.settings = own.settings();
        Updates fresh(s);
        EXPECT_EQ(fresh.consumeUpdatedTo(), c.shown);
        EXPECT_FALSE(own.reopen()->contains("updatedTo"));
        EXPECT_EQ(fresh.consumeUpdatedTo(), std::nullopt);
    }
}

TEST(MinimumSystem, ComparesMajorMinorPatch)
{
    const struct {
        const char* minOS;
        const char* system;
        bool met;
    } cases[] = {
        {"6.1", "6.1.0", true}, {"6.1.1", "6.1.0", false}, {"6.10", "6.9.5", false}, {"6", "6.0.0", true},
        {"6.1.0.9", "6.1.0", true}, {"a.b", "0.0.1", true}, {"", "0", true}, {"7", "6.99.99", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updates::meetsMinOS(c.minOS, c.system), c.met) << c.minOS << " on " << c.system;
}

// The Updater over its real socket, served by the Updater's own request handling.
class UpdaterOverSocket : public UpdatesTest {
protected:
    // Records each request under its lock and reports /opt/tarvel as the installed path.
    struct RecordingInstaller final : Installer {
        std::filesystem::path install(const UpdateRequest& request) override
        {
            std::lock_guard guard(lock);
            installed.push_back(request);
            return "/opt/tarvel";
        }
        std::mutex lock;
        std::vector<UpdateRequest> installed;
    };

    // A link to the fixture's socket that expects the program at the other end to be this test
    // program.
    std::shared_ptr<UpdaterLink> link() { return UpdaterLink::socket(Ipc::Endpoint{socket, testing::thisProgram()}); }

    testing::PrivateFolder folder;
    std::filesystem::path socket = folder.path() / "updater";
};

TEST_F(UpdaterOverSocket, AnOfferedUpdateIsInstalledAndTheAppThatAskedIsReopened)
{
    RecordingInstaller installer;
    std::vector<pid_t> relaunches;
    std::mutex relaunchLock;
    // The relaunch callback records the pid it is asked to reopen and reports success.
    UpdaterService service(installer, [&](pid_t pid) {
        std::lock_guard guard(relaunchLock);
        relaunches.push_back(pid);
        return true;
    });
    // The server answers only peers whose pid is this process.
    UpdaterServer server(socket, service, [](const Ipc::Peer& peer) { return peer.pid == ::getpid(); });
    auto s = services();
    s.updater = link();
    Updates app(s);

    // Automatic updates are on by default, so an unforced check alone installs 1.3.0. The service
    // reopens the asking pid and Updates quits.
    app.check(false);
    ASSERT_TRUE(testing::processEventsUntil([&] { return quits == 1; }));

    std::lock_guard guard(relaunchLock);
    EXPECT_EQ(relaunches, std::vector<pid_t>{::getpid()});
    ASSERT_EQ(installer.installed.size(), 1u);
    EXPECT_EQ(installer.installed[0].url, goodFeed()["url"].get<std::string>());
    EXPECT_EQ(installer.installed[0].version, "1.3.0");
    EXPECT_EQ(files.reopen()->value("updatedTo").toString(), "1.3.0");
}

TEST_F(UpdaterOverSocket, AnUpdaterThatCannotBeReachedOrAnswersBadly)
{
    const UpdateRequest install{.v = 1, .kind = "install", .url = "https://tarvel.app/T.tar", .sha256 = sha,
                                .version = "1.3.0", .size = 1, .pid = std::nullopt};
    // No endpoint, nobody listening, or a listener that is not the expected program: each is
    // reported as the updater not running.
    EXPECT_EQ(UpdaterLink::socket(std::nullopt)->callUpdater(install), refusal("The updater isn't running."));
    EXPECT_EQ(link()->callUpdater(install), refusal("The updater isn't running.")) << "nobody listening";
    {
        // Listening, but not the program the app expects.
        Ipc::Server server(socket, [](SecureBytes, Ipc::Server::Responder r) { answerText(r, okReply().wireText()); });
        auto other = UpdaterLink::socket(Ipc::Endpoint{socket, "/opt/elsewhere/tarvel-updater"});
        EXPECT_EQ(other->callUpdater(install), refusal("The updater isn't running."));
    }
    // A reply that is not JSON, or one missing the reply's fields, comes back as "Update failed.".
    for (const std::string answer : {"not json", R"({"v":1})"}) {
        Ipc::Server server(socket, [answer](SecureBytes, Ipc::Server::Responder r) { answerText(r, answer); });
        EXPECT_EQ(link()->callUpdater(install), refusal("Update failed.")) << answer;
    }
}

TEST_F(UpdaterOverSocket, TheFirstUpdateCallStartsTheUpdater)
{
    // The real tarvel-updater, which serves its socket in the user's runtime folder.
    testing::EnvironmentValue runtime("XDG_RUNTIME_DIR");
    runtime.set(folder.path().string());
    const std::filesystem::path program = TARVEL_UPDATER_PROGRAM;
    const auto updaterSocket = folder.path() / "tarvel.wallet.updater";
    // Watches the updater socket for whoever starts listening there, so the test can tell whether
    // a call launched the updater.
    testing::ListenerEnd started(updaterSocket);
    auto s = services();
    // The ServiceLaunch lets the link start the program when no one is listening yet.
    s.updater = UpdaterLink::socket(Ipc::Endpoint{updaterSocket, program}, Ipc::ServiceLaunch{program, {}});
    Updates app(s);
    app.setAutoUpdate(false);
    bool done = false;
    app.check(true, [&] { done = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
    ASSERT_FALSE(started.listener().has_value()) << "a check alone starts nothing";

    done = false;
    app.install([&] { done = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
    const auto updater = started.listener();
    ASSERT_TRUE(updater.has_value());
    EXPECT_EQ(updater->program, std::filesystem::canonical(program));
    // getsid(0) is this process's session id; the launched updater's must differ.
    EXPECT_NE(::getsid(updater->pid), ::getsid(0)) << "it runs in a session of its own";
    // The Updater serves the signed app alone and turns this test program away unanswered.
    EXPECT_EQ(app.state(), Updates::State::failed("The updater isn't running."));
}

} // namespace
} // namespace tarvel
