#pragma once

// The send's review: what leaves (the coin and the amount), to whom, on which network, at which
// fee and how fast it arrives, a warning to check the address, the model's error, and the button
// that sends. It keeps nothing of its own and redraws from the model's send state.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tarvel {

class ErrorLine;
class PageScroll;
class PrimaryButton;
class WalletModel;

class ReviewView : public QWidget {
    Q_OBJECT

public:
    ReviewView(WalletModel& model, QWidget* parent = nullptr);

    PrimaryButton& sendButton() const { return *send_; }
    void confirm();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void drawSummary();

    WalletModel& model_;
    PageScroll* scroll_;
    QVBoxLayout* headerSlot_;
    QLabel* amount_;
    QVBoxLayout* summary_;
    ErrorLine* error_;
    PrimaryButton* send_;
};

} // namespace tarvel
