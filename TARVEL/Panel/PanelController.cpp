#include "TARVEL/Panel/PanelController.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Panel/PanelView.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tarvel {

namespace {

QPointer<PanelController>& live()
{
    static QPointer<PanelController> controller;
    return controller;
}

constexpr int iconPixels = 64;
constexpr qreal iconAspect = 9.0 / 16.0;
constexpr int fadeMilliseconds = 250;
constexpr qreal fadedOpacity = 0.4;

QImage icon(const QColor& color, qreal opacity)
{
    QImage image(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    Pictures::bundled().drawTinted(painter, QStringLiteral("MenuBarIcon"),
                                   Look::fitAspect(QRectF(image.rect()), iconAspect), color);
    return image;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

QColor unlockedTint() { return QColor::fromRgbF(103 / 255.0, 171 / 255.0, 86 / 255.0, 1.0); }

// Trays are dark on some desktops and light on others: a mid grey reads on both.
QImage lockedIcon(qreal opacity) { return icon(QColor(158, 158, 158), opacity); }
QImage unlockedIcon(qreal opacity) { return icon(unlockedTint(), opacity); }

QPoint panelOrigin(const QRect& icon, const QRect& available, QSize panel)
{
    constexpr int gap = 4;
    if (!icon.isValid() || icon.isEmpty())
        return {available.right() + 1 - panel.width() - gap, available.top() + gap};
    int x = icon.center().x() - panel.width() / 2;
    int y = icon.center().y() < available.center().y() ? icon.bottom() + 1 + gap : icon.top() - gap - panel.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - panel.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
    return {x, y};
}

PanelController::PanelController(WalletModel& model, UpdateClient& updates, Updates* shown, QObject* parent)
    : QObject(parent), model_(model), updates_(updates)
{
    live() = this;
    updates_.setPanelOpen([self = QPointer<PanelController>(this)] { return self != nullptr && self->isShown(); });

    // The panel's window kind and the tray icon wait for the answer to whether the desktop has a
    // tray. Finding that out can take a while (it asks the session bus first, and without one its
    // bus library tries to start one), and a panel opened at start waits anyway: so the question
    // is asked once the event loop runs, or sooner by whoever needs the answer.
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window_->setWindowTitle(QStringLiteral("Tarvel"));
    window_->setObjectName(QStringLiteral("TarvelPanel"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new PanelView(model_, shown, window_.get());
    layout->addWidget(view_);
    window_->setFixedSize(PanelView::panelSize);
    window_->installEventFilter(this);
    QTimer::singleShot(0, this, &PanelController::setUpTray);
    connect(&model_, &WalletModel::statusChanged, this, [this] { lockFlag(model_.status().locked); });
    lockFlag(model_.status().locked);
}

QSystemTrayIcon* PanelController::trayIcon()
{
    setUpTray();
    return tray_.get();
}

void PanelController::setUpTray()
{
    if (traySetUp_)
        return;
    traySetUp_ = true;
    // With a tray the panel is a sheet under its icon; without one it is an ordinary small window,
    // so the app never vanishes. Either way the panel's own header is the one title bar: the
    // desktop draws no frame around it.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (tray)
        window_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Without a tray nothing could bring a closed window back: closing it ends the app, and the
    // next start shows it again. The header takes the place of the frame's title bar for moving.
    window_->setAttribute(Qt::WA_QuitOnClose, !tray);
    if (!tray) {
        moveHandle_ = view_->header();
        moveHandle_->installEventFilter(this);
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>();
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggle();
    });
    // A lock state heard before the icon was there shows at once, without a fade.
    paintIcon(iconLocked_.value_or(true), 1.0);
    tray_->show();
}

PanelController::~PanelController()
{
    window_->removeEventFilter(this);
}

PanelController* PanelController::current() { return live().data(); }

bool PanelController::isShown() const { return shown_; }

void PanelController::show()
{
    if (shown_)
        return;
    setUpTray();
    place();
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    shown_ = true;
    model_.panelVisible(true);
    updates_.check(false);
}

void PanelController::toggle()
{
    if (shown_)
        performClose();
    else
        show();
}

void PanelController::performClose()
{
    if (shown_)
        window_->close();
}

bool PanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == moveHandle_ && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && window_->windowHandle() != nullptr
        && window_->windowHandle()->startSystemMove())
        return true;
    // Whoever hid the window (our close, Escape, the window manager), the model hears it once.
    if (watched == window_.get() && event->type() == QEvent::Hide && shown_) {
        shown_ = false;
        model_.panelVisible(false);
    }
    return QObject::eventFilter(watched, event);
}

void PanelController::place()
{
    // Wayland lets the compositor place windows; an ordinary window goes where the desktop puts it.
    if (onWayland() || tray_ == nullptr)
        return;
    const QRect icon = tray_->geometry();
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        window_->move(panelOrigin(icon, screen->availableGeometry(), PanelView::panelSize));
}

void PanelController::lockFlag(bool locked)
{
    if (iconLocked_ == locked)
        return;
    const bool first = !iconLocked_.has_value();
    iconLocked_ = locked;
    if (first && locked)
        return; // the locked icon is the one already shown
    fade(locked);
}

void PanelController::fade(bool locked)
{
    if (tray_ == nullptr)
        return;
    delete fading_;
    if (!Motion::enabled()) {
        paintIcon(locked, 1.0);
        return;
    }
    // Down to faded in the old image, then up again in the new one.
    fading_ = new QVariantAnimation(this);
    fading_->setDuration(2 * fadeMilliseconds);
    fading_->setStartValue(0.0);
    fading_->setEndValue(2.0);
    connect(fading_, &QVariantAnimation::valueChanged, this, [this, locked](const QVariant& value) {
        const qreal step = value.toReal();
        if (step < 1.0)
            paintIcon(!locked, 1.0 - (1.0 - fadedOpacity) * step);
        else
            paintIcon(locked, fadedOpacity + (1.0 - fadedOpacity) * (step - 1.0));
    });
    fading_->start(QAbstractAnimation::DeleteWhenStopped);
}

void PanelController::paintIcon(bool locked, qreal opacity)
{
    tray_->setIcon(QIcon(QPixmap::fromImage(locked ? lockedIcon(opacity) : unlockedIcon(opacity))));
    tray_->setToolTip(locked ? QStringLiteral("Tarvel") : QStringLiteral("Tarvel, unlocked"));
}

} // namespace tarvel
