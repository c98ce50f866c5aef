/*
 * Builds the onboarding screens and swaps between them. OnboardView follows the model's onboard
 * step, maps it to a screen with screenOf, and replaces its one child only when that screen
 * changes. WelcomeView starts the passkey flows or moves the model to the phrase steps.
 * RestoreView checks the typed phrase with the model. SetPasswordView validates the password pair
 * and hands it to the model to create or import a wallet. Each screen empties its secret fields
 * when hidden and wipes the temporary QString copies it makes.
 */
#include "TARVEL/Screens/Security/OnboardViews.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"
#include "TARVEL/Screens/Security/SecurityRules.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarvel {
namespace {

using Onboard = WalletModel::Onboard;

// Wraps a bare layout in a plain widget with zero margins, for places that take a widget, such as
// PageScroll::add and Card.
QWidget* holderOf(QBoxLayout* layout)
{
    auto* holder = new QWidget;
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

QLabel* pageTitle(const QString& text)
{
    return newLabel(text, Look::font(17, Look::Weight::semibold), Tone::primary);
}

// A thin line in the text colour at 10 %, either side of the divider's words.
class Rule : public QWidget {
public:
    // Only the height is fixed; the width comes from the stretch factor of 1 each side of the
    // divider gets.
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Look::primary(*this, 0.10)); }
};

// The steps that share a screen share its identity: welcome and create are one screen.
int screenOf(Onboard step)
{
    // The numbers are only compared with each other in showStep. newPassword and importPassword
    // differ, so moving between them builds a fresh SetPasswordView with the other importing flag.
    switch (step) {
    case Onboard::welcome:
    case Onboard::create:
        return 0;
    case Onboard::restore:
        return 1;
    case Onboard::newPassword:
        return 2;
    case Onboard::importPassword:
        return 3;
    }
    // Reached only for a value outside the listed enumerators, which is then treated as the
    // welcome screen.
    return 0;
}

} // namespace

// ---- The step switch

OnboardView::OnboardView(WalletModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("OnboardView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&model_, &WalletModel::onboardChanged, this, &OnboardView::showStep);
    // shown_ starts empty, so this first call always builds a screen.
    showStep();
}

void OnboardView::showStep()
{
    const Onboard step = model_.onboard();
    // Same-screen steps return here and keep the existing widget with its typed text: welcome to
    // create keeps the one WelcomeView.
    if (shown_ && screenOf(*shown_) == screenOf(step))
        return;
    shown_ = step;
    // The old screen goes with everything typed into it.
    if (current_) {
        // Hiding first runs the old screen's hideEvent now, emptying its secret fields.
        // deleteLater keeps the object alive until control returns to the event loop, in case this
        // call runs from one of its own slots.
        current_->hide();
        current_->deleteLater();
    }
    switch (step) {
    case Onboard::welcome:
    case Onboard::create:
        current_ = new WelcomeView(model_);
        break;
    case Onboard::restore:
        current_ = new RestoreView(model_);
        break;
    case Onboard::newPassword:
    case Onboard::importPassword:
        current_ = new SetPasswordView(model_, step == Onboard::importPassword);
        break;
    }
    // The hidden old screen stays in the layout until its deferred deletion, but layouts give
    // hidden widgets no space.
    layout()->addWidget(current_);
    current_->show();
}

// ---- Welcome

WelcomeView::WelcomeView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , error_(new ErrorLine)
    , createPasskey_(new PrimaryButton(QStringLiteral("Create wallet with passkey")))
    , signIn_(new SecondaryButton(QStringLiteral("Sign in with passkey"), QStringLiteral("person.badge.key")))
    , createPhrase_(new SecondaryButton(QStringLiteral("Create a phrase"), QStringLiteral("plus")))
    , importPhrase_(new SecondaryButton(QStringLiteral("Import a phrase"), QStringLiteral("key")))
{
    setObjectName(QStringLiteral("WelcomeView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 18);
    column->setSpacing(16);
    column->addSpacing(6);
    column->addStretch();
    auto* mark = new Mark;
    mark->setFixedSize(60, 60);
    column->addWidget(mark, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->setContentsMargins(10, 0, 10, 0);
    auto* title = newLabel(QStringLiteral("Your crypto. Your keys."), Look::font(20, Look::Weight::semibold), Tone::primary);
    title->setAlignment(Qt::AlignCenter);
    auto* about = newLabel(PlatformWords::passkeyWelcome(), Look::font(13), Tone::secondary);
    about->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    texts->addWidget(about);
    column->addLayout(texts);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(error_);
    actions->addWidget(createPasskey_);
    actions->addWidget(signIn_);
    // Availability is read once here; the note does not follow later changes.
    if (!model_.passkeysAvailable()) {
        auto* note = new FinePrint(QStringLiteral("Passkey wallets need a security key that can hold a passkey. "
                                                  "Use a recovery phrase on %1.")
                                       .arg(PlatformWords::device()));
        note->setAlignment(Qt::AlignCenter);
        actions->addWidget(note);
    }
    auto* divider = new QHBoxLayout;
    divider->setSpacing(10);
    divider->setContentsMargins(0, 2, 0, 2);
    divider->addWidget(new Rule, 1, Qt::AlignVCenter);
    divider->addWidget(newLabel(QStringLiteral("or use a recovery phrase"), Look::font(11), Tone::tertiary, false));
    divider->addWidget(new Rule, 1, Qt::AlignVCenter);
    actions->addLayout(divider);
    auto* phraseRoads = new QHBoxLayout;
    phraseRoads->setSpacing(8);
    phraseRoads->addWidget(createPhrase_);
    phraseRoads->addWidget(importPhrase_);
    actions->addLayout(phraseRoads);
    auto* warning = new FinePrint(QStringLiteral("A recovery phrase is locked on %1 with a password you choose. "
                                                 "Nobody, including Tarvel, can recover a lost passkey, phrase or password.")
                                      .arg(PlatformWords::device()));
    warning->setAlignment(Qt::AlignCenter);
    actions->addWidget(warning);
    column->addLayout(actions);

    connect(createPasskey_, &QAbstractButton::clicked, this, [this] { model_.createWithPasskey(); });
    connect(signIn_, &QAbstractButton::clicked, this, [this] { model_.signInWithPasskey(); });
    // The phrase roads stay open while a passkey attempt runs.
    connect(createPhrase_, &QAbstractButton::clicked, this, [this] { openStep(Onboard::newPassword); });
    connect(importPhrase_, &QAbstractButton::clicked, this, [this] { openStep(Onboard::restore); });
    connect(&model_, &WalletModel::busyChanged, this, &WelcomeView::showBusy);
    connect(&model_, &WalletModel::errorMessageChanged, this, [this] { error_->setText(model_.errorMessage()); });
    error_->setText(model_.errorMessage());
    // Enabled once from availability; showBusy afterwards changes only its busy look.
    createPasskey_->setActionEnabled(model_.passkeysAvailable());
    showBusy();
}

void WelcomeView::showBusy()
{
    createPasskey_->setBusy(model_.busy());
    // Sign-in uses plain enabling and combines availability with busy, so it cannot start a second
    // attempt while one runs.
    signIn_->setEnabled(model_.passkeysAvailable() && !model_.busy());
}

// A failed passkey attempt's error stays behind on this screen.
void WelcomeView::openStep(Onboard step)
{
    // The next screen reads errorMessage when it is built, so clearing first keeps the welcome
    // screen's passkey error from appearing there.
    model_.setErrorMessage(std::nullopt);
    model_.setOnboard(step);
}

// ---- Password

SetPasswordView::SetPasswordView(WalletModel& model, bool importing, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , importing_(importing)
    , password_(newPasswordField(QStringLiteral("At least %1 characters").arg(minimumPasswordLength)))
    , again_(newPasswordField(QStringLiteral("Type it again")))
    , strengthRow_(new QWidget)
    , strengthBar_(new QWidget)
    , strengthLabel_(newLabel({}, Look::font(11), Tone::secondary, false))
    , error_(new ErrorLine)
    , submit_(new PrimaryButton(importing ? QStringLiteral("Import wallet") : QStringLiteral("Create recovery phrase")))
{
    setObjectName(QStringLiteral("SetPasswordView"));
    password_->setObjectName(QStringLiteral("password"));
    again_->setObjectName(QStringLiteral("again"));
    submit_->setObjectName(QStringLiteral("submit"));
    auto* page = new PageScroll;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // importing_ picks the title, the explanation and the button text; the fields and rules are
    // the same for both.
    page->add(pageTitle(importing ? QStringLiteral("Lock it with a password") : QStringLiteral("Choose a password")));
    page->add(new FinePrint(importing
                                ? QStringLiteral("Your words are locked on %1 with this password and its device key. "
                                                 "You'll type it to unlock, send and swap.")
                                      .arg(PlatformWords::device())
                                : QStringLiteral("Your new recovery phrase is locked on %1 with this password and its "
                                                 "device key. You'll type it to unlock, send and swap.")
                                      .arg(PlatformWords::device())));

    auto* fields = new QVBoxLayout;
    fields->setSpacing(8);
    fields->addWidget(newLabel(QStringLiteral("Password"), Look::font(11, Look::Weight::semibold), Tone::secondary));
    fields->addWidget(new FieldBox(password_));
    auto* strength = new QHBoxLayout(strengthRow_);
    strength->setContentsMargins(0, 0, 0, 0);
    strength->setSpacing(6);
    strengthBar_->setFixedSize(28, 4);
    // Auto fill paints the bar with the palette's Window colour, which showRules sets to the
    // strength colour.
    strengthBar_->setAutoFillBackground(true);
    strength->addWidget(strengthBar_, 0, Qt::AlignVCenter);
    strength->addWidget(strengthLabel_);
    strength->addStretch();
    fields->addWidget(strengthRow_);
    auto* repeat = newLabel(QStringLiteral("Repeat password"), Look::font(11, Look::Weight::semibold), Tone::secondary);
    repeat->setContentsMargins(0, 4, 0, 0);
    fields->addWidget(repeat);
    fields->addWidget(new FieldBox(again_));
    page->add(new Card(holderOf(fields), 14));

    page->add(error_);
    page->add(submit_);
    page->add(new FinePrint(QStringLiteral("There is no reset. If you forget the password, remove the wallet and "
                                           "import your recovery phrase again.")));
    page->column().addStretch();

    // Both fields rerun showRules on every edit, since the error and the enable rule depend on the
    // pair.
    connect(password_, &QLineEdit::textChanged, this, &SetPasswordView::showRules);
    connect(again_, &QLineEdit::textChanged, this, &SetPasswordView::showRules);
    // Return in the first field moves on to the repeat field rather than submitting.
    connect(password_, &QLineEdit::returnPressed, this, [this] { again_->setFocus(Qt::TabFocusReason); });
    // Return in the repeat field ignores busy; the fields it empties keep a second Return idle.
    connect(again_, &QLineEdit::returnPressed, this, [this] {
        if (passwordIsValid(password_->text(), again_->text()))
            submit();
    });
    connect(submit_, &QAbstractButton::clicked, this, &SetPasswordView::submit);
    connect(&model_, &WalletModel::busyChanged, this, [this] { submit_->setBusy(model_.busy()); });
    // The error line merges local and model messages, so a model change also reruns showRules.
    connect(&model_, &WalletModel::errorMessageChanged, this, &SetPasswordView::showRules);
    submit_->setBusy(model_.busy());
    showRules();
}

QString SetPasswordView::strengthText() const { return strengthLabel_->text(); }

void SetPasswordView::showRules()
{
    const QString& password = password_->text();
    const QString& again = again_->text();
    // A local problem with the pair wins over the model's message; the model's error shows only
    // once the pair has no problem.
    const auto problem = passwordProblem(password, again);
    error_->setText(problem ? problem : model_.errorMessage());
    submit_->setActionEnabled(passwordIsValid(password, again));
    // With an empty password the strength row is hidden and its label cleared, so strengthText
    // reads empty.
    strengthRow_->setVisible(!password.isEmpty());
    if (password.isEmpty()) {
        strengthLabel_->clear();
        return;
    }
    const PasswordStrength strength = passwordStrength(password);
    strengthLabel_->setText(strengthLabel(strength));
    QPalette palette = strengthBar_->palette();
    palette.setColor(QPalette::Window, strengthColor(strength, *this));
    strengthBar_->setPalette(palette);
}

void SetPasswordView::submit()
{
    // Checked again because the button's click reaches here directly.
    if (!passwordIsValid(password_->text(), again_->text()))
        return;
    // The password leaves its field through takeSecret, and the repeat field is emptied too, so
    // neither holds it once submitted.
    SecureString password = takeSecret(*password_);
    emptyField(*again_);
    if (importing_)
        model_.importPhrase(std::move(password));
    else
        model_.createWithPassword(std::move(password));
}

void SetPasswordView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Puts the cursor straight into the first field when the screen appears.
    password_->setFocus(Qt::OtherFocusReason);
}

void SetPasswordView::hideEvent(QHideEvent* event)
{
    // Both fields are emptied before the base handler, so a hidden screen never keeps a password.
    emptyField(*password_);
    emptyField(*again_);
    QWidget::hideEvent(event);
}

// ---- Phrase entry

RestoreView::RestoreView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , editor_(new QPlainTextEdit)
    , count_(newLabel({}, Look::withTabularDigits(Look::font(11)), Tone::secondary, false))
    , unknown_(newLabel({}, Look::font(11), Tone::primary, false))
    , paste_(new FaceButton(FaceButton::Face::bordered, QStringLiteral("Paste"), std::nullopt, false, nullptr))
    , error_(new ErrorLine)
    , continue_(new PrimaryButton(QStringLiteral("Continue")))
{
    setObjectName(QStringLiteral("RestoreView"));
    editor_->setObjectName(QStringLiteral("phrase"));
    paste_->setObjectName(QStringLiteral("paste"));
    continue_->setObjectName(QStringLiteral("continue"));
    auto* page = new PageScroll;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    page->add(pageTitle(QStringLiteral("Import a recovery phrase")));
    page->add(new FinePrint(QStringLiteral("Type or paste your 12 or 24 words, in order, separated by spaces.")));

    // The phrase must not linger anywhere: no undo history, no completion, no rich text.
    editor_->setUndoRedoEnabled(false);
    // Tab moves focus instead of inserting a tab character into the phrase.
    editor_->setTabChangesFocus(true);
    editor_->setFont(Look::monoFont(13));
    editor_->setPlaceholderText(QStringLiteral("word word word …"));
    // Marks the text as sensitive and asks input methods for no prediction or automatic capitals.
    editor_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    editor_->setFixedHeight(120);
    editor_->setFrameShape(QFrame::NoFrame);
    ringWhileFocused(*editor_, *editor_, 10);
    const QColor fill = Look::primary(*editor_, 0.06);
    // The fill is turned into a literal rgba() for the style sheet; the alpha is QColor's 0–255
    // integer.
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(%1, %2, %3, %4); border-radius: 10px; "
                                          "padding: 8px; }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(fill.alpha()));
    page->add(editor_);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(count_);
    QPalette red = unknown_->palette();
    // The unknown-words label uses the red colour for its text through the palette rather than a
    // style sheet.
    red.setColor(QPalette::WindowText, Look::red(*unknown_));
    unknown_->setPalette(red);
    row->addWidget(unknown_, 1);
    row->addWidget(paste_);
    page->add(holderOf(row));

    page->add(error_);
    page->add(continue_);
    page->add(new FinePrint(QStringLiteral("Next you choose a password. The words go to the Signer, which locks them with "
                                           "it and %1's device key. Nothing is sent anywhere.")
                                .arg(PlatformWords::device())));
    page->column().addStretch();

    // Every edit reruns showWords, including the ones paste and empty cause through setPlainText.
    connect(editor_, &QPlainTextEdit::textChanged, this, &RestoreView::showWords);
    connect(paste_, &QAbstractButton::clicked, this, &RestoreView::paste);
    connect(continue_, &QAbstractButton::clicked, this, &RestoreView::proceed);
    connect(&model_, &WalletModel::busyChanged, this, [this] { continue_->setBusy(model_.busy()); });
    connect(&model_, &WalletModel::errorMessageChanged, this, [this] { error_->setText(model_.errorMessage()); });
    continue_->setBusy(model_.busy());
    error_->setText(model_.errorMessage());
    showWords();
}

QString RestoreView::countText() const { return count_->text(); }
QString RestoreView::unknownText() const { return unknown_->text(); }

// std::exchange empties refusal_ on every edit. A refusal therefore clears the model's error only
// on the first edit after it, and only while the model still shows that same message.
void RestoreView::showWords()
{
    // A refusal was about the words as they were; above changed ones it no longer applies.
    if (const auto refusal = std::exchange(refusal_, std::nullopt); refusal && model_.errorMessage() == refusal)
        model_.setErrorMessage(std::nullopt);
    // Each copy of the phrase is wiped once the next form exists: the editor text after lowering,
    // the lowered text after splitting, and both word lists after the labels and button are set.
    QString text = editor_->toPlainText();
    QString lowered = text.toLower();
    wipeText(text);
    auto words = phraseWords(lowered);
    wipeText(lowered);
    auto unknown = unknownRecoveryWords(words);
    count_->setText(wordCountText(words.size()));
    unknown_->setText(unknownWordsText(unknown));
    unknown_->setVisible(!unknown.empty());
    // phraseMayContinue decides from the words and the unknown ones together; the count label
    // alone does not enable Continue.
    continue_->setActionEnabled(phraseMayContinue(words, unknown));
    wipeText(words);
    wipeText(unknown);
}

void RestoreView::paste()
{
    // An empty clipboard leaves the editor untouched. Otherwise the clipboard text replaces
    // everything typed rather than being inserted at the cursor.
    QString pasted = QApplication::clipboard()->text();
    if (pasted.isEmpty())
        return;
    editor_->setPlainText(pasted);
    wipeText(pasted);
}

// A refused phrase stays in the box, where the user corrects it instead of typing every word
// again; an accepted one leaves it at once.
void RestoreView::proceed()
{
    // checkPhrase gets a QString copy that is wiped right after. Whether the model is still on the
    // restore step tells a refusal apart from acceptance.
    QString text = editor_->toPlainText();
    model_.checkPhrase(text);
    wipeText(text);
    if (model_.onboard() == WalletModel::Onboard::restore)
        refusal_ = model_.errorMessage();
    else
        empty();
}

// Clearing also fires textChanged, so showWords resets the count, the unknown words and Continue.
void RestoreView::empty() { editor_->setPlainText(QString()); }

void RestoreView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Puts the cursor straight into the phrase box when the screen appears.
    editor_->setFocus(Qt::OtherFocusReason);
}

void RestoreView::hideEvent(QHideEvent* event)
{
    // Emptied on hide, so the phrase does not stay in a hidden screen.
    empty();
    QWidget::hideEvent(event);
}

} // namespace tarvel
