#pragma once

// Everything the app shows outside the panel's own views: the tray icon, which shows the lock
// state, and the panel window that it opens and closes. One controller lives for the whole run.

#include "TARVEL/Model/UpdateClient.hpp"
#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QSystemTrayIcon;
class QVariantAnimation;
class QWidget;

namespace tarvel {

class PanelView;

// The tray icons, drawn anew on each call from the "MenuBarIcon" picture (empty without it), at
// `opacity` for the fade between them. Locked: a neutral one-colour mark; unlocked: the mark in green.
QImage lockedIcon(qreal opacity = 1.0);
QImage unlockedIcon(qreal opacity = 1.0);
QColor unlockedTint();

// Where the panel goes on X11: centred under a tray icon in the upper half of the screen, above
// one in the lower half, always inside the available area; the top right corner of that area when
// the icon's place is unknown.
QPoint panelOrigin(const QRect& icon, const QRect& available, QSize panel);

class PanelController : public QObject {
    Q_OBJECT

public:
    // `shown` is the update client the pages show (the update card), none when there is no real one.
    PanelController(WalletModel& model, UpdateClient& updates, Updates* shown = nullptr, QObject* parent = nullptr);
    ~PanelController() override;

    // The live controller; none before it is made and after it is gone.
    static PanelController* current();

    // Opens the panel near the tray icon and tells the model; does nothing while it is shown.
    void show();
    // The tray icon's click: opens a hidden panel, closes a shown one.
    void toggle();
    // Closes a shown panel; every road that hides it tells the model once.
    void performClose();
    bool isShown() const;

    PanelView& view() const { return *view_; }
    QWidget& window() const { return *window_; }
    // None where the desktop has no tray. Asks the desktop first if that was not done yet.
    QSystemTrayIcon* trayIcon();
    // The lock state the tray icon shows (or fades to).
    std::optional<bool> iconLocked() const { return iconLocked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Once: the tray icon where the desktop has a tray, and the window kind that goes with it.
    void setUpTray();
    void lockFlag(bool locked);
    void fade(bool locked);
    void paintIcon(bool locked, qreal opacity);
    void place();

    WalletModel& model_;
    UpdateClient& updates_;
    std::unique_ptr<QWidget> window_;
    PanelView* view_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool traySetUp_ = false;
    std::optional<bool> iconLocked_;
    bool shown_ = false;
    // Where a press starts moving a window the desktop draws no frame around; none with a tray.
    QPointer<QWidget> moveHandle_;
    QPointer<QVariantAnimation> fading_;
};

} // namespace tarvel
