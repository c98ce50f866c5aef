/*
 * Implements the account pages' rules on top of Chains: the network lookup with a fallback, the
 * trimming of blanks, the save and typo checks for contacts, the exact remove word and the lookup
 * of a lock choice.
 */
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
    // For text that is all blanks the first loop already reached end, so this loop stops at once
    // and an empty string comes back.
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

std::optional<std::string> contactAddressProblem(const QString& address, std::string_view networkKey)
{
    const auto chain = Chains::fromRaw(networkKey);
    const std::string typed = trimBlanks(address).toStdString();
    // An unknown network gives no sentence, and so does an address that fits or fails for any
    // reason but a typo; only a typo gets one.
    if (!chain || Chains::addressFit(typed, *chain) != Chains::AddressFit::typo)
        return std::nullopt;
    return Chains::addressProblem(typed, *chain);
}

bool removeConfirmed(const QString& typed) { return typed == QLatin1String(removeWord); }

std::optional<std::size_t> lockChoiceIndex(std::optional<std::int64_t> minutes)
{
    // Example: no minutes gives 5, which is found at index 1; 30 minutes matches no choice and
    // gives none.
    const std::int64_t wanted = minutes.value_or(defaultLockMinutes);
    const auto found = std::find_if(lockChoices.begin(), lockChoices.end(),
                                    [wanted](const LockChoice& choice) { return choice.minutes == wanted; });
    if (found == lockChoices.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - lockChoices.begin());
}

} // namespace tarvel
