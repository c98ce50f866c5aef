/*
 * Builds the panel's root view: a header row, an area where routed pages slide in and out, and
 * overlays laid over the whole view, the key prompt, the password prompt and the toast. The
 * model's state signals all lead to refresh, which builds a PanelState, updates the header and
 * calls showPage only when PanelRoutes::pageID changes. The password prompt and the toast follow
 * their own signals. pageID_, page_, prompt_, leavingPrompt_ and toastLeaving_ carry state between
 * calls, and raising the toast after the prompt keeps the toast on top.
 */
#include "TARVEL/Panel/PanelView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Panel/PanelController.hpp"
#include "TARVEL/Panel/PanelPages.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// "Public test wallet" on an orange capsule.
class DemoBadge final : public QWidget {
public:
    explicit DemoBadge(QWidget* parent) : QWidget(parent)
    {
        // Sized from the text, with 6 px on each side and 2 px above and below; the round ends
        // take half that height as their radius.
        const QFont font = Look::font(10, Look::Weight::semibold);
        setFont(font);
        setFixedSize(Look::textWidth(font, text()) + 12, QFontMetrics(font).height() + 4);
    }
    static QString text() { return QStringLiteral("Public test wallet"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor orange(255, 149, 0);
        QColor fill = orange;
        // The fill is the same orange at 18 % alpha, so the text in full orange reads on it.
        fill.setAlphaF(0.18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(orange);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Centres content in a fixed-size box; the header uses it to give the 18 px mark a 26 px slot.
QWidget* framed(QWidget* content, QSize frame, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedSize(frame);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return box;
}

// The routed pages' area: a page that is not moving fills it.
class PageArea final : public QWidget {
public:
    explicit PageArea(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Only direct children are resized, and resizing leaves their position alone, so a page
        // mid-slide keeps its x while taking the new size.
        for (auto* page : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            page->resize(size());
    }
};

} // namespace

// The toast: the text on a capsule 14 px above the panel's bottom edge, moving up and fading in,
// moving down and fading out. It fades by painting itself lighter, without a graphics effect.
class PanelToast final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit PanelToast(QWidget* parent) : QWidget(parent)
    {
        setFont(Look::font(12, Look::Weight::medium));
        // Clicks pass through to the page underneath; the toast starts hidden until updateToast
        // shows it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    const QString& text() const { return text_; }
    void setText(const QString& text)
    {
        text_ = text;
        const QFontMetrics metrics(font());
        // 14 px of padding on each side and 8 above and below the text; the size is set here, not
        // by a layout.
        resize(Look::textWidth(font(), text_) + 28, metrics.height() + 16);
        update();
    }

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity)
    {
        opacity_ = opacity;
        update();
    }

    // Where it rests, in the parent.
    QPoint restingPosition() const
    {
        // Centred horizontally, 14 px above the bottom edge; for example, a 120 px toast in a 420
        // px wide view rests at x 150.
        return {(parentWidget()->width() - width()) / 2, parentWidget()->height() - 14 - height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One opacity scales capsule and text alike; the Q_PROPERTY lets Motion animate it.
        painter.setOpacity(opacity_);
        // Inset by a quarter pixel so the half-pixel outline falls wholly inside the widget and is
        // not clipped.
        const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QColor material = Look::windowBackground(*this);
        material.setAlphaF(0.94);
        QColor separator = Look::primary(*this, 0.15);
        painter.setBrush(material);
        painter.setPen(QPen(separator, 0.5));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(Look::primary(*this));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    qreal opacity_ = 1.0;
};

PanelView::PanelView(WalletModel& model, Updates* updates, QWidget* parent)
    : QWidget(parent), model_(model), updates_(updates)
{
    setFixedSize(panelSize);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = makeHeader();
    layout->addWidget(header_);
    pageArea_ = new PageArea(this);
    layout->addWidget(pageArea_, 1);
    toast_ = new PanelToast(this);
    // Made once for the view's whole life, unlike the password prompt, which updatePrompt makes
    // anew for each question.
    keyPrompt_ = PanelPages::keyPrompt(model_, this);

    // Every signal that can change the route or the header leads to refresh. refresh compares with
    // what is shown, so a change that alters nothing plays no animation.
    for (auto signal : {&WalletModel::loadedChanged, &WalletModel::statusChanged, &WalletModel::backupWordsChanged,
                        &WalletModel::onboardChanged, &WalletModel::stackChanged})
        connect(&model_, signal, this, &PanelView::refresh);
    connect(&model_, &WalletModel::passwordAskChanged, this, &PanelView::updatePrompt);
    connect(&model_, &WalletModel::toastChanged, this, &PanelView::updateToast);
    // Run once directly so the view matches the model before any signal arrives.
    refresh();
    updatePrompt();
    updateToast();
}

QWidget* PanelView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 12, 14, 8);
    row->setSpacing(8);
    back_ = new SymbolButton(QStringLiteral("chevron.left"), 12, false, QStringLiteral("Back"), header);
    connect(back_, &QAbstractButton::clicked, this, &PanelView::goBack);
    back_->hide(); // the mark shows until the state asks for the back button
    mark_ = new Mark(header);
    mark_->setFixedSize(18, 18);
    auto* markFrame = framed(mark_, QSize(26, 26), header);
    title_ = new LineText(QStringLiteral("Tarvel"), Look::font(13, Look::Weight::semibold), Look::primary(*header), header);
    badge_ = new DemoBadge(header);
    settings_ = new SymbolButton(QStringLiteral("gearshape"), 11, true, QStringLiteral("Settings"), header);
    connect(settings_, &QAbstractButton::clicked, this, &PanelView::openSettings);
    close_ = new SymbolButton(QStringLiteral("xmark"), 11, true, QStringLiteral("Close"), header);
    connect(close_, &QAbstractButton::clicked, this, &PanelView::closePanel);
    row->addWidget(back_);
    row->addWidget(markFrame);
    row->addWidget(title_);
    row->addWidget(badge_);
    // The stretch pushes settings and close to the right edge; hidden widgets give up their space
    // in the row.
    row->addStretch(1);
    row->addWidget(settings_);
    row->addWidget(close_);
    return header;
}

QString PanelView::title() const { return title_->text(); }
// These read the widgets themselves, so they report what refresh last applied.
bool PanelView::showsBack() const { return !back_->isHidden(); }
bool PanelView::showsSettings() const { return !settings_->isHidden(); }
bool PanelView::showsBadge() const { return !badge_->isHidden(); }
QWidget* PanelView::toastCapsule() const { return toast_; }

std::optional<QString> PanelView::toastText() const
{
    // An empty text counts as no toast too.
    if (toast_->isHidden() || toast_->text().isEmpty())
        return std::nullopt;
    return toast_->text();
}

void PanelView::refresh()
{
    const PanelState state = PanelState::of(model_);
    const bool back = PanelRoutes::showsBack(state);
    QWidget* markFrame = mark_->parentWidget();
    // The back button and the mark share one slot. The fade plays only when they swap, so repeated
    // refreshes do not restart it.
    if (back != showsBack()) {
        back_->setVisible(back);
        markFrame->setVisible(!back);
        Motion::fadeIn(back ? static_cast<QWidget&>(*back_) : *markFrame, Motion::quickSpring());
    }
    if (const QString title = PanelRoutes::title(state); title != title_->text()) {
        title_->setText(title);
        Motion::fadeIn(*title_, Motion::quickSpring());
    }
    badge_->setVisible(PanelRoutes::showsDemoBadge(state));
    settings_->setVisible(PanelRoutes::showsSettings(state));
    // A new page is made only when the identity changes; refreshes that alter only the header keep
    // the current page.
    if (const std::string id = PanelRoutes::pageID(state); id != pageID_) {
        pageID_ = id;
        showPage(state);
    }
}

void PanelView::showPage(const PanelState& state)
{
    QWidget* old = page_;
    // A page on its way out takes no part any more: it lets go of the keyboard, and nothing in it
    // (a screen it still swaps in as the model changes) can take it back from the new page.
    if (old != nullptr)
        old->setEnabled(false);
    page_ = PanelPages::make(PanelRoutes::screen(state), state.top(), model_, updates_, pageArea_);
    // Covers the whole area at once; PageArea keeps it that size afterwards.
    page_->setGeometry(pageArea_->rect());
    page_->show();
    // No slide for the first page, with motion off, or while the panel is hidden; the old page is
    // deleted at once.
    if (old == nullptr || !Motion::enabled() || !isVisible()) {
        delete old;
        return;
    }
    // The new page comes in from the side the user moves towards; the old one leaves the other way.
    const int width = pageArea_->width();
    // For example, going forward in a 420 px area, the new page starts at x 420 and moves to 0
    // while the old one moves to -420.
    const int direction = model_.forward() ? 1 : -1;
    page_->move(direction * width, 0);
    Motion::animate(page_, "pos", QPoint(0, 0), Motion::panelSpring());
    Motion::fadeIn(*page_, Motion::panelSpring());
    auto* leaving = Motion::animate(old, "pos", QPoint(-direction * width, 0), Motion::panelSpring());
    Motion::fadeOut(*old, Motion::panelSpring());
    // The old page is deleted once its slide animation or the new page is destroyed, whichever
    // comes first.
    connect(leaving, &QObject::destroyed, old, &QObject::deleteLater);
    connect(page_, &QObject::destroyed, old, &QObject::deleteLater);
}

void PanelView::updatePrompt()
{
    if (model_.passwordAsk()) {
        // A new question gets a fresh prompt, with an empty field; it comes forward by itself.
        delete leavingPrompt_;
        delete prompt_;
        // Parented to the view, not the page area, so it covers the header too.
        prompt_ = PanelPages::passwordPrompt(model_, this);
        prompt_->setGeometry(rect());
        prompt_->raise();
        // Raised after the prompt, so a toast stays visible above it.
        toast_->raise();
        return;
    }
    if (prompt_ == nullptr)
        return;
    // The prompt heard the answer too and goes back by itself; once hidden it is dropped.
    delete leavingPrompt_;
    // Kept in leavingPrompt_ so it can finish going back; the filter deletes it when it hides, and
    // one already hidden is deleted now.
    leavingPrompt_ = prompt_;
    prompt_ = nullptr;
    leavingPrompt_->installEventFilter(this);
    if (leavingPrompt_->isHidden())
        leavingPrompt_->deleteLater();
}

bool PanelView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the leaving prompt's Hide matters here; the filter never consumes the event.
    if (watched == leavingPrompt_ && event->type() == QEvent::Hide)
        leavingPrompt_->deleteLater();
    return QWidget::eventFilter(watched, event);
}

void PanelView::updateToast()
{
    const auto& text = model_.toast();
    if (text) {
        // A toast on its way out counts as gone: the new one enters afresh.
        const bool entering = toast_->isHidden() || toastLeaving_;
        // Any slide or fade still running is stopped before the new text is placed.
        Motion::stop(*toast_);
        toastLeaving_ = false;
        toast_->setText(*text);
        toast_->raise();
        toast_->show();
        const QPoint rest = toast_->restingPosition();
        if (!entering) {
            toast_->move(rest); // a newer toast replaces the text in place
            toast_->setOpacity(1.0);
            return;
        }
        // With motion, the toast starts 24 px below its rest and transparent, then springs up and
        // in; without motion, it appears at rest and fully opaque.
        toast_->move(rest + QPoint(0, Motion::enabled() ? 24 : 0));
        toast_->setOpacity(Motion::enabled() ? 0.0 : 1.0);
        Motion::animate(toast_, "pos", rest, Motion::quickSpring());
        Motion::animate(toast_, "opacity", 1.0, Motion::quickSpring());
        return;
    }
    if (toast_->isHidden())
        return;
    Motion::stop(*toast_);
    auto* leaving = Motion::animate(toast_, "pos", toast_->restingPosition() + QPoint(0, 24), Motion::quickSpring());
    // When no animation is returned, the toast hides at once and toastLeaving_ stays false.
    if (leaving == nullptr) {
        toast_->hide();
        return;
    }
    // Marks the exit so placeOverlays leaves the moving toast alone and a new toast enters afresh.
    toastLeaving_ = true;
    Motion::animate(toast_, "opacity", 0.0, Motion::quickSpring());
    connect(leaving, &QAbstractAnimation::finished, toast_, [this] {
        toastLeaving_ = false;
        toast_->hide();
    });
}

void PanelView::placeOverlays()
{
    // Run on each resize: the prompt covers the whole view again and a resting toast is
    // re-centred.
    if (prompt_ != nullptr)
        prompt_->setGeometry(rect());
    if (!toast_->isHidden() && !toastLeaving_)
        toast_->move(toast_->restingPosition());
}

void PanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// While the password card is up, Tab goes round its controls only.
bool PanelView::focusNextPrevChild(bool next)
{
    // A prompt that exists but is hidden does not hold the focus.
    QWidget* within = prompt_ != nullptr && prompt_->isVisible() ? prompt_.data() : this;
    return focusInReadingOrder(*within, next);
}

void PanelView::goBack()
{
    // With a wallet, back pops the model's stack. In onboarding, it always returns to the welcome
    // step, not one step back. Any error message is cleared either way.
    if (model_.status().evm)
        model_.back();
    else
        model_.setOnboard(WalletModel::Onboard::welcome);
    model_.setErrorMessage(std::nullopt);
}

void PanelView::openSettings() { model_.go(WalletModel::Page::Kind::settings); }

void PanelView::closePanel()
{
    // Goes through the live controller so closing also tells the model; with no controller alive,
    // or the panel not shown, the button does nothing.
    if (auto* controller = PanelController::current(); controller != nullptr && controller->isShown())
        controller->performClose();
}

} // namespace tarvel

#include "PanelView.moc"
