#pragma once

// The card that asks for the wallet password while the model waits for one (its passwordAsk is
// set): a lock symbol, "Enter your wallet password", "To <reason>.", a password field, "Cancel"
// and "Approve". It lies over the whole of its parent on a frosted backdrop.
//
// Made once over the panel's content, it shows itself while the model asks and hides itself
// when the question goes, following the parent's size. It comes forward with the card growing
// from a little smaller as it and the backdrop fade in, and goes back the same way. Every answer goes to the model:
// "Approve" (inactive while the field is empty) and Return hand over the typed text (an empty
// one cancels); "Cancel", Escape and a click on the backdrop cancel. Tab goes round the card's
// controls and never to the page under it. The field is emptied with every answer and whenever
// the card goes.

#include <QWidget>

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace tarvel {

class WalletModel;

class PasswordPrompt : public QWidget {
    Q_OBJECT
    // How much of the frosted backdrop is drawn: it fades in and out with the card.
    Q_PROPERTY(qreal backdrop READ backdrop WRITE setBackdrop)

public:
    PasswordPrompt(WalletModel& model, QWidget* parent = nullptr);

    QLineEdit& passwordField() const { return *password_; }
    QAbstractButton& approveButton() const { return *approve_; }
    QAbstractButton& cancelButton() const { return *cancel_; }
    QWidget& card() const { return *card_; }

    qreal backdrop() const { return backdrop_; }
    void setBackdrop(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void comeForward();
    void goBack();
    void approve();
    void cancel();

    WalletModel& model_;
    QWidget* card_;
    QLabel* reason_;
    QLineEdit* password_;
    QAbstractButton* cancel_;
    QAbstractButton* approve_;
    qreal backdrop_ = 1.0;
    bool leaving_ = false;
};

// "To show your recovery phrase."
QString promptReasonText(const QString& reason);

} // namespace tarvel
