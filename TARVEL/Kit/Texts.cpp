/*
 * Builds the panel's text widgets on Qt. They cover a single line that shrinks and then elides,
 * and can roll or cross-fade its changes through a TextRoll. There is also a red error message
 * that slides and fades through an animated opacity property, and a wrapping read-only text whose
 * height follows its width. Captions, fine print and an emblem painter complete the set. Labels go
 * through makePlain so that outside strings never show as markup, and colours are set on the
 * palette through setTextColor. A LineText animates changes only after rollChanges or fadeChanges
 * has created its TextRoll and stored a spring.
 */
#include "TARVEL/Kit/Texts.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/TextRoll.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvel {
namespace {

constexpr int errorSize = 12;
constexpr int finePrintSize = 11;
constexpr int addressSize = 12;
constexpr int addressLines = 2;
constexpr int sectionTitleSize = 11;

// Both roles are set so the colour holds whichever one the widget paints its text with.
void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

// With plain format and no interaction, a string from outside is never parsed as markup or opened
// as a link.
void makePlain(QLabel& label)
{
    label.setTextFormat(Qt::PlainText);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    label.setOpenExternalLinks(false);
}

} // namespace

LineText::LineText(QString text, QFont font, QColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(QString text)
{
    if (text == text_)
        return;
    // The old text is kept only so a roll or fade can draw it leaving; without a TextRoll it is
    // dropped here.
    QString before = std::exchange(text_, std::move(text));
    if (roll_ != nullptr && fades_)
        roll_->fade(before, *rollSpring_);
    else if (roll_ != nullptr)
        roll_->roll(before, *rollSpring_);
    // sizeHint depends on the text's width, so the layout must measure again.
    updateGeometry();
    update();
}

void LineText::rollChanges(const Motion::Spring& spring) { changeBy(spring, false); }

void LineText::fadeChanges(const Motion::Spring& spring) { changeBy(spring, true); }

// Each line gets at most one TextRoll, made on the first call; later calls only swap the spring
// and the mode. The spring is kept by address and read on every later setText, so it must outlive
// the line.
void LineText::changeBy(const Motion::Spring& spring, bool fading)
{
    if (roll_ == nullptr)
        roll_ = new TextRoll(*this);
    rollSpring_ = &spring;
    fades_ = fading;
}

void LineText::shrinkToFit(qreal smallestScale)
{
    // The default of 1 makes the smallest size equal the font's own, so shownFont never shrinks.
    smallestScale_ = std::clamp<qreal>(smallestScale, 0, 1);
    update();
}

QFont LineText::shownFont() const
{
    QFont shown = font();
    // For example, pixel size 20 at scale 0.6 gives a smallest size of 12, and the loop drops one
    // pixel at a time until the text fits or 12 is reached. A font set in points reports a pixel
    // size of -1, so for it the loop never runs.
    const int smallest = std::max(1, int(std::ceil(font().pixelSize() * smallestScale_)));
    while (shown.pixelSize() > smallest && Look::textWidth(shown, text_) > width())
        shown.setPixelSize(shown.pixelSize() - 1);
    return shown;
}

QString LineText::shownText() const { return elidedIn(shownFont()); }

QString LineText::elidedIn(const QFont& font) const
{
    return QFontMetrics(font).elidedText(text_, Qt::ElideRight, width());
}

QSize LineText::sizeHint() const
{
    // The hint is measured in the unshrunk font, so the layout offers full width whenever it can.
    int width = Look::textWidth(font(), text_);
    // While a cross-fade runs the line keeps room for the text before.
    if (roll_ != nullptr && fades_)
        width = std::max(width, Look::textWidth(font(), roll_->before()));
    return QSize(width, QFontMetrics(font()).height());
}

// A zero minimum width lets layouts squeeze the line, and elision cuts the text to what is left.
QSize LineText::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void LineText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_);
    // Fitted once: a line that shrinks to fit tries its sizes one by one.
    const QFont shown = shownFont();
    painter.setFont(shown);
    // The elided text is computed once and handed to the roll, which draws the transition around
    // it.
    if (roll_ != nullptr)
        roll_->paint(painter, rect(), Qt::AlignLeft, elidedIn(shown));
    else
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedIn(shown));
}

ErrorLine::ErrorLine(QWidget* parent)
    : QWidget(parent),
      body_(new QWidget(this)),
      symbol_(new SymbolView(QStringLiteral("exclamationmark.circle.fill"), errorSize, Look::red(*this), body_)),
      label_(new QLabel(body_))
{
    makePlain(*label_);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setFont(Look::font(errorSize));
    setTextColor(*label_, Look::red(*this));
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The symbol stays beside the first line however many lines the message takes.
    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 2, 0, 0);
    symbolColumn->addWidget(symbol_);
    symbolColumn->addStretch();
    layout->addLayout(symbolColumn);
    layout->addWidget(label_, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body_);

    // Never taller than its text, however much room the page has to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hide();
}

void ErrorLine::setOpacity(qreal opacity)
{
    // Both the colour's alpha and the slide offset in place() follow this clamped value.
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    QColor red = Look::red(*this);
    red.setAlphaF(float(opacity_));
    setTextColor(*label_, red);
    symbol_->setColor(red);
    place();
}

// Part of the way in, the body still stands partly above the line's top edge, which clips it.
void ErrorLine::place() { body_->move(0, -qRound((1.0 - opacity_) * height())); }

void ErrorLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The offset is recomputed from the new height. At height 30, opacity 0.5 moves the body to y
    // -15, and opacity 0 moves it to -30, fully clipped.
    place();
}

void ErrorLine::setText(std::optional<QString> text)
{
    const bool wasShown = text_.has_value();
    text_ = std::move(text);
    if (text_) {
        label_->setText(*text_);
        // The line's own layout measures the body anew: a longer message takes more lines.
        body_->updateGeometry();
        setAccessibleName(*text_);
        // Only the change from hidden to shown animates; a new text while shown just replaces the
        // label.
        if (!wasShown) {
            Motion::stop(*this);
            // With motion off it starts at full opacity, so the animation has nothing left to do.
            setOpacity(Motion::enabled() ? 0.0 : 1.0);
            show();
            Motion::animate(this, "opacity", 1.0, Motion::quickSpring());
        }
        return;
    }
    if (!wasShown)
        return;
    Motion::stop(*this);
    // When no animation comes back, the line hides at once below.
    if (auto* leaving = Motion::animate(this, "opacity", 0.0, Motion::quickSpring())) {
        connect(leaving, &QPropertyAnimation::finished, this, [this] {
            // A text set during the fade-out keeps the line shown.
            if (!text_)
                hide();
        });
        return;
    }
    hide();
}

FinePrint::FinePrint(const QString& text, QWidget* parent) : QLabel(parent)
{
    makePlain(*this);
    setWordWrap(true);
    setFont(Look::font(finePrintSize));
    setTextColor(*this, Look::secondary(*this));
    setText(text);
}

BreakingText::BreakingText(const QString& text, Style style, QWidget* parent) : QTextEdit(parent), lines_(style.lines)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Taken by a click, to select; no stop of Tab, which reaches the copy button beside it instead.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(style.font);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // The style's colour function reads this widget's palette; without one, the primary text
    // colour is used.
    palette.setColor(QPalette::Text, style.color != nullptr ? style.color(*this) : Look::primary(*this));
    setPalette(palette);
    document()->setDocumentMargin(0);
    // Lines break between words where there are any, and anywhere inside one that does not fit.
    QTextOption option;
    option.setAlignment(style.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void BreakingText::setText(const QString& text)
{
    setPlainText(text);
    setAccessibleName(text);
    // The height depends on the text, so the layout must ask heightForWidth again.
    updateGeometry();
}

int BreakingText::heightForWidth(int width) const
{
    // A separate document is laid out with the same font, option and text, so measuring never
    // changes the shown document's width.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(font());
    measure.setDefaultTextOption(document()->defaultTextOption());
    measure.setPlainText(toPlainText());
    // The width is at least 1, so a zero width still yields a layout.
    measure.setTextWidth(std::max(1, width));
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const int height = std::max(int(std::ceil(measure.size().height())), lineHeight);
    // For example, with a line spacing of 16, a text needing 48 pixels is capped at 32 when lines_
    // is 2 and kept at 48 when it is 0. Empty text still gets 16.
    return lines_ > 0 ? std::min(height, lines_ * lineHeight) : height;
}

QSize BreakingText::sizeHint() const
{
    // The hint asks for the whole text on one line, plus 4 pixels.
    const int width = Look::textWidth(font(), toPlainText()) + 4;
    return QSize(width, heightForWidth(width));
}

void BreakingText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The height is fixed again on every width change, so it holds even where a layout ignores
    // height-for-width.
    setFixedHeight(heightForWidth(width()));
}

AddressText::AddressText(const QString& address, QWidget* parent)
    : BreakingText(address, Style{Look::monoFont(addressSize), Qt::AlignHCenter, addressLines}, parent)
{
}

// Only the shown caption is upper-cased; the accessible name keeps the text as given.
QString sectionTitleText(const QString& text) { return text.toUpper(); }

SectionTitle::SectionTitle(const QString& text, QWidget* parent) : QLabel(parent)
{
    makePlain(*this);
    setFont(Look::font(sectionTitleSize, Look::Weight::semibold));
    setTextColor(*this, Look::secondary(*this));
    setText(sectionTitleText(text));
    setAccessibleName(text);
}

Mark::Mark(QWidget* parent) : QWidget(parent) {}

QSize Mark::sizeHint() const { return QSize(18, 32); }

void Mark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The emblem is fitted into the widget at emblemAspect and tinted with the primary text
    // colour.
    Pictures::bundled().drawTinted(painter, QStringLiteral("Emblem"), Look::fitAspect(rect(), emblemAspect),
                                   Look::primary(*this));
}

} // namespace tarvel
