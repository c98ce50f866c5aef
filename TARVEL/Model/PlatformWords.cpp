/*
 * Builds the page sentences that change with the wallet kind, filling the device name and the
 * product's site into fixed templates with QString::arg. walletKind turns the Signer status's kind
 * text into the enum. forKind then returns one KindWords set per kind, and the password and other
 * kinds share the same removal warning about the recovery phrase. The site text is read from the
 * build settings' domain on every call, not cached.
 */
#include "TARVEL/Model/PlatformWords.hpp"

#include "TarvelKit/Wallet/BuildSettings.hpp"

namespace tarvel {
namespace {

// The product's site, where a passkey wallet also opens (its relying party).
QString site() { return QString::fromUtf8(BuildSettings::productDomain.data(), qsizetype(BuildSettings::productDomain.size())); }

} // namespace

// Exact, case-sensitive match on the kind text. Any other value, including "Password" or an empty
// kind, lands on other.
WalletKind walletKind(const SignerStatus& status)
{
    if (status.kind == "password")
        return WalletKind::password;
    if (status.kind == "passkey")
        return WalletKind::passkey;
    return WalletKind::other;
}

namespace PlatformWords {

QString device() { return QStringLiteral("this computer"); }

KindWords forKind(WalletKind kind)
{
    // Built before the switch because the password case and the fall-through for other both return
    // it. Here %1 takes the device name, "this computer".
    const QString removeWithPhrase = QStringLiteral("This removes the wallet from %1. Without the recovery phrase, the "
                                                    "money in it is gone for good. Type REMOVE to confirm.")
                                         .arg(device());
    // The other case only breaks out of the switch, so the shared return below also covers it and
    // the function returns on every path.
    switch (kind) {
    case WalletKind::password:
        // The braces fill KindWords in declaration order: subtitle, button, security note, phrase
        // detail, remove warning, remove title, send title, swap title.
        return {QStringLiteral("Enter your wallet password."),
                QStringLiteral("Unlock"),
                QStringLiteral("Sending and swapping always ask for your password."),
                QStringLiteral("Shown after your password"),
                removeWithPhrase,
                QStringLiteral("Remove with password"),
                QStringLiteral("Send with password"),
                QStringLiteral("Swap with password")};
    case WalletKind::passkey:
        // The phrase detail is an empty QString, as the header promises for a passkey wallet. The
        // warning's single arg call puts the device name in %1 and the site in %2.
        return {QStringLiteral("Unlock with your passkey."),
                QStringLiteral("Unlock with passkey"),
                QStringLiteral("Sending and swapping always ask for your passkey."),
                QString(),
                QStringLiteral("This signs %1 out of the wallet. Your passkey still opens it here, on %2 and on your "
                               "other devices. Type REMOVE to confirm.")
                    .arg(device(), site()),
                QStringLiteral("Remove"),
                QStringLiteral("Send with passkey"),
                QStringLiteral("Swap with passkey")};
    case WalletKind::other:
        break;
    }
    // This system has no sign-in of its own that the Signer could ask for: it confirms itself.
    return {QStringLiteral("Unlock to open your wallet."),
            QStringLiteral("Unlock"),
            QStringLiteral("The Signer confirms every send itself."),
            QStringLiteral("Shown once the Signer confirms"),
            removeWithPhrase,
            QStringLiteral("Remove"),
            QStringLiteral("Send"),
            QStringLiteral("Swap")};
}

// In this template %1 takes the site and %2 the device name.
QString passkeyWelcome()
{
    return QStringLiteral("A passkey is your wallet: your security key opens it, and goes with you to your other "
                          "devices and to %1. Nothing secret is stored on %2.")
        .arg(site(), device());
}

// Only the site is filled in. The device name does not appear in this text.
QString passkeyCard()
{
    return QStringLiteral("Your passkey is the key. It lives on your security key and opens this wallet on %1 too.")
        .arg(site());
}

// In this template %1 takes the site and %2 the device name, the same order as passkeyWelcome.
QString updateChecks()
{
    return QStringLiteral("Every update comes from %1 only, and %2 checks its checksum, Tarvel's signatures and its "
                          "version before it replaces the app.")
        .arg(site(), device());
}

} // namespace PlatformWords

} // namespace tarvel
