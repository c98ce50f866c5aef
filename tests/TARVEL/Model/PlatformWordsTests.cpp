/*
 * Tests that the texts PlatformWords hands out follow the wallet kind derived from a SignerStatus,
 * and that none of them names features of another platform. The first test runs each reported kind
 * string, or none, through walletKind and then checks the titles and notes that forKind returns
 * for the resulting kind. The second test gathers every text through everyWord and checks it for
 * foreign product names and for the product's full site.
 */
#include "TARVEL/Model/PlatformWords.hpp"
#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <string>

namespace tarvel {
namespace {

TEST(PlatformWords, TextsFollowTheWalletKind)
{
    struct Case {
        std::optional<std::string> kind;
        WalletKind expected;
        const char* unlock;
        const char* note;
        const char* detail;
        const char* remove;
        const char* send;
        const char* swap;
    };
    // The nullopt row and the "touchid" row both end at WalletKind::other, so an unrecognised kind
    // string gets the same texts as a status that reports no kind.
    const Case cases[] = {
        {"password", WalletKind::password, "Unlock", "Sending and swapping always ask for your password.",
         "Shown after your password", "Remove with password", "Send with password", "Swap with password"},
        {"passkey", WalletKind::passkey, "Unlock with passkey", "Sending and swapping always ask for your passkey.", "",
         "Remove", "Send with passkey", "Swap with passkey"},
        // A wallet the Signer opens itself names no proof the app would ask for.
        {std::nullopt, WalletKind::other, "Unlock", "The Signer confirms every send itself.",
         "Shown once the Signer confirms", "Remove", "Send", "Swap"},
        {"touchid", WalletKind::other, "Unlock", "The Signer confirms every send itself.",
         "Shown once the Signer confirms", "Remove", "Send", "Swap"},
    };
    for (const auto& c : cases) {
        // Failures are labelled with the kind string, or "none" for the row without one.
        SCOPED_TRACE(c.kind.value_or("none"));
        // Only the kind string of the status varies between rows.
        const WalletKind kind = walletKind(SignerStatus(false, c.kind));
        EXPECT_EQ(kind, c.expected);
        const auto words = PlatformWords::forKind(kind);
        EXPECT_EQ(words.unlockButton, QString::fromUtf8(c.unlock));
        EXPECT_EQ(words.securityNote, QString::fromUtf8(c.note));
        EXPECT_EQ(words.phraseDetail, QString::fromUtf8(c.detail));
        EXPECT_EQ(words.removeTitle, QString::fromUtf8(c.remove));
        EXPECT_EQ(words.sendTitle, QString::fromUtf8(c.send));
        EXPECT_EQ(words.swapTitle, QString::fromUtf8(c.swap));
        EXPECT_TRUE(words.removeWarning.endsWith(QStringLiteral("Type REMOVE to confirm.")));
        // Comparing the boolean with EXPECT_EQ checks both directions: the passkey warning must
        // open with the sign-out sentence, and no other kind's warning may.
        EXPECT_EQ(words.removeWarning.startsWith(QStringLiteral("This signs this computer out")), kind == WalletKind::passkey);
    }
}

// Every word of the set, for the checks that hold for all of them.
QStringList everyWord()
{
    QStringList all{PlatformWords::device(), PlatformWords::passkeyWelcome(), PlatformWords::passkeyCard(),
                    PlatformWords::updateChecks()};
    // There are four kind-independent texts plus eight per kind, so 4 + 3 × 8 = 28 texts are
    // returned.
    for (const WalletKind kind : {WalletKind::password, WalletKind::passkey, WalletKind::other}) {
        const auto w = PlatformWords::forKind(kind);
        all << w.unlockSubtitle << w.unlockButton << w.securityNote << w.phraseDetail << w.removeWarning
            << w.removeTitle << w.sendTitle << w.swapTitle;
    }
    return all;
}

TEST(PlatformWords, NameNothingThisSystemLacks)
{
    for (const QString& text : everyWord()) {
        SCOPED_TRACE(text.toStdString());
        // Each name is matched as a case-sensitive substring, so "Mac" is also caught inside a
        // longer word.
        for (const char* foreign : {"Touch ID", "iCloud", "Keychain", "Apple", "Mac", "notarized"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(foreign))) << foreign;
    }
    // The passkey texts name the product's site whole, not a bare word that ends a sentence.
    const QString site = QString::fromUtf8(BuildSettings::productDomain.data(), qsizetype(BuildSettings::productDomain.size()));
    for (const QString& text : {PlatformWords::passkeyWelcome(), PlatformWords::passkeyCard(),
                                PlatformWords::forKind(WalletKind::passkey).removeWarning}) {
        EXPECT_TRUE(text.contains(site)) << text.toStdString();
        // The pattern matches the bare word followed by a dot and then whitespace or the end of
        // the text, so a domain that continues after the dot passes.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\btarvel\\.(\\s|$)")))) << text.toStdString();
    }
}

} // namespace
} // namespace tarvel
