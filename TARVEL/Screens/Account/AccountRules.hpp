#pragma once

// The rules behind the contacts, settings and recovery-phrase pages, free of widgets so they are
// tested as tables: which network a contact key names, when a contact may be saved, the remove
// confirmation and the auto-lock choices.

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// ==== Contacts ====

// The network a saved contact's key names; the own chain for a key that names none.
ChainID contactChain(std::string_view key);
// The text without the spaces and tabs at either end; line breaks stay.
QString trimBlanks(const QString& text);
// "Save contact" is on: a name that is not only blanks, and an address (blanks trimmed) that
// passes the test of the chosen network.
bool contactSavable(const QString& name, const QString& address, std::string_view networkKey);
// The sentence under the address: only for an address of the chosen network whose capitals hold a
// typo. An address still being typed, or one of another network, just keeps "Save contact" off.
std::optional<std::string> contactAddressProblem(const QString& address, std::string_view networkKey);

// ==== Settings ====

inline constexpr const char* removeWord = "REMOVE";
// Exactly the word, character for character: no case folding, no trimming.
bool removeConfirmed(const QString& typed);

struct LockChoice {
    std::int64_t minutes;
    const char* label;
};
inline constexpr std::array<LockChoice, 5> lockChoices{
    {{1, "1 minute"}, {5, "5 minutes"}, {15, "15 minutes"}, {60, "1 hour"}, {1440, "1 day"}}};
inline constexpr std::int64_t defaultLockMinutes = 5;
// The index of the choice the status's minutes name (5 without any); none when no choice has them.
std::optional<std::size_t> lockChoiceIndex(std::optional<std::int64_t> minutes);

} // namespace tarvel
