#pragma once

// A card laid over the whole of its parent on a frosted backdrop, for a secret the model asks for
// while an operation waits (the wallet password, a security key's PIN). From top to bottom: a
// symbol, a title, what the secret is for ("To <reason>."), a field that hides what is typed, and
// "Cancel" beside the answer button, which is inactive while the field is empty. The answer button
// and Return hand over what was typed (an empty answer cancels); "Cancel", Escape and a click on
// the backdrop cancel. Tab goes round the card's controls and never to the page under it. The
// field is emptied with every answer and whenever the card goes.
//
// Made once over the panel's content, it shows itself while the model asks and hides itself when
// the question goes, following the parent's size. It comes forward with the card growing from a
// little smaller as it and the backdrop fade in, and goes back the same way; on its way out it
// takes no clicks, which belong to what it uncovers.

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tarvel {

class PromptCard : public QWidget {
    Q_OBJECT
    // How much of the frosted backdrop is drawn: it fades in and out with the card.
    Q_PROPERTY(qreal backdrop READ backdrop WRITE setBackdrop)

public:
    QWidget& card() const { return *card_; }
    QLabel& title() const { return *title_; }
    QLineEdit& field() const { return *field_; }
    QAbstractButton& answerButton() const { return *answer_; }
    QAbstractButton& cancelButton() const { return *cancel_; }

    qreal backdrop() const { return backdrop_; }
    void setBackdrop(qreal opacity);

protected:
    PromptCard(QWidget* parent, const QString& symbol, const QString& fieldPrompt, const QString& answerTitle);

    // Places for what a question adds: between the reason and the field, and under the field.
    void addAboveField(QWidget* widget);
    void addBelowField(QWidget* widget, Qt::Alignment alignment = {});
    // "To <reason>."
    void setReason(const QString& reason);
    // Without the field the card asks nothing to be typed: it offers "Cancel" alone.
    void showField(bool shown);
    // Over the whole parent, in front, with the keyboard at `focus`; comes forward unless it is
    // there already. The focus is live at once, while the card grows.
    void present(QWidget& focus);
    // Goes back and hides, unless it is on its way already; the field is emptied first.
    void withdraw();
    // Sizes the card to its content again, after the content changed.
    void placeCard();

    // What was typed, taken out of the field: the answer button or Return.
    virtual void answered(SecureString typed) = 0;
    // "Cancel", Escape or a click on the backdrop; the field is emptied already.
    virtual void cancelled() = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void comeForward();
    void answer();
    void cancel();
    void forget();

    QWidget* card_;
    QVBoxLayout* column_;
    QLabel* title_;
    QLabel* reason_;
    QWidget* fieldBox_;
    QLineEdit* field_;
    QAbstractButton* cancel_;
    QAbstractButton* answer_;
    qreal backdrop_ = 1.0;
    bool leaving_ = false;
};

// "To show your recovery phrase."
QString promptReasonText(const QString& reason);

} // namespace tarvel
