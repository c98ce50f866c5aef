#pragma once

// The contacts page: the recipients saved on this computer, each with its delete button, and the
// form that adds one (name, network, address). The list follows the model's contacts; the form's
// texts and network choice belong to the page and start afresh at every visit.

#include <QWidget>

class QComboBox;
class QVBoxLayout;

namespace tarvel {

struct Contact;
class ErrorLine;
class Field;
class PrimaryButton;
class WalletModel;

class ContactsView : public QWidget {
    Q_OBJECT

public:
    explicit ContactsView(WalletModel& model, QWidget* parent = nullptr);

    Field& nameField() const { return *name_; }
    Field& addressField() const { return *address_; }
    QComboBox& networkPicker() const { return *network_; }
    PrimaryButton& saveButton() const { return *save_; }
    // The card of saved contacts; none while there are none.
    QWidget* listCard() const { return list_; }

private:
    QWidget* makeForm();
    QWidget* makeRow(const Contact& contact);
    void showContacts();
    void drawList();
    void updateSave();
    void save();

    WalletModel& model_;
    QWidget* listSlot_;
    QVBoxLayout* listColumn_;
    QWidget* list_ = nullptr;
    Field* name_;
    Field* address_;
    QComboBox* network_;
    ErrorLine* addressError_;
    PrimaryButton* save_;
};

} // namespace tarvel
