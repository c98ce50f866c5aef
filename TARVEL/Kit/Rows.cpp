/*
 * Builds the list row and the labelled text field from the kit's fonts, colours and text widgets.
 * A Row arranges a leading view, a title-and-detail column, an optional column of trailing values
 * and a chevron in one horizontal layout. Whether it has an action decides its focus, cursor,
 * focus ring, hit area and pressed fill. A Field puts a caption over a FieldBox, which hosts the
 * QLineEdit and its rounded fill, and passes on the edit's textEdited signal.
 */
#include "TARVEL/Kit/Rows.hpp"

#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Texts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {
namespace {

constexpr int rowSpacing = 10;
constexpr int rowTextSpacing = 2;
constexpr int rowVerticalPadding = 6;
constexpr int rowMinimumGap = 8;
constexpr int titleSize = 13;
constexpr int detailSize = 11;
constexpr int chevronSize = 10;
constexpr int fieldSpacing = 6;
constexpr int fieldLabelSize = 11;
constexpr int fieldTextSize = 13;
constexpr int fieldMonoSize = 12;
// Shared by the box's fill and its focus ring so that their corners match.
constexpr qreal fieldRadius = 9;
constexpr qreal fieldOpacity = 0.06;

} // namespace

bool rowShowsChevron(bool chevron, bool hasAction) { return chevron && hasAction; }

Row::Row(RowTexts texts, bool hasAction, QWidget* leading, QWidget* parent)
    : Button(parent),
      hasAction_(hasAction),
      title_(new LineText(texts.title, Look::font(titleSize, Look::Weight::medium), Look::primary(*this), this))
{
    // The button itself carries the title as its text and accessible name, while the LineText
    // child draws it.
    setText(texts.title);
    setAccessibleName(texts.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row without an action cannot be reached by keyboard, in line with hitButton never
    // accepting its clicks.
    setFocusPolicy(hasAction ? Qt::StrongFocus : Qt::NoFocus);
    if (hasAction) {
        setCursor(Qt::PointingHandCursor);
        // Kept in a QPointer so ringAsHeader can replace it, and so that it reads as null if the
        // ring is deleted elsewhere.
        ring_ = ringAroundRow(*this);
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, rowVerticalPadding, 0, rowVerticalPadding);
    layout->setSpacing(rowSpacing);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(rowTextSpacing);
    titles->addWidget(title_);
    if (texts.detail) {
        detail_ = new LineText(*texts.detail, Look::font(detailSize), Look::secondary(*this), this);
        titles->addWidget(detail_);
    }
    // The title column takes all spare width, and the fixed gap after it keeps at least 8 pixels
    // between the titles and the trailing values.
    layout->addLayout(titles, 1);
    layout->addSpacing(rowMinimumGap);

    if (texts.trailing || texts.trailingDetail) {
        auto* values = new QVBoxLayout;
        values->setSpacing(rowTextSpacing);
        if (texts.trailing) {
            // Tabular digits give every figure the same width, so changing amounts do not shift
            // sideways.
            trailing_ = new LineText(*texts.trailing,
                                     Look::withTabularDigits(Look::font(titleSize, Look::Weight::medium)),
                                     Look::primary(*this), this);
            values->addWidget(trailing_, 0, Qt::AlignRight);
        }
        if (texts.trailingDetail) {
            trailingDetail_ = new LineText(*texts.trailingDetail, Look::withTabularDigits(Look::font(detailSize)),
                                           Look::secondary(*this), this);
            values->addWidget(trailingDetail_, 0, Qt::AlignRight);
        }
        layout->addLayout(values);
    }
    // Added last, after the values, so the chevron sits at the far trailing end.
    if (rowShowsChevron(texts.chevron, hasAction)) {
        chevron_ = new SymbolView(QStringLiteral("chevron.right"), chevronSize, Look::tertiary(*this), this);
        layout->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
}

void Row::addAccessory(QWidget* view)
{
    view->setParent(this);
    // The layout is the QHBoxLayout made in the constructor; the view goes after everything
    // already added, the chevron included.
    static_cast<QHBoxLayout*>(layout())->addWidget(view, 0, Qt::AlignVCenter);
}

void Row::ringAsHeader()
{
    // A row without an action never had a ring, so none is made here.
    if (!hasAction_)
        return;
    delete ring_;
    ring_ = ringAroundHeader(*this);
}

// With an action the whole rectangle takes clicks; without one no point does.
bool Row::hitButton(const QPoint& position) const { return hasAction_ && rect().contains(position); }

void Row::paintEvent(QPaintEvent*)
{
    // Only the pressed state of an active row is painted; otherwise the row is transparent behind
    // its children.
    if (!hasAction_ || !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Look::primary(*this, 0.06));
    // The fill is widened 4 pixels beyond each side of the row's rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(-4, 0, 4, 0), 6, 6);
}

FieldBox::FieldBox(QLineEdit* edit, QWidget* trailing, QWidget* parent) : QWidget(parent), edit_(edit)
{
    // Reparented into the box, then made frameless with a transparent base so that the box's own
    // fill shows through the edit.
    edit_->setParent(this);
    edit_->setFrame(false);
    QPalette editPalette = edit_->palette();
    editPalette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(editPalette);
    auto* boxLayout = new QHBoxLayout(this);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    boxLayout->setSpacing(6);
    boxLayout->addWidget(edit_, 1);
    if (trailing)
        boxLayout->addWidget(trailing, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on the box's padding puts the cursor in its field.
    setFocusProxy(edit_);
    // The ring follows the edit's focus but is drawn around the whole box, with the box's corner
    // radius.
    ringWhileFocused(*edit_, *this, fieldRadius);
}

void FieldBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Look::primary(*this, fieldOpacity));
    painter.drawRoundedRect(QRectF(rect()), fieldRadius, fieldRadius);
}

Field::Field(const QString& label, const QString& placeholder, bool mono, QWidget* trailing, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this))
{
    auto* caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(Look::font(fieldLabelSize, Look::Weight::medium));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, Look::secondary(*this));
    caption->setPalette(captionPalette);

    edit_->setPlaceholderText(placeholder);
    edit_->setFont(mono ? Look::monoFont(fieldMonoSize) : Look::font(fieldTextSize));
    // Turns off predictive text, automatic capitals and text handles, so what is typed stays
    // exactly as typed.
    edit_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhNoTextHandles);
    edit_->setAccessibleName(label);
    // QLineEdit emits textEdited only for the user's edits, so setText below never triggers this
    // signal.
    connect(edit_, &QLineEdit::textEdited, this, &Field::textEdited);
    // The box takes the edit over by reparenting it, after the edit has been fully set up.
    auto* box = new FieldBox(edit_, trailing, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(fieldSpacing);
    layout->addWidget(caption);
    layout->addWidget(box);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString Field::text() const { return edit_->text(); }

void Field::setText(const QString& text) { edit_->setText(text); }

} // namespace tarvel
