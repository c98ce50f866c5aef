#pragma once

// The send form: the coin to send (a header that opens the coin menu), for the own chain's USD₮
// the network it leaves to and the coin it arrives as, the recipient (typed, pasted, or from the
// contacts menu), the amount ("Max" fills the most that can leave), a note on the own chain, the
// form's first problem, "Review", and the fee rule of a coin on another network. Everything
// chosen lives in the model's send fields; the page keeps only whether the coin menu is open.

#include <QPointer>
#include <QWidget>

#include <string>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace tarvel {

class ErrorLine;
class Field;
class FinePrint;
class Highlight;
class PageScroll;
class PrimaryButton;
class SegmentedControl;
class SymbolView;
class WalletModel;

class SendView : public QWidget {
    Q_OBJECT

public:
    SendView(WalletModel& model, QWidget* parent = nullptr);

    PrimaryButton& reviewButton() const { return *review_; }
    Field& recipientField() const { return *recipient_; }
    Field& amountField() const { return *amount_; }
    bool picking() const { return picking_; }
    QMenu& contactsMenu() const { return *contactsMenu_; }
    SegmentedControl& arrivalPicker() const { return *arrival_; }
    void togglePicking();
    void chooseAsset(const std::string& assetID);
    void setNetwork(const std::string& key);
    void paste();
    void fillMax();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void drawHeader();
    void drawMenu();
    void drawNetworks();
    void setPicking(bool picking);
    void openContactsMenu();
    void drawContactsMenu();
    void startReview();
    void loadVaults();

    WalletModel& model_;
    PageScroll* scroll_;
    QWidget* header_;
    QVBoxLayout* headerSlot_;
    QWidget* menu_;
    QVBoxLayout* menuList_;
    QWidget* networks_;
    QGridLayout* chips_;
    Highlight* chipMark_;
    SegmentedControl* arrival_;
    FinePrint* bridgePrint_;
    Field* recipient_;
    QAbstractButton* contacts_;
    QMenu* contactsMenu_;
    QWidget* savedName_;
    QLabel* savedNameText_;
    Field* amount_;
    QLabel* unit_;
    Field* memo_;
    ErrorLine* error_;
    PrimaryButton* review_;
    FinePrint* feeNote_;
    bool picking_ = false;
    QPointer<SymbolView> chevron_;
    std::string drawnChips_;
};

} // namespace tarvel
