/*
 * Decides the panel's frame from a snapshot of the model. PanelState::of copies the few values the
 * rules read, and the PanelRoutes functions map that snapshot to a screen, a page identity, a
 * header title and the header controls that show. screen is a first-match ladder, and pageID
 * builds on it. showsBack and showsSettings rest on the same walletUnknown, open and top helpers,
 * so a change there moves them together. Each function reads only the state it is given.
 */
#include "TARVEL/Panel/PanelRoutes.hpp"

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include <array>

namespace tarvel {

using Kind = WalletModel::Page::Kind;
using Onboard = WalletModel::Onboard;

// Everything is copied by value, the page stack included, so the snapshot stays as it was after
// the model moves on.
PanelState PanelState::of(const WalletModel& model)
{
    PanelState state;
    state.loaded = model.loaded();
    state.signerAnswered = model.signerAnswered();
    state.statusRefused = model.statusRefused();
    // A wallet counts as present only when the status carries an EVM address.
    state.walletPresent = model.status().evm.has_value();
    state.locked = model.status().locked;
    state.backupPending = model.backupWords().has_value();
    state.demoWallet = model.isDemoWallet();
    state.onboard = model.onboard();
    state.stack = model.stack();
    return state;
}

namespace PanelRoutes {

PanelScreen screen(const PanelState& state)
{
    // The order is the rule: each test assumes the ones above it failed. For example, a locked
    // wallet whose backup is pending gets the backup screen, not the lock screen.
    if (!state.loaded)
        return PanelScreen::loading;
    // Onboarding only on a Signer's own word that there is no wallet.
    if (state.walletUnknown())
        return PanelScreen::signerDown;
    if (!state.walletPresent)
        return PanelScreen::onboard;
    if (state.backupPending)
        return PanelScreen::backup;
    if (state.locked)
        return PanelScreen::locked;
    return PanelScreen::page;
}

std::string onboardName(Onboard step)
{
    switch (step) {
    case Onboard::welcome: return "welcome";
    case Onboard::create: return "create";
    case Onboard::restore: return "restore";
    case Onboard::newPassword: return "newPassword";
    case Onboard::importPassword: return "importPassword";
    }
    // Fallback for a step value outside the listed cases.
    return "welcome";
}

std::string describe(const WalletModel::Page& page)
{
    // Indexed by the Kind value itself, so this order has to follow the enumerators' order in
    // WalletModel::Page::Kind. at() throws rather than reading past the eleven names.
    static constexpr std::array<const char*, 11> names = {"home",     "receive", "send",   "review", "sent",    "activity",
                                                          "settings", "phrase",  "token",  "swap",   "contacts"};
    if (page.kind == Kind::token)
        return "token(\"" + page.asset + "\")";
    return names.at(static_cast<std::size_t>(page.kind));
}

std::string pageID(const PanelState& state)
{
    switch (screen(state)) {
    case PanelScreen::loading: return "loading";
    case PanelScreen::signerDown: return "signer-down";
    case PanelScreen::onboard: return "onboard-" + onboardName(state.onboard);
    case PanelScreen::backup: return "backup";
    case PanelScreen::locked: return "locked";
    case PanelScreen::page: break;
    }
    // The stack depth is part of the identity. A stack of one send page gives page-1-send; pushing
    // review gives page-2-review, and popping back gives page-1-send again, a new identity each
    // time.
    return "page-" + std::to_string(state.stack.size()) + "-" + describe(state.top());
}

Asset tokenAsset(const std::string& id)
{
    return Asset::findOrOwnCoin(id);
}

namespace {

QString tokenTitle(const std::string& id)
{
    // Null for an id missing from the catalogue, which gives an empty title even though tokenAsset
    // opens a fallback coin for it.
    const Asset* found = Asset::find(id);
    if (found == nullptr)
        return {};
    // Coins on the own chain read as USD₮ alone. Any other coin reads as its symbol and chain, for
    // example symbol X on a chain named Y reads "X on Y".
    if (found->chain == ChainID::tarvel)
        return QStringLiteral("USD₮");
    const auto chain = Chains::name(found->chain);
    return QString::fromStdString(found->symbol) + QStringLiteral(" on ") +
           QString::fromUtf8(chain.data(), static_cast<qsizetype>(chain.size()));
}

} // namespace

QString title(const PanelState& state)
{
    // Onboarding, lock and backup screens all show the app name. Only a present, unlocked,
    // backed-up wallet's pages get their own titles.
    if (!state.walletPresent || state.locked || state.backupPending)
        return QStringLiteral("Tarvel");
    const WalletModel::Page top = state.top();
    switch (top.kind) {
    case Kind::home: return QStringLiteral("Tarvel");
    case Kind::receive: return QStringLiteral("Receive");
    // Review is a step of sending, so both pages share one title.
    case Kind::send:
    case Kind::review: return QStringLiteral("Send");
    case Kind::sent: return QStringLiteral("Sent");
    case Kind::activity: return QStringLiteral("Activity");
    case Kind::settings: return QStringLiteral("Settings");
    case Kind::phrase: return QStringLiteral("Recovery phrase");
    case Kind::swap: return QStringLiteral("Swap");
    case Kind::contacts: return QStringLiteral("Contacts");
    case Kind::token: return tokenTitle(top.asset);
    }
    return QStringLiteral("Tarvel");
}

bool showsBack(const PanelState& state)
{
    // No back button while nothing is known of the wallet. An open wallet shows it on any pushed
    // page. A present but locked or unbacked wallet never shows it. Onboarding shows it on every
    // step but welcome.
    if (!state.loaded || state.walletUnknown())
        return false;
    if (state.open() && !state.stack.empty())
        return true;
    if (state.walletPresent)
        return false;
    return state.onboard != Onboard::welcome;
}

bool showsSettings(const PanelState& state)
{
    // Both conditions must hold: a settings page pushed over home hides the gear again.
    return state.open() && state.top().kind == Kind::home;
}

bool showsDemoBadge(const PanelState& state)
{
    // Unlike open(), a pending backup does not hide the badge; loaded, present, unlocked and demo
    // must all hold.
    return state.loaded && state.walletPresent && !state.locked && state.demoWallet;
}

} // namespace PanelRoutes

} // namespace tarvel
