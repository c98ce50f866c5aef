/*
 * Runs the wallet screens' logic on the GUI thread: a page stack for navigation, contacts kept in
 * the settings, and Signer operations. Each Signer operation runs its work through Async::run; on
 * the way back, applied and succeeded or failed run, then the optional ending. Passkey ceremonies
 * add PIN and touch prompts, each tagged with a ceremony number so a stale end cannot clear a
 * newer prompt. The Signer's prove callback reaches the model through proofLink_, a mutex-guarded
 * pointer that the constructor sets and the destructor clears. The worker then blocks on a
 * ResumeOnce until a ProofReply is given, failed or dropped. The helpers at the end copy typed
 * secrets into SecureString and overwrite the temporary copies.
 */
#include "TARVEL/Model/WalletModel.hpp"

#include "Platform/ResumeOnce.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TARVEL/Model/Passkeys.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"

#include <QPointer>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace tarvel {

using Proof = SignerClient::Proof;
using ProofWait = ResumeOnce<std::optional<Proof>>;

// The model as the Signer client's workers see it: gone once the model is destroyed.
struct WalletModel::ProofLink {
    // Guards model: the prove callback reads and posts under it and the destructor clears it under
    // it, so no call is ever posted to a model already destroyed.
    std::mutex lock;
    // Set to the model at the end of its constructor and cleared in its destructor; while null,
    // every proof request throws Cancelled at once.
    WalletModel* model = nullptr;
};

// The GUI thread's hold on a worker that waits for a proof. Answering wakes the worker; a reply
// dropped unanswered (a prompt replaced, the model gone) wakes it with "Cancelled.", so no
// worker waits for ever.
class WalletModel::ProofReply {
public:
    // Shares the wait with the worker blocked in wait->wait(); whichever of give, fail or the
    // destructor comes first is the only one that reaches it.
    explicit ProofReply(std::shared_ptr<ProofWait> wait) : wait_(std::move(wait)) {}
    // The moved-from reply is left empty, so its destructor cancels nothing and only the new
    // holder can answer.
    ProofReply(ProofReply&& other) noexcept : wait_(std::exchange(other.wait_, nullptr)) {}
    ProofReply& operator=(ProofReply&&) = delete;
    // An answered reply has wait_ null, so this only cancels a worker that is still waiting.
    ~ProofReply()
    {
        try {
            fail(std::make_exception_ptr(Cancelled()));
        } catch (...) {
            // Nothing may leave a destructor.
        }
    }

    // Taking wait_ out with exchange makes answering happen at most once; a later give or fail
    // finds it null and does nothing.
    void give(std::optional<Proof> proof)
    {
        if (auto wait = std::exchange(wait_, nullptr))
            wait->resume(std::move(proof));
    }
    void fail(std::exception_ptr error) noexcept
    {
        if (auto wait = std::exchange(wait_, nullptr))
            wait->fail(std::move(error));
    }

private:
    std::shared_ptr<ProofWait> wait_;
};

namespace {

// What a passkey operation meets when the app has no passkey ceremonies.
std::exception_ptr noSecurityKey()
{
    // Used both by passkeyOperation and by prove whenever services_.passkeys is empty.
    return std::make_exception_ptr(std::runtime_error("No security key was found. Plug one in, then try again."));
}

// Rethrows to inspect the type: only a SignerClientError of the given case gives true, and every
// other exception gives false.
bool isSignerError(const std::exception_ptr& error, SignerClient::SignerClientError::Case which)
{
    try {
        std::rethrow_exception(error);
    } catch (const SignerClient::SignerClientError& problem) {
        return problem.which() == which;
    } catch (...) {
        return false;
    }
}

// The Signer answered and said no, as opposed to being out of reach or answering nonsense.
bool isSignerRefusal(const std::exception_ptr& error)
{
    return isSignerError(error, SignerClient::SignerClientError::Case::refused);
}

// The Signer could not be reached: nothing answered and none could be started, or the one that
// answered went away before it replied.
bool signerGone(const std::exception_ptr& error)
{
    return isSignerError(error, SignerClient::SignerClientError::Case::interrupted);
}

SignerRequest passkeyRequest(const PasskeyResult& passkey)
{
    // A "passkey" request carrying the ceremony's PRF output, base64-encoded through encodeSecret,
    // together with its credential.
    SignerRequest request(1, "passkey");
    request.prf = Base64::encodeSecret(passkey.prf);
    request.credential = passkey.credential;
    return request;
}

} // namespace

WalletServices WalletServices::standard()
{
    // Signer and passkeys are filled in after aggregate construction, from a fresh SignerClient
    // and the shared passkey ceremonies.
    WalletServices services{std::make_shared<QSettings>(), Timers::qt(), openInBrowser};
    services.signer = std::make_shared<SignerClient>();
    services.passkeys = Passkeys::shared();
    return services;
}

WalletModel::WalletModel(WalletServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), proofLink_(std::make_shared<ProofLink>())
{
    contacts_ = Contact::load(*services_.settings);
    // An older build kept a network choice here; nothing reads or writes it any more.
    services_.settings->remove(QStringLiteral("network"));
    // Services given without a Signer get a default one, so every later use of services_.signer
    // can dereference it.
    if (!services_.signer)
        services_.signer = std::make_shared<SignerClient>();

    // From here on, proofs asked for by Signer calls are routed to this model's prove.
    proofLink_->model = this;
    // Called on a worker by a Signer call that needs the user's presence: the question goes to
    // the GUI thread and the worker waits for its answer.
    services_.signer->setProve([link = proofLink_](const std::string& reason) -> std::optional<Proof> {
        // One wait per proof request; the worker blocks on it below while the GUI thread answers.
        auto wait = std::make_shared<ProofWait>();
        {
            std::lock_guard guard(link->lock);
            if (link->model == nullptr)
                throw Cancelled();
            // A proof asked for on the GUI thread would wait for a queued call that the same
            // blocked thread must run, so it is refused instead of hanging.
            if (QThread::currentThread() == link->model->thread())
                throw std::logic_error("a proof was asked for on the GUI thread");
            // The reply travels inside the posted call; if that call is dropped, the reply's
            // destructor cancels the wait.
            auto reply = std::make_shared<ProofReply>(wait);
            // Posted under the lock so the model cannot go in between; if it goes before the call
            // runs, the call is dropped with its reply, which cancels.
            QMetaObject::invokeMethod(
                link->model, [model = link->model, reason, reply] { model->prove(reason, std::move(*reply)); },
                Qt::QueuedConnection);
        }
        // Blocks this worker until the reply is given, failed or dropped.
        return wait->wait();
    });
}

WalletModel::~WalletModel()
{
    // A ceremony that waits for the PIN ends with the model, instead of waiting for ever.
    if (auto answer = std::exchange(pinAnswer_, nullptr))
        answer(std::nullopt);
    // Taken under the lock, so a proof request that is mid-post either finishes posting, to be
    // dropped and cancelled, or sees null afterwards.
    std::lock_guard guard(proofLink_->lock);
    proofLink_->model = nullptr;
}

void WalletModel::setOnboard(Onboard value)
{
    // Leaving the password step drops the words that checkPhrase accepted; importPhrase then sends
    // the user back to restore.
    if (value != Onboard::importPassword)
        pendingWords_.reset();
    publish(onboard_, value, &WalletModel::onboardChanged);
}

WalletModel::Page WalletModel::page() const
{
    // An empty stack means home, the default Page.
    return stack_.empty() ? Page{} : stack_.back();
}

void WalletModel::go(const Page& page)
{
    setForward(true);
    setErrorMessage(std::nullopt);
    // Going home empties the stack instead of pushing, so page() falls back to the default Page.
    if (page.kind == Page::Kind::home) {
        setStack({});
        return;
    }
    Stack pushed = stack_;
    pushed.push_back(page);
    setStack(std::move(pushed));
}

void WalletModel::back()
{
    setForward(false);
    setErrorMessage(std::nullopt);
    switch (page().kind) {
    // The sent page returns straight home, with the send form reset, instead of to the page
    // beneath it.
    case Page::Kind::sent:
        resetSend();
        setStack({});
        return;
    case Page::Kind::phrase:
        // Leaving the phrase page drops the revealed words before the pop.
        setRevealed(std::nullopt);
        break;
    default:
        break;
    }
    // At home, back only clears the error and direction.
    if (stack_.empty())
        return;
    Stack popped = stack_;
    popped.pop_back();
    setStack(std::move(popped));
}

void WalletModel::showToast(const QString& text)
{
    // The old timer is dropped first, so an earlier toast's timer cannot clear the new text early.
    toastTimer_.reset();
    setToast(text);
    toastTimer_ = services_.timers->after(toastDuration, [this] { setToast(std::nullopt); });
}

void WalletModel::resetSend()
{
    setSendTo({});
    setSendAmount({});
    setSendMemo({});
    // The form's defaults: network "tarvel", coin "USDC".
    setSendNet("tarvel");
    setSendCoin("USDC");
    setSent(std::nullopt);
    setSentChain(std::nullopt);
    setPrepared(std::nullopt);
}

void WalletModel::openExternal(const std::optional<std::string>& link) const
{
    tarvel::openExternal(link, services_.openLink);
}

std::optional<std::string> WalletModel::contactName(std::string_view address) const
{
    // Both sides are lowercased, so addresses match whatever their case; with duplicates the first
    // contact in the list wins.
    const std::string wanted = Unicode::lowercased(address);
    const auto found = std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& contact) {
        return Unicode::lowercased(contact.address) == wanted;
    });
    if (found == contacts_.end())
        return std::nullopt;
    return found->name;
}

void WalletModel::addContact(std::string name, std::string address, std::string network)
{
    // Nothing is checked for duplicates; the published list is then written to the settings.
    std::vector<Contact> updated = contacts_;
    updated.push_back(Contact::make(std::move(name), std::move(address), std::move(network)));
    setContacts(std::move(updated));
    Contact::save(*services_.settings, contacts_);
    showToast(QStringLiteral("Contact saved"));
}

void WalletModel::deleteContact(const std::string& id)
{
    std::vector<Contact> kept = contacts_;
    // Every contact with this id goes; an unknown id leaves the list as it was, but it is still
    // saved.
    std::erase_if(kept, [&](const Contact& contact) { return contact.id == id; });
    setContacts(std::move(kept));
    Contact::save(*services_.settings, contacts_);
}

// ---- Signer operations

template <class Work, class Applied>
void WalletModel::operate(Work work, Applied applied, std::function<void()> ending)
{
    // Busy is cleared again by succeeded or failed, before ending runs.
    setBusy(true);
    runSigner(std::move(work), std::move(applied), std::move(ending));
}

template <class Work, class Applied>
void WalletModel::runSigner(Work work, Applied applied, std::function<void()> ending)
{
    using Result = std::invoke_result_t<Work&>;
    // Ending runs whichever way the work ended, so callers check status_ themselves to tell
    // success from failure.
    Async::run(this, std::move(work),
               [this, applied = std::move(applied), ending = std::move(ending)](Async::Outcome<Result> outcome) {
                   if (outcome.ok()) {
                       applied(outcome.get());
                       succeeded();
                   } else {
                       failed(outcome.error());
                   }
                   if (ending)
                       ending();
               });
}

void WalletModel::succeeded()
{
    setErrorMessage(std::nullopt);
    setBusy(false);
}

void WalletModel::failed(const std::exception_ptr& error)
{
    // A cancelled operation clears busy but leaves the error message as it was.
    if (!isCancellation(error))
        setErrorMessage(userMessage(error));
    setBusy(false);
}

void WalletModel::passkeyOperation(bool create, const char* toast)
{
    // Set here rather than through operate, because the Signer request only starts once the
    // ceremony has ended.
    setBusy(true);
    // Runs after success and failure alike; the toast shows only when status_ has an account by
    // then.
    auto ending = [this, toast] {
        if (status_.evm)
            showToast(QString::fromUtf8(toast));
    };
    if (!services_.passkeys) {
        failed(noSecurityKey());
        ending();
        return;
    }
    // The ceremony may end after the model is gone; the QPointer then turns its result into
    // nothing.
    PasskeyCeremonies::Done done = [self = QPointer<WalletModel>(this), ending](Async::Outcome<PasskeyResult> passkey) {
        if (self == nullptr)
            return;
        if (!passkey.ok()) {
            self->failed(passkey.error());
            ending();
            return;
        }
        // The second step sends the ceremony's result to the Signer; runSigner, not operate, since
        // busy is already set.
        self->runSigner([signer = self->services_.signer, request = passkeyRequest(passkey.get())] {
            return signer->request(request);
        }, [self](SignerStatus status) { self->applyStatus(std::move(status)); }, ending);
    };
    runPasskey(create, std::nullopt,
               create ? QStringLiteral("create a wallet with your passkey") : QStringLiteral("sign in with your passkey"),
               std::move(done));
}

void WalletModel::runPasskey(bool create, std::optional<std::string> credential, const QString& reason,
                             PasskeyCeremonies::Done done)
{
    // Each ceremony gets a new number; its prompts claim keyAskOwner_, and its end clears the
    // prompt only while it still owns it.
    const std::uint64_t ceremony = ++keyCeremonies_;
    const QPointer<WalletModel> self(this);
    PasskeyPrompts prompts;
    prompts.askPIN = [self, ceremony, reason](std::optional<std::string> problem, PasskeyPrompts::PINAnswer answer) {
        // With the model gone, the PIN question is answered empty so the ceremony ends instead of
        // waiting.
        if (self == nullptr)
            return answer(std::nullopt);
        self->askPIN(ceremony, reason, std::move(problem), std::move(answer));
    };
    prompts.touch = [self, ceremony, reason] {
        if (self == nullptr)
            return;
        self->keyAskOwner_ = ceremony;
        self->setKeyAsk(KeyAsk{KeyAsk::Step::touch, reason, std::nullopt});
    };
    auto ended = [self, ceremony, done = std::move(done)](Async::Outcome<PasskeyResult> outcome) {
        // Done still runs when the model is gone; the done from passkeyOperation checks for that
        // itself.
        if (self != nullptr)
            self->endKeyAsk(ceremony);
        done(std::move(outcome));
    };
    if (create)
        services_.passkeys->create(std::move(prompts), std::move(ended));
    else
        services_.passkeys->signIn(std::move(credential), std::move(prompts), std::move(ended));
}

void WalletModel::createWithPasskey()
{
    passkeyOperation(/*create=*/true, "Wallet created with your passkey");
}

void WalletModel::signInWithPasskey()
{
    passkeyOperation(/*create=*/false, "Signed in with your passkey");
}

void WalletModel::importPhrase(SecureString password)
{
    // Without words checked by checkPhrase there is nothing to import, so the user returns to the
    // restore step.
    if (!pendingWords_) {
        setOnboard(Onboard::restore);
        return;
    }
    SignerRequest request(1, "createFromPhrase");
    request.words = *pendingWords_;
    request.password = std::move(password);
    // On failure the words stay, so the user can try another password.
    operate([signer = services_.signer, request = std::move(request)] { return signer->request(request); },
            [this](SignerStatus status) { applyStatus(std::move(status)); },
            [this] {
                // Ending also runs after a failure; the words are dropped only once status_ holds
                // an account.
                if (!status_.evm)
                    return;
                pendingWords_.reset();
                showToast(QStringLiteral("Wallet imported"));
            });
}

void WalletModel::createDemoWallet(std::function<void()> ended)
{
    SignerRequest request(1, "createFromPhrase");
    // The demo phrase is split like typed text, and each word is copied into secure storage.
    request.words.emplace();
    const QString phrase = QString::fromUtf8(DemoWallet::phrase.data(), qsizetype(DemoWallet::phrase.size()));
    for (const QString& word : phraseWords(phrase))
        request.words->push_back(secureText(word));
    request.password = SecureString(DemoWallet::password);
    operate([signer = services_.signer, request = std::move(request)] { return signer->request(request); },
            [this](SignerStatus status) { applyStatus(std::move(status)); }, std::move(ended));
}

void WalletModel::createWithPassword(SecureString password)
{
    operate([signer = services_.signer, password = std::move(password)]() mutable {
        return signer->createNew(std::move(password));
    }, [this](SignerClient::Created& created) {
        // The words first, so the backup screen, not home, follows the new status.
        setBackupWords(std::move(created.words));
        applyStatus(std::move(created.status));
    });
}

void WalletModel::unlock(std::optional<SecureString> password)
{
    operate([signer = services_.signer, password = std::move(password)]() mutable {
        // The password is optional, and a reason is passed for the Signer to show.
        return signer->unlock("unlock Tarvel", std::move(password));
    }, [this](SignerStatus status) { applyStatus(std::move(status)); });
}

void WalletModel::setAutoLock(std::int64_t minutes)
{
    SignerRequest request(1, "autoLock");
    request.minutes = minutes;
    operate([signer = services_.signer, request = std::move(request)] { return signer->request(request); },
            [this](SignerStatus status) { applyStatus(std::move(status)); });
}

void WalletModel::revealPhrase()
{
    // Not through operate: busy is never set, and a cancelled reveal shows nothing. Success stores
    // the words and then pushes the phrase page.
    Async::run(this, [signer = services_.signer] { return signer->revealPhrase(); },
               [this](Async::Outcome<std::vector<SecureString>> outcome) {
                   if (!outcome.ok()) {
                       if (!isCancellation(outcome.error()))
                           setErrorMessage(userMessage(outcome.error()));
                       return;
                   }
                   setRevealed(std::move(outcome.get()));
                   go(Page::Kind::phrase);
               });
}

void WalletModel::lock()
{
    // A failed lock still drops the read pass and the shown account.
    operate([signer = services_.signer] { return signer->request(SignerRequest(1, "lock")); },
            [this](SignerStatus status) { applyStatus(std::move(status)); }, [this] { forgetReadAccess(); });
}

void WalletModel::removeWallet()
{
    // Ending checks the outcome through status_: only when no account remains does the app go back
    // to welcome, empty the stack and toast the device's name.
    operate([signer = services_.signer] { return signer->erase(); },
            [this](SignerStatus status) { applyStatus(std::move(status)); },
            [this] {
                if (status_.evm)
                    return;
                setOnboard(Onboard::welcome);
                setForward(false);
                setStack({});
                showToast(QStringLiteral("Wallet removed from %1").arg(PlatformWords::device()));
            });
}

void WalletModel::pollStatus(std::function<void()> then)
{
    // Three outcomes: a status is applied and the error cleared; a Signer out of reach is handled
    // as lost; any other error is shown, and a refusal also marks the status refused. Loaded is
    // set in every case, before then runs.
    Async::run(this, [signer = services_.signer] { return signer->request(SignerRequest(1, "status")); },
               [this, then = std::move(then)](Async::Outcome<SignerStatus> outcome) {
                   if (outcome.ok()) {
                       applyStatus(std::move(outcome.get()));
                       setErrorMessage(std::nullopt);
                   } else if (signerGone(outcome.error())) {
                       signerLost(outcome.error());
                   } else {
                       setErrorMessage(userMessage(outcome.error()));
                       if (isSignerRefusal(outcome.error()))
                           setStatusRefused(true);
                   }
                   setLoaded(true);
                   if (then)
                       then();
               });
}

void WalletModel::setStatus(SignerStatus value)
{
    // Once the Signer has answered and not refused, changes go through publish; the first answer,
    // or one after a refusal, is stored and announced unconditionally, and clears the refusal.
    if (signerAnswered_ && !statusRefused_) {
        publish(status_, std::move(value), &WalletModel::statusChanged);
        return;
    }
    signerAnswered_ = true;
    statusRefused_ = false;
    status_ = std::move(value);
    emit statusChanged();
}

void WalletModel::setStatusRefused(bool value)
{
    // Emits only on an actual change.
    if (statusRefused_ == value)
        return;
    statusRefused_ = value;
    emit statusChanged();
}

void WalletModel::applyStatus(SignerStatus status)
{
    // Remembered so that only a change from locked to unlocked starts a refresh.
    const bool wasLocked = status_.locked;
    setStatus(std::move(status));
    // Words revealed before the lock must not wait in memory, or on screen, for the next unlock.
    if (status_.locked)
        forgetRevealedPhrase();
    // With no account, chain access, balances and the page stack all reset.
    if (!status_.evm) {
        dropChainClient();
        setBalances({});
        setStack({});
    }
    // Queued through startRefresh, so it runs after the operation that unlocked has finished.
    if (wasLocked && !status_.locked)
        startRefresh();
}

void WalletModel::signerLost(const std::exception_ptr& error)
{
    setErrorMessage(userMessage(error));
    // A Signer that never answered had nothing unlocked; only the message is shown.
    if (!signerAnswered_)
        return;
    // Whatever the Signer held unlocked went with it; a new one starts locked, if one starts at all.
    SignerStatus locked = status_;
    // The last known status, marked locked, goes through applyStatus, so revealed words are
    // dropped too.
    locked.locked = true;
    applyStatus(std::move(locked));
    forgetReadAccess();
    // The next status is then stored and announced unconditionally by setStatus; this emit tells
    // the screens the Signer is gone.
    signerAnswered_ = false;
    emit statusChanged();
}

void WalletModel::forgetRevealedPhrase()
{
    setRevealed(std::nullopt);
    // Pops only when the phrase page is on top; otherwise the stack stays.
    if (page().kind != Page::Kind::phrase)
        return;
    Stack popped = stack_;
    popped.pop_back();
    setStack(std::move(popped));
}

void WalletModel::startRefresh()
{
    // After the operation that asked for it has ended.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void WalletModel::checkPhrase(const QString& text)
{
    std::vector<SecureString> words;
    SecureString joined;
    // The lowered copy and the split words are overwritten once copied into secure strings; the
    // joined form has single spaces, e.g. "Abandon,  ability" gives "abandon ability".
    QString lowered = text.toLower();
    std::vector<QString> typed = phraseWords(lowered);
    wipeText(lowered);
    for (const QString& word : typed) {
        words.push_back(secureText(word));
        if (!joined.empty())
            joined.push_back(' ');
        joined.append(words.back().view());
    }
    wipeText(typed);
    try {
        // Used only as a check: the entropy is discarded, and the exception's text, or a default
        // sentence when it is empty, becomes the error.
        BIP39::entropy(joined.view());
    } catch (const std::exception& problem) {
        const QString sentence = QString::fromUtf8(problem.what());
        setErrorMessage(sentence.isEmpty() ? QStringLiteral("That phrase isn't valid.") : sentence);
        return;
    }
    setErrorMessage(std::nullopt);
    // The checked words wait here until importPhrase sends them with a password.
    pendingWords_ = std::move(words);
    setOnboard(Onboard::importPassword);
}

void WalletModel::finishBackup()
{
    // The backup words go, the stack is emptied going forward, and a refresh is queued.
    setBackupWords(std::nullopt);
    setForward(true);
    setStack({});
    startRefresh();
}

// ---- Timers and the panel

void WalletModel::startStatusTimer()
{
    // Each tick reads the status only while unlocked; a locked wallet waits for the user's unlock.
    statusTimer_ = services_.timers->every(statusInterval, [this] {
        if (status_.locked)
            return;
        Async::run(this, [signer = services_.signer] { return signer->request(SignerRequest(1, "status")); },
                   [this](Async::Outcome<SignerStatus> outcome) {
                       // Only the Signer's own lock is news here, or its absence: refusals and
                       // unlocked answers change nothing. The read itself started a Signer when
                       // none answered, so one that is gone now could not be started again.
                       if (outcome.ok()) {
                           if (outcome.get().locked)
                               applyStatus(std::move(outcome.get()));
                       } else if (signerGone(outcome.error())) {
                           signerLost(outcome.error());
                       }
                   });
    });
}

void WalletModel::panelVisible(bool shown)
{
    // Shown: a status read followed by a refresh, then a refresh every refreshInterval. Hidden:
    // the refresh stops, and revealed words, pending words, a password question and a passkey
    // ceremony are all dropped.
    if (shown) {
        pollStatus([this] { refresh(); });
        refreshTimer_ = services_.timers->every(refreshInterval, [this] { refresh(); });
        return;
    }
    refreshTimer_.reset();
    forgetRevealedPhrase();
    pendingWords_.reset();
    if (passwordWait_)
        answerPassword(std::nullopt);
    cancelPasskey();
}

// ---- The proof provider and the password prompt

void WalletModel::prove(const std::string& reason, ProofReply reply)
{
    // Chosen by the wallet's kind: password wallets ask for the password, a wallet that is neither
    // gives no proof, and a passkey wallet without ceremonies fails.
    if (isPasswordWallet()) {
        askPassword(reason, std::move(reply));
        return;
    }
    if (!isPasskeyWallet()) {
        reply.give(std::nullopt);
        return;
    }
    if (!services_.passkeys) {
        reply.fail(noSecurityKey());
        return;
    }
    // Held in a shared pointer so the callback can carry it; a ceremony that drops its callback
    // unanswered drops the reply, which cancels.
    auto held = std::make_shared<ProofReply>(std::move(reply));
    runPasskey(false, status_.credential, QString::fromStdString(reason), [held](Async::Outcome<PasskeyResult> passkey) {
        if (!passkey.ok()) {
            held->fail(passkey.error());
            return;
        }
        Proof proof;
        proof.prf = Base64::encodeSecret(passkey.get().prf);
        proof.credential = passkey.get().credential;
        held->give(std::move(proof));
    });
}

void WalletModel::askPassword(const std::string& reason, ProofReply reply)
{
    // A newer question replaces the older one, whose operation ends as cancelled.
    passwordWait_.reset();
    if (services_.showPanel)
        services_.showPanel();
    passwordWait_ = std::make_unique<ProofReply>(std::move(reply));
    setPasswordAsk(QString::fromStdString(reason));
}

void WalletModel::answerPassword(std::optional<SecureString> text)
{
    // Taken before anything else, so the prompt clears and the wait is answered at most once; no
    // text or empty text counts as cancelling.
    auto waiter = std::move(passwordWait_);
    setPasswordAsk(std::nullopt);
    if (!waiter)
        return;
    if (!text || text->empty()) {
        waiter->fail(std::make_exception_ptr(Cancelled()));
        return;
    }
    Proof proof;
    proof.password = std::move(text);
    waiter->give(std::move(proof));
}

// ---- The security key's PIN question

void WalletModel::askPIN(std::uint64_t ceremony, const QString& reason, std::optional<std::string> problem,
                         PasskeyPrompts::PINAnswer answer)
{
    if (services_.showPanel)
        services_.showPanel();
    // The prompt belongs to this ceremony from now on, so its end clears it.
    pinAnswer_ = std::move(answer);
    keyAskOwner_ = ceremony;
    std::optional<QString> because;
    if (problem)
        because = QString::fromStdString(*problem);
    setKeyAsk(KeyAsk{KeyAsk::Step::pin, reason, std::move(because)});
}

void WalletModel::answerPIN(std::optional<SecureString> pin)
{
    // Taken out first, so a second answer, or one after endKeyAsk, does nothing.
    auto answer = std::exchange(pinAnswer_, nullptr);
    if (!answer)
        return;
    // An empty PIN ends the ceremony; the prompt is cleared here, since the key will not replace
    // it.
    if (!pin || pin->empty()) {
        setKeyAsk(std::nullopt);
        answer(std::nullopt);
        return;
    }
    // The ceremony goes on to the key, which turns the question into its touch note.
    answer(std::move(pin));
}

void WalletModel::cancelPasskey()
{
    // A pending PIN question is answered empty before the prompt is cleared and the ceremonies
    // cancelled.
    if (pinAnswer_)
        answerPIN(std::nullopt);
    setKeyAsk(std::nullopt);
    if (services_.passkeys)
        services_.passkeys->cancel();
}

void WalletModel::endKeyAsk(std::uint64_t ceremony)
{
    // The end of an older ceremony leaves a newer one's prompt and PIN question in place.
    if (keyAskOwner_ != ceremony)
        return;
    pinAnswer_ = nullptr;
    setKeyAsk(std::nullopt);
}

SecureString secureText(const QString& text)
{
    // Passes through a UTF-8 byte copy that is overwritten once the secure string holds it; the
    // QString itself is left untouched.
    QByteArray utf8 = text.toUtf8();
    SecureString secure(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    secureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return secure;
}

void wipeText(QString& text)
{
    // fill() writes in place when the buffer is this text's own; a shared one is copied first,
    // and the copy overwritten, which is the best a shared buffer allows.
    text.fill(QChar(0));
    // Cleared after the fill, so the text is empty once the buffer is overwritten.
    text.clear();
}

void wipeText(std::vector<QString>& texts)
{
    for (QString& text : texts)
        wipeText(text);
    // Each text is overwritten first, then the list is emptied.
    texts.clear();
}

std::vector<QString> phraseWords(const QString& text)
{
    std::vector<QString> words;
    QString word;
    for (const QChar c : text) {
        // Spaces and commas both separate words, and runs of them give no empty words: " a,,b "
        // gives "a" and "b".
        if (c.isSpace() || c == QLatin1Char(',')) {
            if (!word.isEmpty())
                words.push_back(std::exchange(word, QString()));
            continue;
        }
        word.append(c);
    }
    if (!word.isEmpty())
        words.push_back(word);
    return words;
}

} // namespace tarvel

std::size_t std::hash<tarvel::WalletModel::Page>::operator()(const tarvel::WalletModel::Page& page) const noexcept
{
    // Pages hash by kind alone, except token pages, which mix in their asset with the usual
    // hash-combine step, so two tokens' pages hash apart.
    std::size_t seed = std::hash<int>{}(static_cast<int>(page.kind));
    if (page.kind == tarvel::WalletModel::Page::Kind::token)
        seed ^= std::hash<std::string>{}(page.asset) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}
