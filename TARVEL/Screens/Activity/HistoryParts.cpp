/*
 * Shared history widgets. FilterPills puts one checkable Pill per option in a MarkedStrip inside a
 * scroll area with no bars. Each Pill reads the strip's Highlight to fade its own face and blend
 * its text toward the accent as the mark reaches it. A click moves the selection under the quick
 * spring, then emits selected. SearchField wraps a frameless QLineEdit with a glass icon and a
 * clear button shown only while there is text. TxRow paints one row from TxRowTexts: a tinted icon
 * circle, an elided title and detail on the left, and the amount and optional time on the right.
 * EmptyNote stacks a clock over a wrapped note.
 */
#include "TARVEL/Screens/Activity/HistoryParts.hpp"

#include "TARVEL/Kit/Highlight.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// The accent's tint of the chosen pill's capsule, which moves from pill to pill.
QColor chosenFace(const QWidget& widget)
{
    QColor face = Look::accent(widget);
    // The accent at 18% opacity; the strip paints it as the moving capsule.
    face.setAlphaF(0.18f);
    return face;
}

void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A corner radius of half the height gives round ends; a 26-high pill gets radius 13.
    painter.drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
}

// One capsule of the pill row: its own face gives way to the chosen mark as the mark comes onto it.
class Pill final : public Button {
public:
    // The reference is to the Highlight of the strip that is this pill's parent.
    Pill(const QString& label, const Highlight& mark, QWidget* parent) : Button(parent), mark_(mark)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // The label's width at 12-point medium plus 10 on each side; 26 high, matching the row's
        // fixed height.
        return {Look::textWidth(Look::font(12, Look::Weight::medium), text()) + 20, 26};
    }

protected:
    // One pixel inside the capsule's own radius.
    QPainterPath focusShape() const override { return Look::focusShape(rect(), height() / 2.0 - 1); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With share at 0, the pill shows its own 6% face and primary text. As share nears 1, the
        // face fades out and the text turns to the accent, letting the strip's capsule show
        // through.
        const qreal chosen = mark_.share(*this);
        paintCapsule(painter, QRectF(rect()), Look::primary(*this, 0.06 * (1.0 - chosen)));
        painter.setFont(Look::font(12, Look::Weight::medium));
        painter.setPen(Look::mix(Look::primary(*this), Look::accent(*this), chosen));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    const Highlight& mark_;
};

// The search field's clear button: the filled cross in the tertiary colour.
class ClearButton final : public Button {
public:
    explicit ClearButton(QWidget* parent) : Button(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Clear"));
        // Small enough to sit inside the field's 7-pixel top and bottom margins.
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Pictures::symbols().drawTinted(painter, QStringLiteral("xmark.circle.fill"), QRectF(rect()), Look::tertiary(*this));
    }
};

} // namespace

FilterPills::FilterPills(std::vector<std::pair<int, QString>> options, int selection, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(selection)
{
    // Pills wider than the view scroll sideways with no visible bar. widgetResizable stretches the
    // strip to at least the viewport's width.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Unfilled, so the page's background shows behind the pills.
    scroll->viewport()->setAutoFillBackground(false);
    // The strip paints the capsule where the mark stands; the pills draw over it.
    auto* strip = new MarkedStrip([](QPainter& painter, const QRectF& place, const QWidget& on) {
        paintCapsule(painter, place, chosenFace(on));
    });
    // Taken before the loop, because each Pill is built with a reference to it.
    mark_ = &strip->mark();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const auto& [value, label] : options_) {
        auto* pill = new Pill(label, *mark_, strip);
        pills_.push_back(pill);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        // The init-capture copies the structured binding into the lambda.
        connect(pill, &QAbstractButton::clicked, this, [this, value = value] {
            // The mark moves to the chosen pill with the quick spring.
            const Motion::WithSpring moving(Motion::quickSpring());
            setSelection(value);
            emit selected(value);
        });
    }
    // The trailing stretch keeps the pills to the left.
    row->addStretch();
    scroll->setWidget(strip);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setFixedHeight(26);
    // This checks the starting pill and places the mark on it.
    setSelection(selection);
}

void FilterPills::setSelection(int value)
{
    selection_ = value;
    // options_ and pills_ share indices because both are filled in the same loop. Every pill whose
    // value equals value is checked, so only unique values give exactly one.
    for (std::size_t i = 0; i < pills_.size(); ++i)
        pills_[i]->setChecked(options_[i].first == value);
    // pill returns null when no option has this value; no pill is then checked.
    mark_->choose(pill(value));
}

QAbstractButton* FilterPills::pill(int value) const
{
    // The first option with the value wins.
    for (std::size_t i = 0; i < pills_.size(); ++i)
        if (options_[i].first == value)
            return pills_[i];
    return nullptr;
}

SearchField::SearchField(const QString& placeholder, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 11, Look::secondary(*this), this));
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(Look::font(12));
    // The macOS focus rectangle is turned off; ringWhileFocused draws the ring instead, with the
    // same radius 9 as the painted face.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = edit_->palette();
    // A transparent base lets the painted rounded face show through the edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(palette);
    row->addWidget(edit_, 1);
    clear_ = new ClearButton(this);
    row->addWidget(clear_);
    // Hidden at start, since the field starts empty.
    clear_->hide();
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // clear() also fires the edit's textChanged, which hides the button through the handler
        // below.
        edit_->clear();
        emit textChanged(QString());
    });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    ringWhileFocused(*edit_, *this, 9);
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A 6% primary face behind the whole field.
    painter.setBrush(Look::primary(*this, 0.06));
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

TxRow::TxRow(const TxRowTexts& texts, QWidget* parent) : Button(parent), texts_(texts)
{
    setCursor(Qt::PointingHandCursor);
    // Stretches across the card; the height stays at the 44 of sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(texts.title);
    ringAroundRow(*this);
}

QString TxRow::iconSymbol() const
{
    // Failure outranks direction.
    if (texts_.failed)
        return QStringLiteral("exclamationmark");
    return texts_.incoming ? QStringLiteral("arrow.down") : QStringLiteral("arrow.up");
}

// 32 for the content plus 6 above and below; 360 is only the preferred width.
QSize TxRow::sizeHint() const { return {360, 6 + 32 + 6}; }

void TxRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Red for a failure, green for incoming, primary for outgoing.
    const QColor tint = texts_.failed ? Look::red(*this) : texts_.incoming ? Look::green(*this) : Look::primary(*this);
    const qreal middle = height() / 2.0;

    // A 28-pixel circle centred vertically; the 8-pixel inset leaves a 12-pixel icon.
    const QRectF circle(0, middle - 14, 28, 28);
    QColor circleFill = tint;
    circleFill.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circleFill);
    painter.drawEllipse(circle);
    Pictures::symbols().drawTinted(painter, iconSymbol(), circle.adjusted(8, 8, -8, -8), tint);

    const QFont titleFont = Look::font(13, Look::Weight::medium);
    const QFont smallFont = Look::font(11);
    const QFont amountFont = Look::withTabularDigits(Look::font(13, Look::Weight::medium));
    const int amountWidth = Look::textWidth(amountFont, texts_.amount);
    const int subWidth = texts_.sub ? Look::textWidth(smallFont, *texts_.sub) : 0;
    // The right column is as wide as the wider of amount and time. The left column gets the rest
    // after the 38 offset and an 8 gap, never below 0. For example, a width of 360 with an amount
    // 80 wide gives 360 − 38 − 80 − 8 = 234.
    const int rightWidth = std::max(amountWidth, subWidth);
    const qreal left = 38;
    const qreal leftWidth = std::max<qreal>(0, width() - left - rightWidth - 8);

    auto line = [&](const QFont& font, const QColor& color, const QString& text, qreal x, qreal y, qreal w,
                    Qt::Alignment align) {
        painter.setFont(font);
        painter.setPen(color);
        // Text wider than its column ends in an ellipsis instead of overlapping the other column.
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, static_cast<int>(w));
        painter.drawText(QRectF(x, y, w, QFontMetrics(font).height()), align | Qt::AlignVCenter, shown);
    };
    const int titleHeight = QFontMetrics(titleFont).height();
    const int smallHeight = QFontMetrics(smallFont).height();
    // The title, a 2-pixel gap and the detail are centred as one block. Heights of 16 and 13 in a
    // 44 row give 22 − 31 / 2 = 6.5 as the top.
    const qreal leftTop = middle - (titleHeight + 2 + smallHeight) / 2.0;
    line(titleFont, Look::primary(*this), texts_.title, left, leftTop, leftWidth, Qt::AlignLeft);
    line(smallFont, Look::secondary(*this), texts_.detail, left, leftTop + titleHeight + 2, leftWidth, Qt::AlignLeft);

    const qreal rightX = width() - rightWidth;
    // With no time below it, the amount alone is centred vertically.
    const qreal rightTop = texts_.sub ? leftTop : middle - titleHeight / 2.0;
    QFont struck = amountFont;
    // A failed amount is struck through and drawn in the secondary colour.
    struck.setStrikeOut(texts_.failed);
    const QColor amountColor = texts_.failed ? Look::secondary(*this) : texts_.incoming ? Look::green(*this) : Look::primary(*this);
    line(struck, amountColor, texts_.amount, rightX, rightTop, rightWidth, Qt::AlignRight);
    if (texts_.sub)
        line(smallFont, Look::secondary(*this), *texts_.sub, rightX, rightTop + titleHeight + 2, rightWidth, Qt::AlignRight);
}

EmptyNote::EmptyNote(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // 40 pixels of space above the clock and below the note.
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(8);
    column->addWidget(new SymbolView(QStringLiteral("clock"), 22, Look::tertiary(*this), this), 0, Qt::AlignHCenter);
    auto* note = new QLabel(this);
    // Plain text, so markup in the note is shown as typed.
    note->setTextFormat(Qt::PlainText);
    note->setText(text);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    note->setFont(Look::font(13));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Look::secondary(*this));
    note->setPalette(palette);
    note->setObjectName(QStringLiteral("emptyNote"));
    column->addWidget(note);
}

} // namespace tarvel
