#include "TARVEL/Screens/Security/PasswordPrompt.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Model/WalletModel.hpp"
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

PasswordPrompt::PasswordPrompt(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , card_(new CardFace(this))
    , reason_(newLabel({}, Look::font(12), Tone::secondary))
    , password_(newPasswordField(QStringLiteral("Password")))
    , cancel_(new FaceButton(FaceButton::Face::bordered, QStringLiteral("Cancel"), std::nullopt, false, nullptr))
    , approve_(new ProminentButton(QStringLiteral("Approve")))
{
    setObjectName(QStringLiteral("PasswordPrompt"));
    password_->setObjectName(QStringLiteral("password"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    approve_->setObjectName(QStringLiteral("approve"));
    // A click on the card keeps the keyboard here; Tab never stops on the card itself.
    setFocusPolicy(Qt::ClickFocus);

    card_->setFixedWidth(cardWidth);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* symbol = new SymbolView(QStringLiteral("lock.fill"), 22, Look::secondary(*this));
    symbol->setFixedSize(26, 26);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = newLabel(QStringLiteral("Enter your wallet password"), Look::font(15, Look::Weight::semibold),
                           Tone::primary);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setAlignment(Qt::AlignCenter);
    column->addWidget(reason_);
    column->addWidget(new FieldBox(password_));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(approve_);
    column->addLayout(buttons);

    // Return answers with whatever was typed; an empty answer cancels.
    connect(password_, &QLineEdit::returnPressed, this, &PasswordPrompt::approve);
    connect(password_, &QLineEdit::textChanged, this, [this] { approve_->setEnabled(!password_->text().isEmpty()); });
    connect(approve_, &QAbstractButton::clicked, this, &PasswordPrompt::approve);
    connect(cancel_, &QAbstractButton::clicked, this, &PasswordPrompt::cancel);
    connect(&model_, &WalletModel::passwordAskChanged, this, &PasswordPrompt::follow);
    if (parent)
        parent->installEventFilter(this);
    approve_->setEnabled(false);
    follow();
}

void PasswordPrompt::follow()
{
    const auto& ask = model_.passwordAsk();
    if (!ask) {
        goBack();
        return;
    }
    reason_->setText(promptReasonText(*ask));
    emptyField(*password_);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    const bool coming = isHidden() || leaving_;
    show();
    password_->setFocus(Qt::OtherFocusReason);
    Escape::whileOpen(*this, [this] { cancel(); });
    if (coming)
        comeForward();
}

void PasswordPrompt::setBackdrop(qreal opacity)
{
    backdrop_ = opacity;
    update();
}

// The field takes the keyboard at once: the card is live while it grows.
void PasswordPrompt::comeForward()
{
    leaving_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    Motion::stop(*this);
    setBackdrop(Motion::enabled() ? 0.0 : 1.0);
    Motion::animate(this, "backdrop", 1.0, Motion::quickSpring());
    Motion::enter(*card_, cardEntrance, Motion::quickSpring());
}

void PasswordPrompt::goBack()
{
    if (isHidden() || leaving_)
        return;
    // On its way out it keeps nothing typed and takes no clicks: they belong to what it uncovers.
    Escape::closed(*this);
    emptyField(*password_);
    password_->clearFocus();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    Motion::stop(*this);
    Motion::animate(this, "backdrop", 0.0, Motion::quickSpring());
    QPropertyAnimation* going = Motion::leave(*card_, cardEntrance, Motion::quickSpring());
    if (going == nullptr) {
        hide();
        return;
    }
    leaving_ = true;
    connect(going, &QAbstractAnimation::finished, this, [this] {
        if (!leaving_)
            return;
        leaving_ = false;
        hide();
    });
}

void PasswordPrompt::approve()
{
    // The answer is taken before the model hears it: answering hides the card.
    SecureString typed = takeSecret(*password_);
    if (typed.empty())
        model_.answerPassword(std::nullopt);
    else
        model_.answerPassword(std::move(typed));
}

void PasswordPrompt::cancel()
{
    emptyField(*password_);
    model_.answerPassword(std::nullopt);
}

void PasswordPrompt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(backdrop_);
    // A thin frost over the panel: its pages show through, dimmed and out of reach.
    QColor frost = Look::windowBackground(*this);
    frost.setAlphaF(0.72);
    painter.fillRect(rect(), frost);
    // A soft shadow under the card, 10 px down, fading out over 24 px.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF under = QRectF(card_->geometry()).translated(0, 10);
    for (int spread = 24; spread > 0; spread -= 3) {
        painter.setBrush(QColor(0, 0, 0, 46 * (24 - spread + 3) / 24 / 8));
        painter.drawRoundedRect(under.adjusted(-spread / 2.0, -spread / 2.0, spread / 2.0, spread / 2.0), 14 + spread / 2.0,
                                14 + spread / 2.0);
    }
}

void PasswordPrompt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int height = card_->heightForWidth(cardWidth) > 0 ? card_->heightForWidth(cardWidth) : card_->sizeHint().height();
    card_->setGeometry((width() - cardWidth) / 2, (this->height() - height) / 2, cardWidth, height);
}

// Clicks on the card stop at the card; only the backdrop around it gets here.
void PasswordPrompt::mousePressEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        cancel();
    event->accept();
}

bool PasswordPrompt::focusNextPrevChild(bool next) { return focusInReadingOrder(*card_, next); }

void PasswordPrompt::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PasswordPrompt::hideEvent(QHideEvent* event)
{
    emptyField(*password_);
    QWidget::hideEvent(event);
}

bool PasswordPrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
