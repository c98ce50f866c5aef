#include "Signer/SignerService.hpp"

#include "Signer/WalletKeys.hpp"
#include "Platform/Folders/UserFolders.hpp"
#include "TarvelKit/Crypto/SecureHash.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "TarvelKit/Signing/PrivateFile.hpp"
#include "TarvelKit/Signing/SignerXPC.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Wallet/PasskeyWallet.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"

#include <openssl/rand.h>

#include <new>
#include <stdexcept>

namespace tarvel {
namespace {

constexpr const char* unlockFirst = "Unlock Tarvel first.";
constexpr const char* noWallet = "There is no wallet yet.";
constexpr const char* walletExists = "There is already a wallet. Remove it first.";
constexpr const char* needPassword = "Enter your password.";
constexpr const char* otherPasskey = "This passkey doesn't open this wallet.";
constexpr const char* unreadable = "The Signer couldn't read the request.";
constexpr const char* unknownRequest = "The Signer doesn't know this request.";
constexpr const char* failed = "The Signer couldn't do that.";
constexpr const char* unknownIntent = "Unknown signature kind.";
constexpr const char* badAutoLock = "Choose an auto-lock time between 0 and 1440 minutes.";
constexpr const char* notSaved = "The wallet couldn't be saved on this computer. Make sure its disk isn't full.";
constexpr const char* anotherSigner = "Another Signer is using this wallet file. Stop it, then try again.";
constexpr std::int64_t longestAutoLock = 1440;
constexpr std::size_t newPhraseEntropy = 16;

SignerReply refused(std::string sentence)
{
    return SignerReply(1, false, std::move(sentence));
}

SignerReply answered(SignerStatus status)
{
    return SignerReply(1, true, std::nullopt, std::move(status));
}

// What the person did keeps an unlocked wallet open; what the app does by itself doesn't: a
// status read, which it makes on a timer, and a read pass, which its refreshes sign on their own
// about every nine minutes while the panel is open. Were those use, an open panel would never let
// the wallet lock.
bool countsAsUse(const SignerRequest& request)
{
    if (request.kind == "status")
        return false;
    return !(request.kind == "sign" && request.intent && request.intent->kind == "tarvel-read");
}

SecureString joined(const std::vector<SecureString>& words)
{
    SecureString phrase;
    for (const auto& word : words) {
        if (!phrase.empty())
            phrase.push_back(' ');
        phrase.append(word.view());
    }
    return phrase;
}

std::vector<SecureString> split(const SecureString& phrase)
{
    std::vector<SecureString> words(1);
    for (char c : phrase.view()) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    return words;
}

SavedWallet walletOf(const SecureString& phrase, std::string kind, std::int64_t autoLockMinutes)
{
    const WalletAddresses addresses = WalletAddresses::fromWords(phrase);
    SavedWallet wallet;
    wallet.kind = std::move(kind);
    wallet.evm = addresses.evm;
    wallet.tron = addresses.tron;
    wallet.solana = addresses.solana;
    wallet.bitcoin = addresses.bitcoin;
    wallet.autoLockMinutes = autoLockMinutes;
    return wallet;
}

// The phrase of a passkey's PRF output, none when the text isn't 32 bytes of Base64.
std::optional<SecureString> passkeyPhrase(const SecureString& prfText)
{
    auto decoded = Base64::decode(prfText.view());
    if (!decoded)
        return std::nullopt;
    SecureBytes prf(decoded->begin(), decoded->end());
    secureWipe(decoded->data(), decoded->size());
    if (prf.size() != PasskeyWallet::prfOutputSize)
        return std::nullopt;
    return PasskeyWallet::mnemonic(prf);
}

template <class Duration>
std::uint64_t since1970(std::chrono::system_clock::time_point time)
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Duration>(time.time_since_epoch()).count());
}

// A request refused with the whole sentence the person sees.
class Refusal : public std::exception {
public:
    explicit Refusal(std::string sentence) : sentence_(std::move(sentence)) {}
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    std::string sentence_;
};

// A save that failed, whatever the reason: no wallet was kept.
struct SaveFailed : Refusal {
    SaveFailed() : Refusal(notSaved) {}
};

// The wallet file or the device key is there but couldn't be read just now (no permission, an
// I/O error, no descriptor left, a file far too large to be a wallet): nothing says the wallet
// is lost, so nothing is touched. The sentence names which of the two and why, never what they
// hold.
struct Unreadable : Refusal {
    Unreadable(const std::filesystem::filesystem_error& error, const std::filesystem::path& walletFile)
        : Refusal(std::string(error.path1() == walletFile ? "The wallet file" : "The device key") + " couldn't be read: "
                  + error.code().message() + ".")
    {
    }
};

// A removal that left the wallet where it was, and why.
struct Unremoved : Refusal {
    explicit Unremoved(const std::filesystem::filesystem_error& error)
        : Refusal("The wallet file couldn't be removed: " + error.code().message() + ".")
    {
    }
};

} // namespace

std::filesystem::path SignerSettings::defaultWalletFile()
{
    return SignerXPC::walletFile(UserFolders::data());
}

SignerService::SignerService(SignerSettings settings, const EnclaveKeyServices& keys, const PresenceServices& presence,
                             Clock clock)
    : settings_(std::move(settings))
    , vault_(settings_.walletFile, settings_.vaultSalt, keys, presence)
    , clock_(std::move(clock))
    , claim_(settings_.walletFile.parent_path(), settings_.walletFile.filename().string() + ".lock")
{
    // Claimed from the start: of two Signers the one started first keeps the wallet, whichever
    // is asked first.
    claimWallet();
}

SecureBytes SignerService::handle(const SecureBytes& bytes)
{
    SignerReply reply = refused(unreadable);
    try {
        reply = handle(SignerRequest::fromWireText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
    } catch (const std::exception&) {
        // A request that doesn't decode gets the refusal above; its text is never echoed.
    }
    SecureString text = reply.wireText();
    return SecureBytes(text.view().begin(), text.view().end());
}

SignerReply SignerService::handle(const SignerRequest& request)
{
    std::lock_guard guard(lock_);
    expireIfIdle();
    try {
        if (request.v != 1)
            return refused(unreadable);
        auto reply = dispatch(request);
        // Only what the Signer did counts as use: a refused request doesn't.
        if (reply.ok && countsAsUse(request))
            lastUse_ = clock_();
        return reply;
    } catch (const Refusal& problem) {
        return refused(problem.what());
    } catch (const PasswordBox::Problem& problem) {
        return refused(problem.what());
    } catch (const BIP39::Problem& problem) {
        return refused(problem.what());
    } catch (const VaultProblem& problem) {
        return refused(problem.what());
    } catch (const std::exception&) {
        // Library errors may quote what they were given; the app gets one plain sentence.
        return refused(failed);
    }
}

std::optional<std::chrono::system_clock::duration> SignerService::lockIfIdle()
{
    std::lock_guard guard(lock_);
    expireIfIdle();
    if (!phrase_ || autoLockMinutes_ <= 0)
        return std::nullopt;
    return lastUse_ + std::chrono::minutes(autoLockMinutes_) - clock_();
}

void SignerService::expireIfIdle() noexcept
{
    if (!phrase_)
        return;
    // The wallet's own time, kept since it was unlocked: this reads no file, so a wallet whose
    // file can no longer be opened still locks on time. A file that is gone, or that can't be
    // told to be there, locks it too.
    bool fileThere = false;
    try {
        fileThere = vault_.exists();
    } catch (const std::exception&) {
    }
    if (!fileThere || (autoLockMinutes_ > 0 && clock_() - lastUse_ >= std::chrono::minutes(autoLockMinutes_)))
        forget();
}

void SignerService::forget() noexcept
{
    phrase_.reset();
}

void SignerService::hold(SecureString phrase, std::int64_t autoLockMinutes)
{
    phrase_ = std::move(phrase);
    autoLockMinutes_ = autoLockMinutes;
}

FolderClaim::Outcome SignerService::claimWallet()
{
    const auto outcome = claim_.take();
    // Left by a Signer killed while it wrote; only the holder may remove them, as the folder's
    // other temporary files are its own writes under way.
    if (outcome == FolderClaim::Outcome::taken)
        claim_.removeLeftovers(
            [this](std::string_view entry) { return PrivateFile::isTemporaryOf(settings_.walletFile, entry); });
    // Whatever this Signer held of the wallet it no longer may.
    if (outcome == FolderClaim::Outcome::heldElsewhere)
        forget();
    return outcome;
}

void SignerService::claimForWriting()
{
    switch (claimWallet()) {
    case FolderClaim::Outcome::taken:
    case FolderClaim::Outcome::held:
        return;
    case FolderClaim::Outcome::heldElsewhere:
        throw Refusal(anotherSigner);
    case FolderClaim::Outcome::unavailable:
        break;
    }
    throw std::filesystem::filesystem_error("cannot claim the folder", settings_.walletFile.parent_path(),
                                            std::error_code(claim_.problem(), std::generic_category()));
}

SignerReply SignerService::dispatch(const SignerRequest& request)
{
    // A wallet has one Signer, however its path is spelled: a second one answers nothing of it.
    // Without a folder there is nothing to claim yet; a write claims it first.
    if (claimWallet() == FolderClaim::Outcome::heldElsewhere)
        return refused(anotherSigner);
    const std::string& kind = request.kind;
    if (kind == "status")
        return status();
    if (kind == "lock")
        return lock();
    if (kind == "autoLock")
        return setAutoLock(request);
    if (kind == "unlock")
        return unlock(request);
    if (kind == "createNew")
        return createNew(request);
    if (kind == "createFromPhrase")
        return createFromPhrase(request);
    if (kind == "passkey")
        return passkey(request);
    if (kind == "revealPhrase")
        return revealPhrase(request);
    if (kind == "erase")
        return erase(request);
    if (kind == "sign")
        return sign(request);
    if (kind == "signChain")
        return signChain(request);
    return refused(unknownRequest);
}

SignerStatus SignerService::currentStatus() const
{
    const auto wallet = savedWallet();
    if (!wallet)
        return SignerStatus(true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            settings_.autoLockMinutes);
    return SignerStatus(!phrase_, wallet->kind, wallet->evm, wallet->tron, wallet->solana, wallet->bitcoin,
                        wallet->autoLockMinutes, wallet->credential);
}

std::optional<SavedWallet> SignerService::savedWallet() const
{
    try {
        if (!vault_.exists())
            return std::nullopt;
        return vault_.open(nullptr);
    } catch (const std::filesystem::filesystem_error& error) {
        // Read errors only: the vault passes nothing else of the kind.
        throw Unreadable(error, settings_.walletFile);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Read whole, and still it doesn't open: a missing or other device key, damaged bytes.
        throw VaultProblem(VaultProblem::Case::broken);
    }
}

bool SignerService::hasWallet() const
{
    try {
        return savedWallet().has_value();
    } catch (const VaultProblem&) {
        return false;
    }
}

bool SignerService::unopenable() const
{
    try {
        savedWallet();
        return false;
    } catch (const VaultProblem&) {
        return true;
    }
}

void SignerService::setAsideUnopenable()
{
    if (!unopenable())
        return;
    claimForWriting();
    // Kept beside the new one rather than removed: with its device key back, it opens again.
    const auto& file = settings_.walletFile;
    for (int n = 1;; ++n) {
        const auto aside = file.parent_path() /
            (file.stem().string() + "-unopenable-" + std::to_string(n) + file.extension().string());
        if (!std::filesystem::exists(aside)) {
            std::filesystem::rename(file, aside);
            return;
        }
    }
}

bool SignerService::save(const SavedWallet& wallet, PrivateFile::Existing existing)
{
    try {
        PrivateFile::makeFolders(settings_.walletFile.parent_path());
        std::filesystem::permissions(settings_.walletFile.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        claimForWriting();
        if (existing == PrivateFile::Existing::keep)
            return vault_.saveNew(wallet, nullptr, false);
        vault_.save(wallet, nullptr, false);
        return true;
    } catch (const Refusal&) {
        throw;
    } catch (const std::exception&) {
        throw SaveFailed();
    }
}

SignerReply SignerService::status()
{
    return answered(currentStatus());
}

SignerReply SignerService::lock()
{
    // First, whatever else fails.
    forget();
    return answered(currentStatus());
}

SignerReply SignerService::setAutoLock(const SignerRequest& request)
{
    if (!request.minutes || *request.minutes < 0 || *request.minutes > longestAutoLock)
        return refused(badAutoLock);
    auto wallet = savedWallet();
    if (!wallet)
        return refused(noWallet);
    wallet->autoLockMinutes = *request.minutes;
    save(*wallet, PrivateFile::Existing::replace);
    autoLockMinutes_ = wallet->autoLockMinutes;
    return answered(currentStatus());
}

std::optional<SecureString> SignerService::phraseOfProof(const SavedWallet& wallet,
                                                         const SignerRequest& request) const
{
    if (wallet.kind == "password") {
        if (!request.password || !wallet.box)
            return std::nullopt;
        const SecureBytes secret = wallet.box->open(request.password->view());
        return SecureString({reinterpret_cast<const char*>(secret.data()), secret.size()});
    }
    if (!request.prf || !request.credential || request.credential != wallet.credential)
        return std::nullopt;
    auto phrase = passkeyPhrase(*request.prf);
    if (!phrase || WalletAddresses::fromWords(*phrase).evm != wallet.evm)
        return std::nullopt;
    return phrase;
}

std::optional<std::string> SignerService::checkProof(const SignerRequest& request) const
{
    const auto wallet = savedWallet();
    if (!wallet)
        return noWallet;
    if (!phraseOfProof(*wallet, request))
        return wallet->kind == "password" ? needPassword : otherPasskey;
    return std::nullopt;
}

SignerReply SignerService::unlock(const SignerRequest& request)
{
    const auto wallet = savedWallet();
    if (!wallet)
        return refused(noWallet);
    auto phrase = phraseOfProof(*wallet, request);
    if (!phrase)
        return refused(wallet->kind == "password" ? needPassword : otherPasskey);
    hold(std::move(*phrase), wallet->autoLockMinutes);
    return answered(currentStatus());
}

bool SignerService::create(SecureString phrase, const SecureString& password)
{
    SavedWallet wallet = walletOf(phrase, "password", settings_.autoLockMinutes);
    wallet.box = PasswordBox::seal(
        ByteView(reinterpret_cast<const std::uint8_t*>(phrase.view().data()), phrase.size()), password.view(),
        settings_.passwordRounds);
    return keep(wallet, std::move(phrase));
}

bool SignerService::keep(const SavedWallet& wallet, SecureString phrase)
{
    setAsideUnopenable();
    // The file was missing when the request came, but one may be there again by now (put back
    // while the box was sealed): it stays, whatever it is.
    if (!save(wallet, PrivateFile::Existing::keep))
        return false;
    hold(std::move(phrase), wallet.autoLockMinutes);
    return true;
}

SignerReply SignerService::createNew(const SignerRequest& request)
{
    if (hasWallet())
        return refused(walletExists);
    if (!request.password)
        return refused(needPassword);
    SecureBytes entropy(newPhraseEntropy);
    if (RAND_bytes(entropy.data(), static_cast<int>(entropy.size())) != 1)
        return refused(failed);
    auto words = BIP39::words(entropy);
    if (!create(joined(words), *request.password))
        return refused(walletExists);
    SignerReply reply = answered(currentStatus());
    reply.words = std::move(words);
    return reply;
}

SignerReply SignerService::createFromPhrase(const SignerRequest& request)
{
    if (hasWallet())
        return refused(walletExists);
    if (!request.password)
        return refused(needPassword);
    SecureString phrase = joined(request.words.value_or(std::vector<SecureString>{}));
    // Throws the phrase's own sentence for an unknown word, a wrong count or checksum.
    BIP39::entropy(phrase.view());
    if (!create(std::move(phrase), *request.password))
        return refused(walletExists);
    return answered(currentStatus());
}

SignerReply SignerService::passkey(const SignerRequest& request)
{
    if (!request.prf || !request.credential)
        return refused(otherPasskey);
    if (hasWallet())
        return savedWallet()->kind == "passkey" ? unlock(request) : refused(walletExists);
    auto phrase = passkeyPhrase(*request.prf);
    if (!phrase)
        return refused(otherPasskey);
    SavedWallet wallet = walletOf(*phrase, "passkey", settings_.autoLockMinutes);
    wallet.credential = request.credential;
    if (!keep(wallet, std::move(*phrase)))
        return refused(walletExists);
    return answered(currentStatus());
}

SignerReply SignerService::revealPhrase(const SignerRequest& request)
{
    const auto wallet = savedWallet();
    if (!wallet)
        return refused(noWallet);
    auto phrase = phraseOfProof(*wallet, request);
    if (!phrase)
        return refused(wallet->kind == "password" ? needPassword : otherPasskey);
    SignerReply reply(1, true);
    reply.words = split(*phrase);
    return reply;
}

SignerReply SignerService::erase(const SignerRequest& request)
{
    // A wallet that can't be opened can't check a proof either; it is set aside, not removed.
    // One that can't be read now is neither: the refusal names why. A file that stays where it
    // was (a folder that can't be written) is refused with why, and the wallet is as it was.
    try {
        if (unopenable()) {
            setAsideUnopenable();
        } else {
            if (auto refusal = checkProof(request))
                return refused(*refusal);
            claimForWriting();
            vault_.erase();
        }
    } catch (const std::filesystem::filesystem_error& error) {
        throw Unremoved(error);
    }
    forget();
    return answered(currentStatus());
}

SignerReply SignerService::sign(const SignerRequest& request)
{
    if (!phrase_)
        return refused(unlockFirst);
    const auto wallet = savedWallet();
    if (!wallet)
        return refused(noWallet);
    if (!request.message || !request.intent)
        return refused(unreadable);
    const SignIntent& intent = *request.intent;
    std::optional<std::string> refusal;
    if (intent.kind == "tarvel-transfer") {
        refusal = checkProof(request);
        if (!refusal)
            refusal = TarvelPolicy::checkTransfer(*request.message, wallet->evm, intent.to.value_or(""),
                                                  intent.amount.value_or(""), intent.memo);
    } else if (intent.kind == "tarvel-read") {
        refusal = TarvelPolicy::checkRead(*request.message, wallet->evm, since1970<std::chrono::milliseconds>(clock_()));
    } else {
        refusal = unknownIntent;
    }
    if (refusal)
        return refused(*refusal);
    SignerReply reply(1, true);
    reply.signature = WalletKeys(*phrase_).signText(*request.message);
    return reply;
}

SignerReply SignerService::signChain(const SignerRequest& request)
{
    if (!phrase_)
        return refused(unlockFirst);
    if (!request.chainTx)
        return refused(unreadable);
    if (auto refusal = checkProof(request))
        return refused(*refusal);
    const auto wallet = savedWallet();
    const ChainPolicy::Own own(wallet->evm, wallet->tron, wallet->solana, wallet->bitcoin);
    if (auto refusal = ChainPolicy::check(*request.chainTx, own, since1970<std::chrono::seconds>(clock_())))
        return refused(*refusal);
    SignerReply reply(1, true);
    WalletKeys(*phrase_).signChain(*request.chainTx, reply);
    return reply;
}

} // namespace tarvel
