#pragma once

// The panel's one root view: a 420 x 580 surface with a header row and the routed page, the
// password prompt laid over everything while the model waits for a password (and the security
// key's card while a passkey ceremony needs the user), and the model's toast at the bottom. It keeps no state of its own: every frame comes from the model.

#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Panel/PanelRoutes.hpp"

#include <QPointer>
#include <QWidget>

#include <string>

class QAbstractButton;
class QHBoxLayout;

namespace tarvel {

class LineText;
class Mark;
class PanelToast;

class PanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize panelSize{420, 580};

    // `updates` may be none (tests, runs without an update client).
    explicit PanelView(WalletModel& model, Updates* updates = nullptr, QWidget* parent = nullptr);

    // What is shown now (for the controller and tests).
    const std::string& pageID() const { return pageID_; }
    QWidget* shownPage() const { return page_; }
    QString title() const;
    bool showsBack() const;
    bool showsSettings() const;
    bool showsBadge() const;
    QWidget* demoBadge() const { return badge_; }
    QWidget* passwordOverlay() const { return prompt_; }
    QWidget* keyOverlay() const { return keyPrompt_; }
    QWidget* toastCapsule() const;
    // The header row: where a window without the desktop's frame is taken to move it.
    QWidget* header() const { return header_; }
    std::optional<QString> toastText() const;

    // The header's actions.
    void goBack();
    void openSettings();
    void closePanel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab goes through the header and the page in the order they read, whatever order the page
    // made its controls in, and scrolls the page to the one it reaches; through the password card
    // alone while it asks.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* makeHeader();
    void refresh();
    void showPage(const PanelState& state);
    void updatePrompt();
    void updateToast();
    void placeOverlays();

    WalletModel& model_;
    Updates* updates_;
    std::string pageID_;
    QWidget* header_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QPointer<QWidget> page_;
    QAbstractButton* back_ = nullptr;
    Mark* mark_ = nullptr;
    LineText* title_ = nullptr;
    QWidget* badge_ = nullptr;
    QAbstractButton* settings_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QPointer<QWidget> prompt_;
    QPointer<QWidget> leavingPrompt_;
    QWidget* keyPrompt_ = nullptr;
    PanelToast* toast_ = nullptr;
    bool toastLeaving_ = false;
};

} // namespace tarvel
