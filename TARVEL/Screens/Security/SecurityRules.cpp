/*
 * Pure functions behind the security screens. Password length counts user-perceived characters on
 * a wiped copy, equality compares canonical Unicode forms, and strength combines length with how
 * many of four character classes appear. Recovery words are looked up in the BIP39 list, the
 * phrase screen gates on word count and unknown words, and the lock screen's face and address line
 * are read from the signer status.
 */
#include "TARVEL/Screens/Security/SecurityRules.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"

#include <QStringList>

#include <algorithm>
#include <set>

namespace tarvel {
namespace {

// Counted on a wiped copy, as the text is a password.
std::size_t characters(const QString& text) { return Unicode::characterCount(secureText(text).view()); }

bool sameText(const QString& a, const QString& b)
{
    // The plain comparison settles the common case; canonical equality then accepts an é typed as
    // one code point against e plus a combining accent.
    return a == b || Unicode::canonicallyEqual(secureText(a).view(), secureText(b).view());
}

enum class CharacterClass { lower, upper, number, other };

// Marks and format characters belong to the character before them (an accent on a letter, the
// joiner inside an emoji), so they add no class of their own.
std::optional<CharacterClass> classOf(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return std::nullopt;
    default:
        break;
    }
    if (QChar::isLower(scalar))
        return CharacterClass::lower;
    if (QChar::isUpper(scalar))
        return CharacterClass::upper;
    if (QChar::isNumber(scalar))
        return CharacterClass::number;
    if (QChar::isLetter(scalar))
        return std::nullopt; // a letter without case (Arabic, Han...) is neither class nor "other"
    return CharacterClass::other;
}

std::size_t classCount(const QString& text)
{
    std::set<CharacterClass> found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text.at(i).unicode();
        // A high surrogate followed by a low one is joined into one scalar and the pair skipped; a
        // lone surrogate is classed by its own unit.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (auto kind = classOf(scalar))
            found.insert(*kind);
    }
    // Between 0 and 4: the set counts each class once, however often it appears.
    return found.size();
}

} // namespace

std::optional<QString> passwordProblem(const QString& password, const QString& again)
{
    // Only a long-enough password can show a mismatch, and only once the repeat field is
    // non-empty. Worked: "abc" gives "Use at least 8 characters.", while an empty first field
    // gives none.
    if (characters(password) >= static_cast<std::size_t>(minimumPasswordLength)) {
        if (!again.isEmpty() && !sameText(again, password))
            return QStringLiteral("The passwords don't match.");
        return std::nullopt;
    }
    if (password.isEmpty())
        return std::nullopt;
    return QStringLiteral("Use at least %1 characters.").arg(minimumPasswordLength);
}

bool passwordIsValid(const QString& password, const QString& again)
{
    return characters(password) >= static_cast<std::size_t>(minimumPasswordLength) && sameText(again, password);
}

PasswordStrength passwordStrength(const QString& password)
{
    const std::size_t length = characters(password);
    // Above 15 characters, length alone makes a password strong and the class count is skipped.
    if (length > 15)
        return PasswordStrength::strong;
    const std::size_t classes = classCount(password);
    // Worked: "Summer2024!x" has 12 characters and four classes, so it is strong; "abcdefgh12" has
    // 10 characters and two classes, so it is good.
    if (length >= 12 && classes >= 3)
        return PasswordStrength::strong;
    if (length >= 10 && classes >= 2)
        return PasswordStrength::good;
    return PasswordStrength::weak;
}

QString strengthLabel(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::strong:
        return QStringLiteral("Strong");
    case PasswordStrength::good:
        return QStringLiteral("Good");
    case PasswordStrength::weak:
        break;
    }
    return QStringLiteral("Weak");
}

QColor strengthColor(PasswordStrength strength, const QWidget& tone)
{
    switch (strength) {
    case PasswordStrength::strong:
        return Look::green(tone);
    case PasswordStrength::good:
        return Look::orange(tone);
    case PasswordStrength::weak:
        break;
    }
    return Look::red(tone);
}

std::vector<QString> unknownRecoveryWords(const std::vector<QString>& words)
{
    const auto& list = BIP39::words();
    std::vector<QString> unknown;
    for (const QString& word : words) {
        const SecureString utf8 = secureText(word);
        // Compared as UTF-8 against the list, byte for byte, so any difference in case or spacing
        // makes a word unknown.
        if (std::find(list.begin(), list.end(), utf8.view()) == list.end())
            unknown.push_back(word);
    }
    return unknown;
}

bool phraseMayContinue(const std::vector<QString>& words, const std::vector<QString>& unknown)
{
    // The word counts a BIP39 phrase can have; 13 words, or 12 words with one unknown, both stop
    // here.
    static constexpr std::size_t counts[] = {12, 15, 18, 21, 24};
    return unknown.empty() && std::find(std::begin(counts), std::end(counts), words.size()) != std::end(counts);
}

QString wordCountText(std::size_t count) { return QStringLiteral("%1 words").arg(count); }

QString unknownWordsText(const std::vector<QString>& unknown)
{
    if (unknown.empty())
        return {};
    QStringList shown;
    // At most three words are shown: unknowns a, b, c, d read "· not a recovery word: a, b, c".
    for (std::size_t i = 0; i < unknown.size() && i < 3; ++i)
        shown << unknown[i];
    return QStringLiteral("· not a recovery word: ") + shown.join(QStringLiteral(", "));
}

LockFace lockFace(const SignerStatus& status)
{
    const WalletKind kind = walletKind(status);
    const PlatformWords::KindWords words = PlatformWords::forKind(kind);
    // Passkey wallets get the person-with-key symbol; every other kind gets the lock.
    const QString symbol = kind == WalletKind::passkey ? QStringLiteral("person.badge.key.fill") : QStringLiteral("lock.fill");
    // typesPassword is true only for a password wallet.
    return {symbol, words.unlockSubtitle, words.unlockButton, kind == WalletKind::password};
}

std::optional<QString> lockAddressLine(const SignerStatus& status)
{
    if (!status.evm)
        return std::nullopt;
    return QString::fromStdString(TarvelPolicy::shortForm(*status.evm));
}

} // namespace tarvel
