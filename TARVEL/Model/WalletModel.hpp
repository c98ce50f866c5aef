#pragma once

// How the app is put together
//
// Models own state. WalletModel is the one model of the wallet: it lives on the GUI thread,
// holds everything the panel shows and offers every wallet operation. Each piece of its state is
// a property with its own change signal, so a screen redraws only what changed.
//
// Views show and forward. Screens read the model's properties, redraw on its signals and hand
// the user's actions to its operations (or write the few form fields that are theirs to write).
// They never open dialogs on the model's behalf, keep no wallet state of their own and move
// between pages only through the model's page stack.
//
// Chain work runs on workers. Anything that may block (the Signer, the networks, sends) runs
// through Async::run: off the GUI thread, back on it exactly once, its outcome published as
// model state. Nothing the model does blocks the GUI thread.
//
// Services come in from outside. The model reaches settings, timers and the desktop only through
// the WalletServices it is given; tests give it a temporary settings file, a clock they move by
// hand and a link opener that records.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/Contacts.hpp"
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/ExternalLinks.hpp"
#include "TARVEL/Model/PasskeyCeremonies.hpp"
#include "TARVEL/Model/Timers.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"

// The JSON value these bring in uses C++20 concepts, which moc cannot read; moc needs only the
// type names, and the compiler sees the whole types.
#ifndef Q_MOC_RUN
#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Send/Prepared.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Tarvel/TarvelAPI.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#include "TARVEL/Model/SwapChainCalls.hpp"
#include "TARVEL/Model/SwapMoves.hpp"
#endif

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace tarvel {

// What the model needs from the world outside it.
struct WalletServices {
    std::shared_ptr<QSettings> settings;
    std::shared_ptr<Timers> timers;
    LinkOpener openLink;
    // The road to the Signer. None: the model makes the app's own client.
    std::shared_ptr<SignerClient> signer = nullptr;
    // The passkey ceremonies. None: no passkey wallets.
    std::shared_ptr<PasskeyCeremonies> passkeys = nullptr;
    // Brings the panel up (and so opens it) when a password is wanted. None: nothing to show.
    std::function<void()> showPanel = nullptr;
    // The screenshot mode: the refresh leaves the sample account alone. The app sets it at start.
    bool screenshotMode = false;

    // The app's own: the user's settings (under the application's names, set at start-up), real
    // timers, the default browser, the Signer's client.
    static WalletServices standard();
};

// Texts the user types or reads are QString; keys and ids shared with the chain code (asset ids,
// network keys) are std::string, as the chain code writes them.
class WalletModel : public QObject {
    Q_OBJECT

public:
    // The panel's pages. A coin page carries its asset id; two coin pages are the same page
    // when their asset ids are equal.
    struct Page {
        enum class Kind { home, receive, send, review, sent, activity, settings, phrase, token, swap, contacts };

        Kind kind = Kind::home;
        std::string asset; // the coin page's asset id; empty for every other page

        Page() = default;
        Page(Kind kind) : kind(kind) {} // NOLINT: implicit, so that `go(Page::Kind::send)` reads naturally
        static Page token(std::string assetID)
        {
            Page page(Kind::token);
            page.asset = std::move(assetID);
            return page;
        }
        friend bool operator==(const Page&, const Page&) = default;
    };

    enum class Onboard { welcome, create, restore, newPassword, importPassword };
    Q_ENUM(Onboard)

    // What a passkey ceremony on a security key asks of the user while it runs: the key's PIN,
    // then a touch of the key.
    struct KeyAsk {
        enum class Step { pin, touch };

        Step step = Step::pin;
        QString reason;                 // what the ceremony is for: "unlock Tarvel"
        std::optional<QString> problem; // why the PIN is asked again: "Wrong PIN. 5 tries left."

        friend bool operator==(const KeyAsk&, const KeyAsk&) = default;
    };

    using Cancelled = tarvel::Cancelled;
    using Words = std::optional<std::vector<SecureString>>;
    using Amounts = std::map<std::string, Decimal>; // asset id or price id to amount
    using Stack = std::vector<Page>;

    // State the screens read. Each property has its own change signal. The Signer's status is
    // read through status() and statusChanged only: its record has no default value, which the
    // property system needs to hold it.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> toast READ toast NOTIFY toastChanged)
    Q_PROPERTY(tarvel::WalletModel::Stack stack READ stack NOTIFY stackChanged)
    Q_PROPERTY(bool forward READ forward NOTIFY forwardChanged)
    Q_PROPERTY(std::vector<tarvel::Contact> contacts READ contacts NOTIFY contactsChanged)
    Q_PROPERTY(tarvel::WalletModel::Onboard onboard READ onboard WRITE setOnboard NOTIFY onboardChanged)
    Q_PROPERTY(tarvel::WalletModel::Words backupWords READ backupWords NOTIFY backupWordsChanged)
    Q_PROPERTY(tarvel::WalletModel::Words revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(std::optional<QString> passwordAsk READ passwordAsk NOTIFY passwordAskChanged)
    Q_PROPERTY(std::optional<tarvel::WalletModel::KeyAsk> keyAsk READ keyAsk NOTIFY keyAskChanged)
    Q_PROPERTY(tarvel::WalletModel::Amounts balances READ balances NOTIFY balancesChanged)
    Q_PROPERTY(tarvel::WalletModel::Amounts prices READ prices NOTIFY pricesChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(std::optional<QDateTime> refreshedAt READ refreshedAt NOTIFY refreshedAtChanged)
    Q_PROPERTY(std::string sendAsset READ sendAsset WRITE setSendAsset NOTIFY sendAssetChanged)
    Q_PROPERTY(std::string sendNet READ sendNet WRITE setSendNet NOTIFY sendNetChanged)
    Q_PROPERTY(std::string sendCoin READ sendCoin WRITE setSendCoin NOTIFY sendCoinChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)
    Q_PROPERTY(std::optional<std::string> swapFrom READ swapFrom WRITE setSwapFrom NOTIFY swapFromChanged)
    Q_PROPERTY(int receiveTab READ receiveTab WRITE setReceiveTab NOTIFY receiveTabChanged)
    Q_PROPERTY(QString sendTo READ sendTo WRITE setSendTo NOTIFY sendToChanged)
    Q_PROPERTY(QString sendAmount READ sendAmount WRITE setSendAmount NOTIFY sendAmountChanged)
    Q_PROPERTY(QString sendMemo READ sendMemo WRITE setSendMemo NOTIFY sendMemoChanged)
    Q_PROPERTY(tarvel::WalletModel::Page page READ page NOTIFY stackChanged)

    // Sets the start values, loads the contacts and removes the settings key "network", which
    // nothing reads any more.
    explicit WalletModel(WalletServices services, QObject* parent = nullptr);
    ~WalletModel() override;

    static constexpr std::chrono::milliseconds toastDuration{1800};
    // How often the Signer's status is read while unlocked, and balances refreshed while the
    // panel is open.
    static constexpr std::chrono::milliseconds statusInterval{15000};
    static constexpr std::chrono::milliseconds refreshInterval{30000};

    // The top of the stack; home when the stack is empty.
    Page page() const;

    // Opens a page: home empties the stack, any other page is pushed (twice in a row too).
    void go(const Page& page);
    // Leaves the top page. Leaving a send's result clears the form and returns home at once;
    // leaving the recovery phrase forgets the revealed words.
    void back();
    // Shows a toast for toastDuration; a newer toast replaces it at once and gets its own time.
    void showToast(const QString& text);
    // Clears the send form; the chosen asset stays.
    void resetSend();
    // Opens an https link in the browser; anything else is ignored.
    void openExternal(const std::optional<std::string>& link) const;

    // The name of the first contact whose address equals `address`, ignoring letter case.
    std::optional<std::string> contactName(std::string_view address) const;
    // Appends a new contact with the texts as given, saves the book and says so in a toast.
    void addContact(std::string name, std::string address, std::string network);
    // Removes every contact with this id and saves the book, also when none matched.
    void deleteContact(const std::string& id);

    // Wallet operations. Each sets `busy` (but revealPhrase and pollStatus), sends its Signer
    // request from a worker, and back on the GUI thread applies the status, clears the error and
    // clears `busy`. A failure shows its sentence in `errorMessage`, except the user's own
    // "Cancelled.", which shows nothing. None checks `busy` first: the first to end clears it.
    void createWithPasskey();
    void signInWithPasskey();
    // Sends the words that checkPhrase kept; without them, goes back to the phrase step.
    void importPhrase(SecureString password);
    void createWithPassword(SecureString password);
    // Without a password the proof provider asks for one (or for the passkey).
    void unlock(std::optional<SecureString> password = std::nullopt);
    void setAutoLock(std::int64_t minutes);
    void revealPhrase();
    void lock();
    void removeWallet();
    // Reads the status; every error is shown and `loaded` turns true either way. A Signer found
    // gone is taken as at a start without one (signerAnswered() false). `then` runs afterwards on
    // the GUI thread.
    void pollStatus(std::function<void()> then = {});

    // Validates a typed phrase and moves on to the import password step.
    void checkPhrase(const QString& text);
    // Ends the backup screen of a new wallet.
    void finishBackup();
    // Reads the status every statusInterval while unlocked and applies only a locked answer, so
    // the Signer's own auto-lock shows at once. Silent about refusals; but a read that finds no
    // Signer (none answers and none could be started) shows the wallet as at a start without one:
    // locked, the Signer unreached and its sentence in `errorMessage`.
    void startStatusTimer();
    // Answers the open password prompt; none or empty text cancels the waiting operation.
    void answerPassword(std::optional<SecureString> text);
    // Answers the security key's PIN question; none or an empty PIN cancels the ceremony.
    void answerPIN(std::optional<SecureString> pin);
    // Ends the passkey ceremony in progress as the user's cancellation: its question goes, and a
    // key that waits for a touch stops waiting. The operation that waited on it shows nothing.
    void cancelPasskey();
    // The panel opened (true) or closed (false).
    void panelVisible(bool shown);

    // The one place where a Signer status reaches the model. A locked status drops the revealed
    // recovery words and leaves their page, as closing the panel does; without a wallet the chain
    // client, account, balances and pages go; leaving the locked state starts one refresh.
    void applyStatus(SignerStatus status);

    // ==== Refresh, balances and dollar values (WalletRefresh.cpp) ====================================
    // The read side of the model: the wallet's addresses from the Signer's status, a balance and a
    // dollar price for every catalogue coin, and the refresh that reads them from the networks. The
    // refresh is the only writer of account, balances, prices, refreshedAt, found and network (and
    // of bridgeVaults while empty); it shows no error, so a failed read leaves what was shown. What
    // failed is told apart from what was read, though: refreshedAt is the end of the last refresh
    // that read anything, networksUnreachable says that the last one read nothing at all, and
    // accountProblem holds the sentence of an account read that failed.
public:
    using Networks = std::map<TarvelNetwork::ID, TarvelNetwork>;
    using Vaults = std::vector<Bridge::Vault>;

    Q_PROPERTY(tarvel::TarvelNetwork network READ network NOTIFY networkChanged)
    Q_PROPERTY(tarvel::WalletModel::Networks found READ found NOTIFY foundChanged)
    Q_PROPERTY(std::optional<tarvel::NetAccount> account READ account NOTIFY accountChanged)
    Q_PROPERTY(tarvel::WalletModel::Vaults bridgeVaults READ bridgeVaults WRITE setBridgeVaults NOTIFY bridgeVaultsChanged)
    Q_PROPERTY(bool networksUnreachable READ networksUnreachable NOTIFY networksUnreachableChanged)
    Q_PROPERTY(std::optional<QString> accountProblem READ accountProblem NOTIFY accountProblemChanged)

    // How many of the own chain's transactions a refresh reads with the account.
    static constexpr int accountLimit = 50;

    // The four receive addresses (the EVM one lower-cased); none unless the status has all four.
    std::optional<WalletAddressBook> addresses() const;
    // The own chain's coin from the account, any other from `balances`; none while unread.
    std::optional<Decimal> balance(const Asset& asset) const;
    // Dollars per coin: 1 on the own chain, the tether price (or 1) for a stable coin, else the
    // coin's own price; none without one.
    std::optional<Decimal> price(const Asset& asset) const;
    // The dollar value of the wallet (portfolioValue over the catalogue): none while no balance is
    // known, or while a coin it holds has no price.
    std::optional<Decimal> totalValue() const;
    // The wallet is the public test wallet (DemoWallet.hpp).
    bool isDemoWallet() const;
    // The coins held on the other networks, most dollars first; equal values in catalogue order.
    std::vector<Asset> heldAssets() const;
    // The prices for chain work on workers (a send's fee in dollars): always the latest table.
    PriceSource priceSource() const { return priceTable_; }

    // Reads the account, balances, prices and (while none) the bridge's vaults, and publishes them.
    // Does nothing without addresses or while a refresh runs. `ended` runs on the GUI thread when
    // the refresh has ended, or at once when it does not run.
    virtual void refresh(std::function<void()> ended = {});
    // The own chain's API client for the current network and address, made anew when either
    // changed; none without addresses. The client keeps the Signer client alive as long as it lives.
    std::shared_ptr<TarvelAPI> currentAPI();

    const TarvelNetwork& network() const { return network_; }
    const Networks& found() const { return found_; }
    const std::optional<NetAccount>& account() const { return account_; }
    const Vaults& bridgeVaults() const { return bridgeVaults_; }
    // The send page fills the list when it found none.
    void setBridgeVaults(Vaults value) { publish(bridgeVaults_, std::move(value), &WalletModel::bridgeVaultsChanged); }
    // A refresh read nothing: no network, account, balance, vault or price. Said as soon as the
    // network record, the account and every balance have failed, without waiting for the bridge and
    // the prices (a missing network makes those slow too), and again when a refresh ends having
    // read nothing. False again as soon as a read succeeds.
    bool networksUnreachable() const { return networksUnreachable_; }
    // The sentence of the last account read, when it failed (the locked refusal aside); none once
    // one succeeds, and when the wallet locks or goes.
    const std::optional<QString>& accountProblem() const { return accountProblem_; }

signals:
    void networkChanged();
    void foundChanged();
    void accountChanged();
    void bridgeVaultsChanged();
    void networksUnreachableChanged();
    void accountProblemChanged();

protected:
    void setNetwork(TarvelNetwork value) { publish(network_, std::move(value), &WalletModel::networkChanged); }
    void setFound(Networks value) { publish(found_, std::move(value), &WalletModel::foundChanged); }
    void setAccount(std::optional<NetAccount> value) { publish(account_, std::move(value), &WalletModel::accountChanged); }
    void setNetworksUnreachable(bool value)
    {
        publish(networksUnreachable_, value, &WalletModel::networksUnreachableChanged);
    }
    void setAccountProblem(std::optional<QString> value)
    {
        publish(accountProblem_, std::move(value), &WalletModel::accountProblemChanged);
    }

    // The wallet locked: the API client forgets its read pass and the own chain's account goes.
    virtual void forgetReadAccess();
    // No wallet any more: the API client and the own chain's account go.
    virtual void dropChainClient();

private:
    struct RefreshRun;

    // Adopts the main network's live record when it differs from the one in use; `then` hears
    // whether the check read a record.
    void loadNetworks(std::function<void(bool read)> then);
    void startRefreshReads(const std::shared_ptr<RefreshRun>& run);
    void readAccount(const std::shared_ptr<RefreshRun>& run);
    void readVaults(const std::shared_ptr<RefreshRun>& run);
    // A read of the run succeeded: the networks answer.
    void noteRead(RefreshRun& run);
    // Publishes what has come in, in the refresh's order, and ends the run once all is in.
    void advanceRefresh(const std::shared_ptr<RefreshRun>& run);

    TarvelNetwork network_ = TarvelNetwork::builtIn(TarvelNetwork::ID::mainnet);
    Networks found_;
    std::optional<NetAccount> account_;
    Vaults bridgeVaults_;
    bool networksUnreachable_ = false;
    std::optional<QString> accountProblem_;
    std::shared_ptr<TarvelAPI> api_;
    std::shared_ptr<PriceTable> priceTable_ = std::make_shared<PriceTable>();

public:
    // ==== End of refresh, balances and dollar values ===============================================

    // ==== Screenshot mode (openForScreenshot in WalletScreenshot.cpp) ================================
    // Creates the public test wallet (DemoWallet.hpp) in the Signer, as every wallet operation does
    // its work; `ended` runs on the GUI thread afterwards.
    void createDemoWallet(std::function<void()> ended = {});
    // Fills the model with sample data and opens the page `name` picks (Screenshot::pageChoice):
    // the model's copy of the status is marked unlocked (the Signer is not asked), the sample
    // account comes in, and an empty vault list is read from the bridge (a failure leaves it
    // empty). `ended` runs on the GUI thread once the page is set.
    void openForScreenshot(const std::string& name, std::function<void()> ended = {});
    // ==== End of screenshot mode =====================================================================

    // The settings the pages keep their own switches in (the home list's "home.showAll").
    QSettings& settings() const { return *services_.settings; }

    bool isPasswordWallet() const { return status_.kind == "password"; }
    bool isPasskeyWallet() const { return status_.kind == "passkey"; }
    // Whether passkey wallets can be made or opened here at all.
    bool passkeysAvailable() const { return services_.passkeys != nullptr; }

    const SignerStatus& status() const { return status_; }
    // Whether the Signer has answered with a status since start, or since a status read found it
    // gone. Until it has, the model knows nothing of the wallet (there may well be one): a Signer
    // that cannot be reached is never taken to mean "no wallet". Announced through statusChanged.
    bool signerAnswered() const { return signerAnswered_; }
    // The last status read was refused by a Signer that answered, its sentence the error text (a
    // wallet file it can't read, say). The Signer runs, but whether there is a wallet is not
    // known, so none may be offered in its place. False again with the next status the Signer
    // gives; a read that fails in another way leaves it. Announced through statusChanged.
    bool statusRefused() const { return statusRefused_; }
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& toast() const { return toast_; }
    const Stack& stack() const { return stack_; }
    bool forward() const { return forward_; }
    const std::vector<Contact>& contacts() const { return contacts_; }
    Onboard onboard() const { return onboard_; }
    const Words& backupWords() const { return backupWords_; }
    const Words& revealed() const { return revealed_; }
    const std::optional<QString>& passwordAsk() const { return passwordAsk_; }
    const std::optional<KeyAsk>& keyAsk() const { return keyAsk_; }
    const Amounts& balances() const { return balances_; }
    const Amounts& prices() const { return prices_; }
    bool refreshing() const { return refreshing_; }
    const std::optional<QDateTime>& refreshedAt() const { return refreshedAt_; }
    const std::string& sendAsset() const { return sendAsset_; }
    const std::string& sendNet() const { return sendNet_; }
    const std::string& sendCoin() const { return sendCoin_; }
    bool preparing() const { return preparing_; }
    const std::optional<std::string>& swapFrom() const { return swapFrom_; }
    int receiveTab() const { return receiveTab_; }
    const QString& sendTo() const { return sendTo_; }
    const QString& sendAmount() const { return sendAmount_; }
    const QString& sendMemo() const { return sendMemo_; }

    // The screens write the send form, the chosen assets, the receive tab, the onboarding step and
    // the error text; everything else changes through the operations.
    void setErrorMessage(std::optional<QString> value) { publish(errorMessage_, std::move(value), &WalletModel::errorMessageChanged); }
    // Leaving the import steps wipes the recovery words kept for them.
    void setOnboard(Onboard value);
    void setSendAsset(std::string value) { publish(sendAsset_, std::move(value), &WalletModel::sendAssetChanged); }
    void setSendNet(std::string value) { publish(sendNet_, std::move(value), &WalletModel::sendNetChanged); }
    void setSendCoin(std::string value) { publish(sendCoin_, std::move(value), &WalletModel::sendCoinChanged); }
    void setSwapFrom(std::optional<std::string> value) { publish(swapFrom_, std::move(value), &WalletModel::swapFromChanged); }
    void setReceiveTab(int value) { publish(receiveTab_, value, &WalletModel::receiveTabChanged); }
    void setSendTo(QString value) { publish(sendTo_, std::move(value), &WalletModel::sendToChanged); }
    void setSendAmount(QString value) { publish(sendAmount_, std::move(value), &WalletModel::sendAmountChanged); }
    void setSendMemo(QString value) { publish(sendMemo_, std::move(value), &WalletModel::sendMemoChanged); }

signals:
    void statusChanged();
    void loadedChanged();
    void busyChanged();
    void errorMessageChanged();
    void toastChanged();
    void stackChanged();
    void forwardChanged();
    void contactsChanged();
    void onboardChanged();
    void backupWordsChanged();
    void revealedChanged();
    void passwordAskChanged();
    void keyAskChanged();
    void balancesChanged();
    void pricesChanged();
    void refreshingChanged();
    void refreshedAtChanged();
    void sendAssetChanged();
    void sendNetChanged();
    void sendCoinChanged();
    void preparingChanged();
    void swapFromChanged();
    void receiveTabChanged();
    void sendToChanged();
    void sendAmountChanged();
    void sendMemoChanged();

protected:
    // State that changes only through the model's own operations (protected so that tests can
    // set up a state through a subclass).
    // Also marks the Signer as having answered, and ends a refused status read.
    void setStatus(SignerStatus value);
    void setStatusRefused(bool value);
    void setLoaded(bool value) { publish(loaded_, value, &WalletModel::loadedChanged); }
    void setBusy(bool value) { publish(busy_, value, &WalletModel::busyChanged); }
    void setBackupWords(Words value) { publish(backupWords_, std::move(value), &WalletModel::backupWordsChanged); }
    void setRevealed(Words value) { publish(revealed_, std::move(value), &WalletModel::revealedChanged); }
    void setPasswordAsk(std::optional<QString> value) { publish(passwordAsk_, std::move(value), &WalletModel::passwordAskChanged); }
    void setKeyAsk(std::optional<KeyAsk> value) { publish(keyAsk_, std::move(value), &WalletModel::keyAskChanged); }
    void setBalances(Amounts value) { publish(balances_, std::move(value), &WalletModel::balancesChanged); }
    // Also replaces the table the chain code reads prices from (WalletRefresh.cpp).
    void setPrices(Amounts value);
    void setRefreshing(bool value) { publish(refreshing_, value, &WalletModel::refreshingChanged); }
    void setRefreshedAt(std::optional<QDateTime> value) { publish(refreshedAt_, std::move(value), &WalletModel::refreshedAtChanged); }
    void setPreparing(bool value) { publish(preparing_, value, &WalletModel::preparingChanged); }
    void setStack(Stack value) { publish(stack_, std::move(value), &WalletModel::stackChanged); }
    void setForward(bool value) { publish(forward_, value, &WalletModel::forwardChanged); }
    void setContacts(std::vector<Contact> value) { publish(contacts_, std::move(value), &WalletModel::contactsChanged); }
    void setToast(std::optional<QString> value) { publish(toast_, std::move(value), &WalletModel::toastChanged); }

    const WalletServices& services() const { return services_; }
    SignerClient& signer() const { return *services_.signer; }
    const Words& pendingWords() const { return pendingWords_; }

    // ==== Sending: the send form's checks, the review and the confirmed send (WalletSend.cpp).
public:
    Q_PROPERTY(std::optional<tarvel::Prepared> prepared READ prepared NOTIFY preparedChanged)
    Q_PROPERTY(std::optional<tarvel::NetTx> sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(std::optional<tarvel::SentTx> sentChain READ sentChain NOTIFY sentChainChanged)

    // The send form as read: the recipient and amount ready for the chain code, and the first
    // problem of the form in the user's words. Ready when both are there and nothing is wrong.
    struct SendCheck {
        // The recipient as it is sent (hex addresses in lower case), and as the person compares it
        // with where they took it from (trimmed, in the capitals they gave); none unless it fits.
        std::optional<std::string> to;
        std::optional<std::string> shownTo;
        std::optional<std::string> amount;
        std::optional<QString> problem;

        bool ready() const { return to && amount && !problem; }
        friend bool operator==(const SendCheck&, const SendCheck&) = default;
    };

    // One refresh follows a successful send after this long, so the new balance shows.
    static constexpr std::chrono::milliseconds refreshAfterSend{2000};

    // Read afresh from the form at every call.
    SendCheck sendProblem() const;
    // An amount of the own chain's USD₮ ("," already read as ".") checked as it leaves the own
    // chain: its form, room for the fee in the account and, out through the bridge to the network
    // `net` names (anything but "tarvel"), the vault there being open and its minimum. The send
    // form's checks and the swap page's withdrawals share it; `to` stays empty.
    SendCheck ownAmountCheck(const std::string& amount, const std::string& net) const;
    // The catalogue coin `sendAsset` names; the own chain's USD₮ when it names none.
    Asset selectedAsset() const;
    // The own chain's USD₮ leaving through the bridge to the network `sendNet` names.
    bool isBridgeOut() const;
    // The network the recipient lives on.
    ChainID sendChain() const;
    // The bridge's vault on the network `sendNet` names.
    std::optional<Bridge::Vault> sendVault() const;

    // Opens the review page for a ready form; a coin of another network is quoted first, and a
    // failed quote stays on the form with its sentence.
    void review();
    // Sends what the review page shows. Returns at once while a send runs, so two confirmations
    // never send twice. A failure stays on the review page with its sentence, except the user's
    // own "Cancelled."; a success opens the result page.
    void confirmSend();

    // Starts a swap page's move; false, with nothing changed, when the wallet has no addresses.
    // Also false when no move starts after all: a withdrawal the send form's checks refuse (its
    // sentence in `errorMessage`) or with no bridge route to its coin, a swap without a route.
    // The watch hears from the move only while `page` lives; the model's own part (its error,
    // the "Submitted" toast, the refresh 3 s later) happens also when the page has gone.
    bool startSwapMove(SwapMove move, QObject* page, SwapMoveWatch watch);

    const std::optional<Prepared>& prepared() const { return prepared_; }
    const std::optional<NetTx>& sent() const { return sent_; }
    const std::optional<SentTx>& sentChain() const { return sentChain_; }

signals:
    void preparedChanged();
    void sentChanged();
    void sentChainChanged();

protected:
    void setPrepared(std::optional<Prepared> value) { publish(prepared_, std::move(value), &WalletModel::preparedChanged); }
    void setSent(std::optional<NetTx> value) { publish(sent_, std::move(value), &WalletModel::sentChanged); }
    void setSentChain(std::optional<SentTx> value) { publish(sentChain_, std::move(value), &WalletModel::sentChainChanged); }

private:
    template <class Work, class Sent>
    void runSend(Work work, Sent sent);
    void sendSucceeded();

    std::optional<Prepared> prepared_;
    std::optional<NetTx> sent_;
    std::optional<SentTx> sentChain_;
    std::unique_ptr<Timers::Pending> refreshAfterSendTimer_;

    // ==== The swap page's moves (WalletSwap.cpp) =======================================================
public:
    // One refresh follows a successful move after this long, so the new balances show.
    static constexpr std::chrono::milliseconds refreshAfterMove{3000};

    // The chain calls the moves make; the real ones unless a test hands in stand-ins.
    void setSwapChainCalls(SwapChainCalls calls) { swapCalls_ = std::move(calls); }

private:
    struct MoveRun;
    struct MoveLink;
    class MoveLinkOwner;

    bool startDeposit(const SwapMove& move, const WalletAddressBook& own, const std::shared_ptr<MoveRun>& run);
    bool startWithdrawal(const SwapMove& move, const WalletAddressBook& own, const std::shared_ptr<MoveRun>& run);
    bool startSwap(const SwapMove& move, const WalletAddressBook& own, const std::shared_ptr<MoveRun>& run);
    void runMove(const std::shared_ptr<MoveRun>& run, std::function<SwapMoveResult()> work);
    std::shared_ptr<MoveLink> moveLink();

    SwapChainCalls swapCalls_ = SwapChainCalls::standard();
    std::shared_ptr<MoveLinkOwner> moveLink_;
    std::unique_ptr<Timers::Pending> refreshAfterMoveTimer_;
    // ==== End of the swap page's moves =================================================================

private:
    struct ProofLink;
    class ProofReply;

    // The shared shape of the wallet operations, in its pieces: busy on, the Signer work on a
    // worker, then `applied` with its result and the common ending, then `ending`.
    template <class Work, class Applied>
    void operate(Work work, Applied applied, std::function<void()> ending = {});
    template <class Work, class Applied>
    void runSigner(Work work, Applied applied, std::function<void()> ending);
    void succeeded();
    void failed(const std::exception_ptr& error);
    void passkeyOperation(bool create, const char* toast);
    // Runs a passkey ceremony whose PIN question and touch note name `reason`: a new passkey when
    // `create`, else an assertion with `credential`. `done` hears the outcome once they have gone.
    void runPasskey(bool create, std::optional<std::string> credential, const QString& reason,
                    PasskeyCeremonies::Done done);
    void askPIN(std::uint64_t ceremony, const QString& reason, std::optional<std::string> problem,
                PasskeyPrompts::PINAnswer answer);
    void endKeyAsk(std::uint64_t ceremony);
    void startRefresh();
    // A status read found no Signer: the wallet shows locked and the Signer as never reached.
    void signerLost(const std::exception_ptr& error);
    // The revealed recovery words leave memory, and their page the stack when it is on top.
    void forgetRevealedPhrase();

    // The proof provider: runs on the GUI thread for a Signer call waiting on a worker.
    void prove(const std::string& reason, ProofReply reply);
    void askPassword(const std::string& reason, ProofReply reply);

    // Stores a new value and announces it, only when it differs.
    template <class T>
    void publish(T& field, T value, void (WalletModel::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        emit(this->*changed)();
    }

    WalletServices services_;

    SignerStatus status_{/*locked=*/true};
    bool signerAnswered_ = false;
    bool statusRefused_ = false;
    bool loaded_ = false;
    bool busy_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QString> toast_;
    Stack stack_;
    bool forward_ = true;
    std::vector<Contact> contacts_;
    Onboard onboard_ = Onboard::welcome;
    Words backupWords_;
    Words revealed_;
    std::optional<QString> passwordAsk_;
    std::optional<KeyAsk> keyAsk_;
    Amounts balances_;
    Amounts prices_;
    bool refreshing_ = false;
    std::optional<QDateTime> refreshedAt_;
    std::string sendAsset_{Asset::ownCoinID};
    std::string sendNet_ = "tarvel";
    std::string sendCoin_ = "USDC";
    bool preparing_ = false;
    std::optional<std::string> swapFrom_;
    int receiveTab_ = 0;
    QString sendTo_;
    QString sendAmount_;
    QString sendMemo_;

    std::unique_ptr<Timers::Pending> toastTimer_;
    std::unique_ptr<Timers::Pending> refreshTimer_;
    std::unique_ptr<Timers::Pending> statusTimer_;
    Words pendingWords_;
    std::unique_ptr<ProofReply> passwordWait_;
    PasskeyPrompts::PINAnswer pinAnswer_;
    std::uint64_t keyCeremonies_ = 0; // passkey ceremonies started
    std::uint64_t keyAskOwner_ = 0;   // the one whose question keyAsk shows
    std::shared_ptr<ProofLink> proofLink_;
};

// One coin as the model knows it: its balance and its dollar price, each none while unknown.
struct Holding {
    std::optional<Decimal> balance;
    std::optional<Decimal> price;
};
// The dollar value of `holdings`: the sum of balance × price. None when no balance is known at
// all, and none when a coin known to be held (a balance above zero) has no price, since the sum
// would leave it out. A coin whose balance is unknown is not known to be held.
std::optional<Decimal> portfolioValue(const std::vector<Holding>& holdings);

// A typed phrase cut into words at white space (line breaks included) and commas; empty pieces
// dropped, nothing else changed.
std::vector<QString> phraseWords(const QString& text);
// Typed text as UTF-8 in a wiped buffer; the conversion's own copy is wiped too.
SecureString secureText(const QString& text);
// Overwrites texts that held a secret, so their buffers are freed blank, and empties them.
void wipeText(QString& text);
void wipeText(std::vector<QString>& texts);

} // namespace tarvel

template <>
struct std::hash<tarvel::WalletModel::Page> {
    std::size_t operator()(const tarvel::WalletModel::Page& page) const noexcept;
};
