/*
 * Turns a routed screen into a freshly made view owned by the caller's widget; for the wallet
 * screen, it uses the top page of the stack. make picks the loading, Signer, onboarding, backup
 * and lock screens straight from the PanelScreen, and hands PanelScreen::page to walletPage, which
 * picks a view by the page's kind. The two prompts are made apart from the router. Nothing is kept
 * between calls: each call builds a new widget, and the caller decides when to drop it.
 */
#include "TARVEL/Panel/PanelPages.hpp"

#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Screens/Account/ContactsView.hpp"
#include "TARVEL/Screens/Account/PhraseView.hpp"
#include "TARVEL/Screens/Account/SettingsView.hpp"
#include "TARVEL/Screens/Activity/ActivityView.hpp"
#include "TARVEL/Screens/Coin/TokenPage.hpp"
#include "TARVEL/Screens/Home/HomeView.hpp"
#include "TARVEL/Screens/Receive/ReceiveView.hpp"
#include "TARVEL/Screens/Security/BackupView.hpp"
#include "TARVEL/Screens/Security/KeyPrompt.hpp"
#include "TARVEL/Screens/Security/LockedView.hpp"
#include "TARVEL/Screens/Security/OnboardViews.hpp"
#include "TARVEL/Screens/Security/PasswordPrompt.hpp"
#include "TARVEL/Screens/Security/SignerDownView.hpp"
#include "TARVEL/Screens/Send/ReviewView.hpp"
#include "TARVEL/Screens/Send/SendView.hpp"
#include "TARVEL/Screens/Send/SentView.hpp"
#include "TARVEL/Screens/Swap/SwapView.hpp"

#include <QVBoxLayout>
#include <QWidget>

namespace tarvel::PanelPages {

namespace {

// The small spinner shown until the Signer's status is first read.
QWidget* loadingPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    // The spinner is centred in an otherwise empty column, so the page fills the area with nothing
    // but the wait mark.
    layout->addWidget(new Spinner(16, page), 0, Qt::AlignCenter);
    return page;
}

// Only the open wallet's pages come from here. Only the home and settings views get `updates`, so
// a null one reaches just those two.
QWidget* walletPage(const WalletModel::Page& page, WalletModel& model, Updates* updates, QWidget* parent)
{
    switch (page.kind) {
    case WalletModel::Page::Kind::home: return new HomeView(model, updates, parent);
    case WalletModel::Page::Kind::receive: return new ReceiveView(model, parent);
    case WalletModel::Page::Kind::activity: return new ActivityView(model, parent);
    case WalletModel::Page::Kind::contacts: return new ContactsView(model, parent);
    case WalletModel::Page::Kind::settings: return new SettingsView(model, updates, parent);
    case WalletModel::Page::Kind::phrase: return new PhraseView(model, parent);
    case WalletModel::Page::Kind::send: return new SendView(model, parent);
    case WalletModel::Page::Kind::review: return new ReviewView(model, parent);
    case WalletModel::Page::Kind::sent: return new SentView(model, parent);
    // The page carries only an asset id. tokenAsset resolves it and falls back to a coin of its
    // own for an unknown id, so a coin page is always made.
    case WalletModel::Page::Kind::token: return new TokenPage(model, PanelRoutes::tokenAsset(page.asset), parent);
    case WalletModel::Page::Kind::swap: return new SwapView(model, parent);
    }
    // Reached only for a kind value outside the listed cases. Home is the fallback, so the caller
    // always gets a page.
    return new HomeView(model, updates, parent);
}

} // namespace

QWidget* make(PanelScreen screen, const WalletModel::Page& page, WalletModel& model, Updates* updates, QWidget* parent)
{
    switch (screen) {
    case PanelScreen::loading: return loadingPage(parent);
    case PanelScreen::signerDown: return new SignerDownView(model, parent);
    case PanelScreen::onboard: return new OnboardView(model, parent);
    case PanelScreen::backup: return new BackupView(model, parent);
    case PanelScreen::locked: return new LockedView(model, parent);
    case PanelScreen::page: return walletPage(page, model, updates, parent);
    }
    // The same guard for an out-of-range screen value: the loading spinner rather than no widget
    // at all.
    return loadingPage(parent);
}

// Unlike make, the router never picks these. PanelView lays them over the whole panel on its own
// signals, above whatever page is routed.
QWidget* passwordPrompt(WalletModel& model, QWidget* parent)
{
    return new PasswordPrompt(model, parent);
}

QWidget* keyPrompt(WalletModel& model, QWidget* parent)
{
    return new KeyPrompt(model, parent);
}

} // namespace tarvel::PanelPages
