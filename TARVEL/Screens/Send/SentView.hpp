#pragma once

// The result of a send that went through: a green check mark, what left and to whom, how it
// settles, a link to the transaction on an explorer, a one-line form that saves an unsaved
// recipient as a contact, and "Done", which goes home and clears the form.

#include <QWidget>

#include <string>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace tarvel {

class PrimaryButton;
class SymbolView;
class WalletModel;

// The one-line contact form: a name field and "Save", inactive while the name is blank.
class SaveContactInline : public QWidget {
    Q_OBJECT

public:
    SaveContactInline(WalletModel& model, QWidget* parent = nullptr);

    void setRecipient(std::string address, std::string network);
    QLineEdit& nameField() const { return *name_; }
    QAbstractButton& saveButton() const { return *save_; }
    void save();

private:
    WalletModel& model_;
    std::string address_;
    std::string network_;
    QLineEdit* name_;
    QAbstractButton* save_;
};

class SentView : public QWidget {
    Q_OBJECT

public:
    SentView(WalletModel& model, QWidget* parent = nullptr);

    QAbstractButton* explorerButton() const { return link_; }
    SaveContactInline& contactForm() const { return *contact_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    WalletModel& model_;
    SymbolView* check_;
    bool checked_ = false;
    QLabel* headline_;
    QLabel* status_;
    QAbstractButton* link_;
    std::string linkURL_;
    SaveContactInline* contact_;
    PrimaryButton* done_;
};

} // namespace tarvel
