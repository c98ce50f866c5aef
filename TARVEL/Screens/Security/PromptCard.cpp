/*
 * Builds a modal card over its parent, starting hidden. The constructor stacks symbol, title,
 * reason, field box and a Cancel/answer row in one column, and watches the parent's resizes.
 * Subclasses show it with present and send it away with withdraw, both animating the backdrop
 * property and the card through Motion; leaving_ marks a withdrawal whose animation has not
 * finished. Answers reach answered with the field already taken, cancels reach cancelled after
 * emptying, and every hide empties the field too.
 */
#include "TARVEL/Screens/Security/PromptCard.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace tarvel {
namespace {

// Fixed card width; placeCard centres the card and asks the layout for its height at this width.
constexpr int cardWidth = 320;
// The card comes forward from this size about its centre, and goes back to it.
constexpr Motion::Entrance cardEntrance{.scale = 0.96};

// The card's face: the window's own background on a rounded rectangle.
class CardFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::raisedBackground(*this));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

} // namespace

QString promptReasonText(const QString& reason) { return QStringLiteral("To ") + reason + QStringLiteral("."); }

PromptCard::PromptCard(QWidget* parent, const QString& symbol, const QString& fieldPrompt, const QString& answerTitle)
    : QWidget(parent)
    , card_(new CardFace(this))
    , column_(new QVBoxLayout(card_))
    , title_(newLabel({}, Look::font(15, Look::Weight::semibold), Tone::primary))
    , reason_(newLabel({}, Look::font(12), Tone::secondary))
    , field_(newPasswordField(fieldPrompt))
    , cancel_(new FaceButton(FaceButton::Face::bordered, QStringLiteral("Cancel"), std::nullopt, false, nullptr))
    , answer_(new ProminentButton(answerTitle))
{
    // A click on the card keeps the keyboard here; Tab never stops on the card itself.
    setFocusPolicy(Qt::ClickFocus);
    title_->setObjectName(QStringLiteral("title"));
    reason_->setObjectName(QStringLiteral("reason"));
    cancel_->setObjectName(QStringLiteral("cancel"));

    card_->setFixedWidth(cardWidth);
    column_->setContentsMargins(18, 18, 18, 18);
    column_->setSpacing(12);
    auto* picture = new SymbolView(symbol, 22, Look::secondary(*this));
    picture->setFixedSize(26, 26);
    column_->addWidget(picture, 0, Qt::AlignHCenter);
    title_->setAlignment(Qt::AlignCenter);
    column_->addWidget(title_);
    reason_->setAlignment(Qt::AlignCenter);
    column_->addWidget(reason_);
    fieldBox_ = new FieldBox(field_);
    column_->addWidget(fieldBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(answer_);
    column_->addLayout(buttons);

    // Return answers with whatever was typed; an empty answer cancels.
    connect(field_, &QLineEdit::returnPressed, this, &PromptCard::answer);
    // The answer button follows the field and is disabled while it is empty, so only Return can
    // send an empty answer.
    connect(field_, &QLineEdit::textChanged, this, [this] { answer_->setEnabled(!field_->text().isEmpty()); });
    connect(answer_, &QAbstractButton::clicked, this, &PromptCard::answer);
    connect(cancel_, &QAbstractButton::clicked, this, &PromptCard::cancel);
    answer_->setEnabled(false);
    // The filter keeps the overlay over the parent's whole rect as the parent resizes (see
    // eventFilter).
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void PromptCard::addAboveField(QWidget* widget)
{
    // Inserted at the field box's index, which pushes the box down, so the widget lands between
    // reason and field; repeated calls stack in call order.
    column_->insertWidget(column_->indexOf(fieldBox_), widget);
}

void PromptCard::addBelowField(QWidget* widget, Qt::Alignment alignment)
{
    // Index plus one is directly under the field box, so a later call lands above widgets added
    // earlier.
    column_->insertWidget(column_->indexOf(fieldBox_) + 1, widget, 0, alignment);
}

void PromptCard::setReason(const QString& reason)
{
    reason_->setText(promptReasonText(reason));
}

void PromptCard::showField(bool shown)
{
    fieldBox_->setVisible(shown);
    answer_->setVisible(shown);
}

void PromptCard::setBackdrop(qreal opacity)
{
    backdrop_ = opacity;
    // The backdrop animation calls this on each step, so the repaint fades the frost and shadow
    // with it.
    update();
}

void PromptCard::present(QWidget& focus)
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    placeCard();
    raise();
    // Read before show(), which clears isHidden; a leaving card also counts as coming, so a
    // question arriving mid-exit brings it forward again.
    const bool coming = isHidden() || leaving_;
    show();
    Escape::whileOpen(*this, [this] { cancel(); });
    // After the card came forward: a card still on its way out is first brought to its end,
    // hidden, which would take the keyboard away again.
    if (coming)
        comeForward();
    focus.setFocus(Qt::OtherFocusReason);
}

void PromptCard::comeForward()
{
    // Clearing leaving_ makes the finished handler still pending from withdraw return without
    // hiding.
    leaving_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    Motion::stop(*this);
    setBackdrop(Motion::enabled() ? 0.0 : 1.0);
    Motion::animate(this, "backdrop", 1.0, Motion::quickSpring());
    Motion::enter(*card_, cardEntrance, Motion::quickSpring());
}

void PromptCard::withdraw()
{
    // Hidden or already leaving: a second withdraw would restart the exit and connect another
    // finished handler.
    if (isHidden() || leaving_)
        return;
    Escape::closed(*this);
    forget();
    // While it fades, clicks pass through to the page it uncovers; comeForward turns this off
    // again.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    Motion::stop(*this);
    Motion::animate(this, "backdrop", 0.0, Motion::quickSpring());
    QPropertyAnimation* going = Motion::leave(*card_, cardEntrance, Motion::quickSpring());
    // No animation came back, so the card hides at once and leaving_ stays false.
    if (going == nullptr) {
        hide();
        return;
    }
    leaving_ = true;
    connect(going, &QAbstractAnimation::finished, this, [this] {
        // A present during the exit has cleared leaving_, and the card must stay.
        if (!leaving_)
            return;
        leaving_ = false;
        hide();
    });
}

void PromptCard::placeCard()
{
    column_->activate();
    // The layout is activated first so its hints are current; a height-for-width answer wins,
    // otherwise the size hint's height is used.
    const int height = card_->heightForWidth(cardWidth) > 0 ? card_->heightForWidth(cardWidth) : card_->sizeHint().height();
    // Centred: with a parent 400 wide the card sits at x = (400 - 320) / 2 = 40.
    card_->setGeometry((width() - cardWidth) / 2, (this->height() - height) / 2, cardWidth, height);
    update();
}

void PromptCard::answer()
{
    // Taken before the model hears it: the answer changes the card.
    answered(takeSecret(*field_));
}

void PromptCard::cancel()
{
    emptyField(*field_);
    cancelled();
}

void PromptCard::forget()
{
    emptyField(*field_);
    field_->clearFocus();
}

void PromptCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(backdrop_);
    // A thin frost over the panel: its pages show through, dimmed and out of reach.
    QColor frost = Look::windowBackground(*this);
    // The frost is 72% of the window colour, scaled again by backdrop through the painter's
    // opacity.
    frost.setAlphaF(0.72);
    painter.fillRect(rect(), frost);
    // A soft shadow under the card, 10 px down, fading out over 24 px.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF under = QRectF(card_->geometry()).translated(0, 10);
    for (int spread = 24; spread > 0; spread -= 3) {
        // Eight rings from spread 24 down to 3 in integer alpha: spread 21 gives 46*6/24/8 = 1 and
        // spread 3 gives 46*24/24/8 = 5, so the overlap darkens toward the card.
        painter.setBrush(QColor(0, 0, 0, 46 * (24 - spread + 3) / 24 / 8));
        painter.drawRoundedRect(under.adjusted(-spread / 2.0, -spread / 2.0, spread / 2.0, spread / 2.0), 14 + spread / 2.0,
                                14 + spread / 2.0);
    }
}

void PromptCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

// Clicks on the card stop at the card; only the backdrop around it gets here.
void PromptCard::mousePressEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        cancel();
    // Accepted in both cases so the press never reaches the widgets behind the overlay.
    event->accept();
}

bool PromptCard::focusNextPrevChild(bool next) { return focusInReadingOrder(*card_, next); }

void PromptCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PromptCard::hideEvent(QHideEvent* event)
{
    // Every hide, animated or immediate, wipes what was typed.
    emptyField(*field_);
    QWidget::hideEvent(event);
}

bool PromptCard::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the parent's size so the frost covers all of it; resizeEvent then re-centres the
    // card.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
