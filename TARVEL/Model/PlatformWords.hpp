#pragma once

// The words of every page that depend on the system the app runs on: what this machine is called,
// how each kind of wallet proves it is its owner, what a passkey is here and what the update check
// does. One set, for Linux, in one place; pages and the model take them from here and write none
// of their own.

#include "TarvelKit/Signing/SignerRecords.hpp"

#include <QString>

namespace tarvel {

// How a wallet proves its owner: its password, its passkey, or a check the Signer makes itself.
enum class WalletKind { password, passkey, other };
// A status without a kind, or with one we do not know, is a wallet the Signer opens itself.
WalletKind walletKind(const SignerStatus& status);

namespace PlatformWords {

// "this computer", as in "Wallet removed from this computer".
QString device();

// The texts that change with how the wallet proves its owner.
struct KindWords {
    QString unlockSubtitle;  // under "Tarvel is locked"
    QString unlockButton;
    QString securityNote;    // the second sentence under "Lock after"
    QString phraseDetail;    // the "Recovery phrase" row's detail; empty for a passkey wallet
    QString removeWarning;
    QString removeTitle;
    QString sendTitle;       // the review page's button
    QString swapTitle;       // the swap page's button for a swap that can run
};
KindWords forKind(WalletKind kind);

// The welcome screen's paragraph about passkey wallets.
QString passkeyWelcome();
// The settings card of a passkey wallet.
QString passkeyCard();
// What happens to every update before it replaces the app.
QString updateChecks();

} // namespace PlatformWords

} // namespace tarvel
