#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace tarvel {

namespace {

// Room for what a person types into a secret field: the field then writes into one buffer, where
// growing would give the old one back to the heap holding all typed so far.
constexpr qsizetype secretRoom = 256;

// Overwrites the whole buffer behind a text, its spare room included, even while others share it:
// the one shared here is the field's own, about to be let go.
void overwriteInPlace(const QString& text)
{
    const auto& data = text.data_ptr();
    if (!data.isMutable())
        return;
    char16_t* start = const_cast<char16_t*>(data.data()) - data.freeSpaceAtBegin();
    secureWipe(start, static_cast<std::size_t>(data.constAllocatedCapacity()) * sizeof(char16_t));
}

} // namespace

QLineEdit* newPasswordField(const QString& prompt, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(prompt);
    field->setFont(Look::font(13));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    emptyField(*field);
    return field;
}

SecureString takeSecret(QLineEdit& field)
{
    SecureString secret = secureText(field.text());
    emptyField(field);
    return secret;
}

// The field's text is overwritten where it lies before the field lets it go, and the field gets a
// fresh buffer with room to spare. The field also keeps a record per typed or deleted character
// for undo, which a new text only marks as unused: filler typed over the records first overwrites
// them where they lie, with the field's signals held back.
void emptyField(QLineEdit& field)
{
    overwriteInPlace(field.text());
    {
        const QSignalBlocker quiet(field);
        field.setText(QString());
        field.insert(QString(2 * secretRoom, QChar(u' ')));
    }
    QString fresh;
    fresh.reserve(secretRoom);
    field.setText(fresh);
}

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
