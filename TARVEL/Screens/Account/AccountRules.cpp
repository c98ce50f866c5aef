#include "TARVEL/Screens/Account/AccountRules.hpp"

#include "TARVEL/Model/Contacts.hpp"

#include <algorithm>

namespace tarvel {

ChainID contactChain(std::string_view key) { return Chains::fromRaw(key).value_or(ChainID::tarvel); }

QString trimBlanks(const QString& text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool contactSavable(const QString& name, const QString& address, std::string_view networkKey)
{
    if (trimBlanks(name).isEmpty())
        return false;
    const auto chain = Chains::fromRaw(networkKey);
    return chain && Chains::addressFits(trimBlanks(address).toStdString(), *chain);
}

WalletKind walletKind(const SignerStatus& status)
{
    if (status.kind == "password")
        return WalletKind::password;
    if (status.kind == "passkey")
        return WalletKind::passkey;
    return WalletKind::other;
}

WalletKindTexts walletKindTexts(WalletKind kind)
{
    const QString removeWithPhrase = QStringLiteral(
        "This removes the wallet from this computer. Without the recovery phrase, the money in it is gone for good. "
        "Type REMOVE to confirm.");
    switch (kind) {
    case WalletKind::password:
        return {QStringLiteral("Sending and swapping always ask for your password."),
                QStringLiteral("Shown after your password"), removeWithPhrase, QStringLiteral("Remove with password")};
    case WalletKind::passkey:
        return {QStringLiteral("Sending and swapping always ask for your passkey."), QString(),
                QStringLiteral("This signs this computer out of the wallet. Your passkey still opens it here, on tarvel "
                               "and on your other devices. Type REMOVE to confirm."),
                QStringLiteral("Remove")};
    case WalletKind::other: break;
    }
    return {QStringLiteral("Sending always asks for Touch ID."), QStringLiteral("Shown after Touch ID"),
            removeWithPhrase, QStringLiteral("Remove with Touch ID")};
}

bool removeConfirmed(const QString& typed) { return typed == QLatin1String(removeWord); }

std::optional<std::size_t> lockChoiceIndex(std::optional<std::int64_t> minutes)
{
    const std::int64_t wanted = minutes.value_or(defaultLockMinutes);
    const auto found = std::find_if(lockChoices.begin(), lockChoices.end(),
                                    [wanted](const LockChoice& choice) { return choice.minutes == wanted; });
    if (found == lockChoices.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - lockChoices.begin());
}

} // namespace tarvel
