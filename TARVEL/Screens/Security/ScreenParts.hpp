#pragma once

// Small pieces the security screens share: password fields whose content leaves them only in a
// wiped buffer, and plain-text labels in the panel's text tones.

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <QFont>
#include <QString>

class QLabel;
class QLayout;
class QLineEdit;
class QWidget;

namespace tarvel {

// A one-line field that hides what is typed (so it offers no copy and no drag) and corrects
// nothing; the screens show it in the kit's field box.
QLineEdit* newPasswordField(const QString& prompt, QWidget* parent = nullptr);
// What the field holds, in a wiped buffer; the field is emptied, its undo history with it.
SecureString takeSecret(QLineEdit& field);
// Empties the field and forgets its undo history.
void emptyField(QLineEdit& field);
// Takes every item out of `layout` and deletes it with its widget, at once.
void emptyLayout(QLayout& layout);

enum class Tone { primary, secondary, tertiary };
// Plain text (never rich text) in the panel's font and tone, wrapping unless told not to.
QLabel* newLabel(const QString& text, const QFont& font, Tone tone, bool wraps = true, QWidget* parent = nullptr);

} // namespace tarvel
