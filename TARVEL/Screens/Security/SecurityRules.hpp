#pragma once

// The rules behind the security screens, apart from any widget: what the password screen says
// about the two fields, how strong a password looks, which typed recovery words are unknown and
// what the lock screen offers for each kind of wallet.
//
// Lengths are user-perceived characters (an emoji or a letter with its accents is one), and two
// passwords are equal when they are equal as Unicode text, whichever way each was composed.

#include "TarvelKit/Signing/SignerRecords.hpp"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tarvel {

inline constexpr int minimumPasswordLength = 8;

// The line under the password fields, or none: too short while the first field is short and not
// empty, then a mismatch once the repeat field has something that differs.
std::optional<QString> passwordProblem(const QString& password, const QString& again);
// Long enough, and repeated exactly.
bool passwordIsValid(const QString& password, const QString& again);

enum class PasswordStrength { weak, good, strong };
// A hint only; it never stops a submit.
PasswordStrength passwordStrength(const QString& password);
QString strengthLabel(PasswordStrength strength);
// Green, orange or red in the kit's values for the widget's colours.
QColor strengthColor(PasswordStrength strength, const QWidget& tone);

// The typed words that are not in the recovery word list, in typed order, repeats kept.
std::vector<QString> unknownRecoveryWords(const std::vector<QString>& words);
// Whether the phrase screen lets the user go on: a count a phrase can have and no unknown word.
// The model's own check of the phrase decides after that.
bool phraseMayContinue(const std::vector<QString>& words, const std::vector<QString>& unknown);
// "12 words"
QString wordCountText(std::size_t count);
// "· not a recovery word: the first three unknown words"; empty when there are none.
QString unknownWordsText(const std::vector<QString>& unknown);

// What the lock screen shows and offers for the wallet in a status.
struct LockFace {
    QString symbol;
    QString subtitle;
    QString button;
    bool typesPassword;
};
LockFace lockFace(const SignerStatus& status);
// The short form of the wallet's address; none without a wallet address.
std::optional<QString> lockAddressLine(const SignerStatus& status);

} // namespace tarvel
