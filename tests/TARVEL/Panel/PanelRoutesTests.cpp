/*
 * Checks that PanelRoutes turns a PanelState into the right page ID, screen, title, back and
 * settings buttons, test-wallet badge and fallback coin, with no widgets involved. Each helper
 * builds a state that clears every gate up to the one being tested. The main test is a table of
 * frames, and each frame is checked against all five route functions in turn.
 */
#include "TARVEL/Panel/PanelRoutes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

using Page = WalletModel::Page;
using Kind = WalletModel::Page::Kind;
using Onboard = WalletModel::Onboard;

// Loaded, answered, wallet present and unlocked, so only the stack decides the route; the default
// empty stack is expected to give "page-0-home".
PanelState openWallet(WalletModel::Stack stack = {})
{
    PanelState state;
    state.loaded = true;
    state.signerAnswered = true;
    state.walletPresent = true;
    state.locked = false;
    state.stack = std::move(stack);
    return state;
}

// The Signer answered and there is no wallet, so the onboarding step alone picks the screen.
PanelState noWallet(Onboard step)
{
    PanelState state;
    state.loaded = true;
    state.signerAnswered = true;
    state.walletPresent = false;
    state.onboard = step;
    return state;
}

// A receive page stays on the stack, so the expected "locked" route shows the lock winning over a
// pushed page.
PanelState lockedWallet()
{
    PanelState state = openWallet({Kind::receive});
    state.locked = true;
    return state;
}

// A pending backup is set over a pushed receive page; the expected route is "backup", not the
// page.
PanelState backingUp()
{
    PanelState state = openWallet({Kind::receive});
    state.backupPending = true;
    return state;
}

// One row of the table: the state, and the page ID, screen, title and header buttons expected for
// it.
struct Frame {
    const char* name;
    PanelState state;
    std::string pageID;
    PanelScreen screen;
    QString title;
    bool back;
    bool settings;
};

TEST(PanelRoutes, EachStateHasItsScreenIdentityTitleAndHeaderButtons)
{
    // A default state has loaded unset; the row expects "loading" even though a present, unlocked
    // wallet is set.
    PanelState loading; // nothing read yet, whatever else the state says
    loading.walletPresent = true;
    loading.locked = false;
    // The first read failed: nothing is known of the wallet, so no onboarding step shows.
    PanelState unanswered = noWallet(Onboard::restore);
    unanswered.signerAnswered = false;
    // The Signer answered the last read with a refusal (a wallet file it can't read): whether a
    // wallet is there is not known without one, and a known wallet stays locked.
    PanelState refusedWithoutWallet = noWallet(Onboard::newPassword);
    // Starting from an onboarding step shows that a refusal replaces that step with "signer-down".
    refusedWithoutWallet.statusRefused = true;
    PanelState refusedWhileLocked = lockedWallet();
    refusedWhileLocked.statusRefused = true;
    // A page ID counts the stack depth, so {send, review} gives "page-2-review", while its title
    // comes from the page below it. An empty stack shows settings without back, but a pushed home
    // shows both.
    const std::vector<Frame> frames = {
        {"loading", loading, "loading", PanelScreen::loading, "Tarvel", false, false},
        {"Signer never answered", unanswered, "signer-down", PanelScreen::signerDown, "Tarvel", false, false},
        {"status refused, no wallet known", refusedWithoutWallet, "signer-down", PanelScreen::signerDown, "Tarvel", false,
         false},
        {"status refused, a wallet known", refusedWhileLocked, "locked", PanelScreen::locked, "Tarvel", false, false},
        {"welcome", noWallet(Onboard::welcome), "onboard-welcome", PanelScreen::onboard, "Tarvel", false, false},
        {"create", noWallet(Onboard::create), "onboard-create", PanelScreen::onboard, "Tarvel", true, false},
        {"restore", noWallet(Onboard::restore), "onboard-restore", PanelScreen::onboard, "Tarvel", true, false},
        {"new password", noWallet(Onboard::newPassword), "onboard-newPassword", PanelScreen::onboard, "Tarvel", true, false},
        {"import password", noWallet(Onboard::importPassword), "onboard-importPassword", PanelScreen::onboard, "Tarvel",
         true, false},
        {"backup over a page", backingUp(), "backup", PanelScreen::backup, "Tarvel", false, false},
        {"locked over a page", lockedWallet(), "locked", PanelScreen::locked, "Tarvel", false, false},
        {"empty stack", openWallet(), "page-0-home", PanelScreen::page, "Tarvel", false, true},
        {"home pushed", openWallet({Kind::home}), "page-1-home", PanelScreen::page, "Tarvel", true, true},
        {"receive", openWallet({Kind::receive}), "page-1-receive", PanelScreen::page, "Receive", true, false},
        {"review over send", openWallet({Kind::send, Kind::review}), "page-2-review", PanelScreen::page, "Send", true, false},
        {"send", openWallet({Kind::send}), "page-1-send", PanelScreen::page, "Send", true, false},
        {"sent", openWallet({Kind::sent}), "page-1-sent", PanelScreen::page, "Sent", true, false},
        {"activity", openWallet({Kind::activity}), "page-1-activity", PanelScreen::page, "Activity", true, false},
        {"settings", openWallet({Kind::settings}), "page-1-settings", PanelScreen::page, "Settings", true, false},
        {"phrase", openWallet({Kind::settings, Kind::phrase}), "page-2-phrase", PanelScreen::page, "Recovery phrase", true,
         false},
        {"swap", openWallet({Kind::swap}), "page-1-swap", PanelScreen::page, "Swap", true, false},
        {"contacts", openWallet({Kind::contacts}), "page-1-contacts", PanelScreen::page, "Contacts", true, false},
        {"own-chain coin", openWallet({Page::token("tarvel:usdt")}), "page-1-token(\"tarvel:usdt\")", PanelScreen::page,
         "USD₮", true, false},
        {"coin elsewhere", openWallet({Page::token("sol:usdc")}), "page-1-token(\"sol:usdc\")", PanelScreen::page,
         "USDC on Solana", true, false},
        {"unknown coin", openWallet({Page::token("doge:doge")}), "page-1-token(\"doge:doge\")", PanelScreen::page, "", true,
         false},
    };
    // SCOPED_TRACE adds the frame's name to any failure, so a bad row is named in the output.
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        EXPECT_EQ(PanelRoutes::pageID(frame.state), frame.pageID);
        EXPECT_EQ(PanelRoutes::screen(frame.state), frame.screen);
        EXPECT_EQ(PanelRoutes::title(frame.state), frame.title);
        EXPECT_EQ(PanelRoutes::showsBack(frame.state), frame.back);
        EXPECT_EQ(PanelRoutes::showsSettings(frame.state), frame.settings);
    }
}

TEST(PanelRoutes, TheTestWalletBadgeShowsOnlyWhileUnlocked)
{
    struct Case {
        const char* name;
        PanelState state;
        bool badge;
    };
    // "backing up" expects the badge even though its screen is not a page; "locked" and "no
    // wallet" do not.
    std::vector<Case> cases = {{"open", openWallet({Kind::receive}), true},
                               {"locked", lockedWallet(), false},
                               {"backing up", backingUp(), true},
                               {"no wallet", noWallet(Onboard::create), false}};
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each state is checked twice, so the badge needs both its route and demoWallet; with the
        // flag cleared it is never shown.
        item.state.demoWallet = true;
        EXPECT_EQ(PanelRoutes::showsDemoBadge(item.state), item.badge);
        item.state.demoWallet = false;
        EXPECT_FALSE(PanelRoutes::showsDemoBadge(item.state));
    }
}

TEST(PanelRoutes, ACoinMissingFromTheCatalogueOpensTheOwnChainsCoin)
{
    EXPECT_EQ(PanelRoutes::tokenAsset("sol:usdc").symbol, "USDC");
    // "doge:doge" is not in the catalogue, so the fallback is the Tarvel USD₮ asset, marked native
    // and stable, with no price.
    const Asset fallback = PanelRoutes::tokenAsset("doge:doge");
    EXPECT_EQ(fallback.id, "tarvel:usdt");
    EXPECT_EQ(fallback.chain, ChainID::tarvel);
    EXPECT_EQ(fallback.name, "USD₮ on Tarvel");
    EXPECT_TRUE(fallback.native && fallback.stable);
    EXPECT_FALSE(fallback.price.has_value());
}

} // namespace
} // namespace tarvel
