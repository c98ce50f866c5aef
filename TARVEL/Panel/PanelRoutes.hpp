#pragma once

// Which screen the panel shows, what its header says and when its page changes: pure functions of
// the model's state, so the rules are tested without a window.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include <QString>

#include <string>

namespace tarvel {

// The part of the model's state that decides the panel's frame.
struct PanelState {
    bool loaded = false;
    // The Signer has answered with a status since start, or since a status read found it gone;
    // until then nothing is known of the wallet.
    bool signerAnswered = false;
    // The Signer refused the last status read (a wallet file it can't read, say).
    bool statusRefused = false;
    bool walletPresent = false; // the Signer reports an EVM address
    bool locked = true;
    bool backupPending = false;
    bool demoWallet = false;
    WalletModel::Onboard onboard = WalletModel::Onboard::welcome;
    WalletModel::Stack stack;

    static PanelState of(const WalletModel& model);

    // Whether there is a wallet is not known: the Signer never answered, or it refused to say
    // while no wallet was known. Never a reason to offer a new one.
    bool walletUnknown() const { return !signerAnswered || (statusRefused && !walletPresent); }
    // A wallet is present, unlocked and not waiting for its backup (known only once loaded).
    bool open() const { return loaded && walletPresent && !locked && !backupPending; }
    WalletModel::Page top() const { return stack.empty() ? WalletModel::Page() : stack.back(); }
};

// The screen the router picks, first match: loading, a Signer that has never answered or refuses
// to say whether there is a wallet, onboarding, backup, lock, the top page.
enum class PanelScreen { loading, signerDown, onboard, backup, locked, page };

namespace PanelRoutes {

PanelScreen screen(const PanelState& state);
// The identity of what is shown; a new identity is a new page view and plays the transition.
std::string pageID(const PanelState& state);
// The page's case name; a coin page reads token("<asset id>").
std::string describe(const WalletModel::Page& page);
// The onboarding step's case name.
std::string onboardName(WalletModel::Onboard step);
QString title(const PanelState& state);
bool showsBack(const PanelState& state);
// The gear button: only on the open wallet's home page.
bool showsSettings(const PanelState& state);
// "Public test wallet": only while the test wallet is present and unlocked.
bool showsDemoBadge(const PanelState& state);
// The coin of a coin page; an id missing from the catalogue gets the own chain's USD₮.
Asset tokenAsset(const std::string& id);

} // namespace PanelRoutes

} // namespace tarvel
