#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace tarvel {

QLineEdit* newPasswordField(const QString& prompt, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(prompt);
    field->setFont(Look::font(13));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    return field;
}

SecureString takeSecret(QLineEdit& field)
{
    SecureString secret = secureText(field.text());
    emptyField(field);
    return secret;
}

// setText (unlike clear) drops the undo history, which would otherwise keep the old text.
void emptyField(QLineEdit& field) { field.setText(QString()); }

QLabel* newLabel(const QString& text, const QFont& font, Tone tone, bool wraps, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    const QColor color = tone == Tone::secondary  ? Look::secondary(*label)
                         : tone == Tone::tertiary ? Look::tertiary(*label)
                                                  : Look::primary(*label);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void emptyLayout(QLayout& layout)
{
    while (auto* item = layout.takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace tarvel
