/*
 * Implements the lock screen, which redraws itself from the model's status on each statusChanged
 * signal. lockFace picks the symbol, subtitle, button text and whether a password is typed, and
 * lockAddressLine gives the optional address line. unlock passes either the taken password or
 * nothing to WalletModel::unlock, depending on that flag. Busy state and error text are copied
 * from the model through their own signals. The password field is emptied on hide and whenever the
 * wallet's kind needs no password.
 */
#include "TARVEL/Screens/Security/LockedView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"
#include "TARVEL/Screens/Security/SecurityRules.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvel {

LockedView::LockedView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , subtitle_(newLabel({}, Look::font(13), Tone::secondary))
    , address_(newLabel({}, Look::monoFont(12), Tone::tertiary, false))
    , error_(new ErrorLine)
    , password_(newPasswordField(QStringLiteral("Password")))
    , unlock_(new PrimaryButton(QStringLiteral("Unlock")))
{
    setObjectName(QStringLiteral("LockedView"));
    // Holds the keyboard for Return when there is no password to type; no stop of Tab.
    setFocusPolicy(Qt::ClickFocus);
    password_->setObjectName(QStringLiteral("password"));
    unlock_->setObjectName(QStringLiteral("unlock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addStretch();
    symbolRow_ = new QHBoxLayout;
    column->addLayout(symbolRow_);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = newLabel(QStringLiteral("Tarvel is locked"), Look::font(17, Look::Weight::semibold), Tone::primary);
    title->setAlignment(Qt::AlignCenter);
    subtitle_->setAlignment(Qt::AlignCenter);
    titles->addWidget(title);
    titles->addWidget(subtitle_);
    column->addLayout(titles);
    address_->setAlignment(Qt::AlignCenter);
    column->addWidget(address_);
    column->addStretch();
    column->addWidget(error_);
    passwordBox_ = new FieldBox(password_);
    column->addWidget(passwordBox_);
    column->addWidget(unlock_);

    // Uses the same enable rule as showStatus: with no password to type, the button stays enabled
    // whatever the hidden field holds.
    connect(password_, &QLineEdit::textChanged, this, [this] { unlock_->setActionEnabled(!typesPassword_ || !password_->text().isEmpty()); });
    // Return in the field does not look at busy: the field is empty once an unlock starts.
    connect(password_, &QLineEdit::returnPressed, this, &LockedView::unlock);
    connect(unlock_, &QAbstractButton::clicked, this, &LockedView::unlock);
    connect(&model_, &WalletModel::busyChanged, this, [this] { unlock_->setBusy(model_.busy()); });
    connect(&model_, &WalletModel::errorMessageChanged, this, [this] { error_->setText(model_.errorMessage()); });
    connect(&model_, &WalletModel::statusChanged, this, &LockedView::showStatus);
    // Reads the current busy state and error once, since the signals only report later changes.
    unlock_->setBusy(model_.busy());
    error_->setText(model_.errorMessage());
    showStatus();
}

void LockedView::showStatus()
{
    const LockFace face = lockFace(model_.status());
    // The symbol widget is rebuilt only when the face's symbol changes. The replacement is added
    // to symbolRow_, which the delete has just emptied, so the row never holds two symbols.
    if (!symbol_ || symbol_->symbol() != face.symbol) {
        delete symbol_;
        symbol_ = new SymbolView(face.symbol, 30, Look::secondary(*this));
        symbol_->setFixedSize(36, 36);
        symbolRow_->addWidget(symbol_, 0, Qt::AlignCenter);
    }
    subtitle_->setText(face.subtitle);
    const auto address = lockAddressLine(model_.status());
    address_->setText(address.value_or(QString()));
    address_->setVisible(address.has_value());
    // Must be set before the enable rule below and before unlock or showEvent read it.
    typesPassword_ = face.typesPassword;
    passwordBox_->setVisible(typesPassword_);
    // A wallet that takes no password keeps nothing typed in the hidden field.
    if (!typesPassword_)
        emptyField(*password_);
    unlock_->setText(face.button);
    unlock_->setActionEnabled(!typesPassword_ || !password_->text().isEmpty());
}

void LockedView::unlock()
{
    // A wallet without a password unlocks with std::nullopt. A password wallet with an empty field
    // does nothing; otherwise takeSecret moves the text out of the field.
    if (!typesPassword_) {
        model_.unlock(std::nullopt);
        return;
    }
    if (password_->text().isEmpty())
        return;
    model_.unlock(takeSecret(*password_));
}

void LockedView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus goes to the field when a password is typed, otherwise to the view itself, so Return
    // reaches keyPressEvent.
    if (typesPassword_)
        password_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void LockedView::hideEvent(QHideEvent* event)
{
    // Emptied before the base handler, so a hidden lock screen never keeps a typed password.
    emptyField(*password_);
    QWidget::hideEvent(event);
}

// The button is the screen's default: Return anywhere on it presses the button.
void LockedView::keyPressEvent(QKeyEvent* event)
{
    // Return or keypad Enter presses the button only while it is enabled; every other key goes to
    // the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && unlock_->isEnabled()) {
        unlock_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
