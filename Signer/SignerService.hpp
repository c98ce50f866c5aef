#pragma once

#include "Platform/Folders/FolderClaim.hpp"
#include "Signer/SavedWallet.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Signing/PrivateFile.hpp"
#include "TarvelKit/Signing/SealedVault.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tarvel {

// How the Signer keeps its wallet. The defaults are the product's; tests lower the password
// rounds so that a box opens quickly.
struct SignerSettings {
    // The sealed file of the one wallet.
    std::filesystem::path walletFile;
    // The text the sealed file's key is derived with.
    std::string vaultSalt = "tarvel.signer.wallet";
    // PBKDF2 rounds of a new password box.
    std::int64_t passwordRounds = 600000;
    // The auto-lock time of a new wallet; 0 never locks on its own.
    std::int64_t autoLockMinutes = 15;

    // The wallet file under the user's data folder. Throws std::runtime_error when there is no
    // home folder.
    static std::filesystem::path defaultWalletFile();
};

// The Signer's answers to the app's requests, one request at a time. The recovery phrase of an
// unlocked wallet is held in memory, in a wiped buffer, until the wallet locks; keys are made
// for each signature and dropped with it. No sentence it answers with names a secret.
//
// A wallet file has one Signer at a time, however its path is spelled: the Signer claims the
// wallet's folder (a lock file in it, "<wallet file's name>.lock") from its start, or from the
// first request that finds the folder, until it ends, and a Signer that finds the claim held
// elsewhere refuses every request with a sentence saying so. The holder removes the temporary
// files that a write of its own cut short (a Signer killed mid-write) when it takes the claim.
class SignerService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The services must outlive the Signer.
    SignerService(SignerSettings settings, const EnclaveKeyServices& keys, const PresenceServices& presence,
                  Clock clock = std::chrono::system_clock::now);

    SignerReply handle(const SignerRequest& request);
    // The wire form: request bytes in, reply bytes out; a request that doesn't decode is refused.
    SecureBytes handle(const SecureBytes& request);

    // Locks an unlocked wallet once it has been left alone for its auto-lock time. Returns the time
    // the wallet that stays unlocked has left, none when no lock is due (nothing unlocked, or a
    // wallet that never locks on its own), so that the next look comes on time.
    std::optional<std::chrono::system_clock::duration> lockIfIdle();

private:
    void expireIfIdle() noexcept;
    // Drops the unlocked phrase.
    void forget() noexcept;
    void hold(SecureString phrase, std::int64_t autoLockMinutes);
    // Takes the claim on the wallet's folder while nobody else holds it, and clears what the
    // last holder left. Held elsewhere, this Signer forgets the phrase it held.
    FolderClaim::Outcome claimWallet();
    // Before anything is written in the wallet's folder: throws a refusal when another Signer
    // holds it, std::filesystem::filesystem_error when no claim can be had there.
    void claimForWriting();
    SignerReply dispatch(const SignerRequest& request);
    SignerReply status();
    SignerReply lock();
    SignerReply setAutoLock(const SignerRequest& request);
    SignerReply unlock(const SignerRequest& request);
    SignerReply createNew(const SignerRequest& request);
    SignerReply createFromPhrase(const SignerRequest& request);
    SignerReply passkey(const SignerRequest& request);
    SignerReply revealPhrase(const SignerRequest& request);
    SignerReply erase(const SignerRequest& request);
    SignerReply sign(const SignerRequest& request);
    SignerReply signChain(const SignerRequest& request);

    SignerStatus currentStatus() const;
    // The saved wallet, none when there is no file. A file that was read whole and can't be
    // opened on this computer (its device key gone or another, the file damaged) throws
    // VaultProblem broken. A wallet file or device key that is there but can't be read just now
    // throws a refusal naming which and why: such a wallet is not lost, and nothing may replace it.
    std::optional<SavedWallet> savedWallet() const;
    // A saved wallet that opens. A file that can't be opened is no wallet: a new one may take
    // its place. A file that can't be read throws, as savedWallet does.
    bool hasWallet() const;
    // The file was read whole and doesn't open here; throws for one that can't be read.
    bool unopenable() const;
    // Moves a file that can't be opened out of the way of a new wallet, under a name of its own.
    void setAsideUnopenable();
    // Seals the phrase under the password, saves the wallet and leaves it unlocked; false, and
    // nothing saved or unlocked, when a file is at the wallet's path by the time it is written.
    bool create(SecureString phrase, const SecureString& password);
    // Saves a new wallet in place of any that can't be opened, and leaves it unlocked; false as
    // create.
    bool keep(const SavedWallet& wallet, SecureString phrase);
    // With Existing::keep a file at the path stays and the answer is false. Throws SaveFailed:
    // whatever went wrong, no wallet was saved; or the refusal of another Signer's claim.
    bool save(const SavedWallet& wallet, PrivateFile::Existing existing);
    // The phrase the request's proof opens, or none when the proof is missing or doesn't fit.
    // Throws the password box's sentence for a wrong password.
    std::optional<SecureString> phraseOfProof(const SavedWallet& wallet, const SignerRequest& request) const;
    // The sentence that refuses a request without a fitting proof, none when it fits.
    std::optional<std::string> checkProof(const SignerRequest& request) const;

    SignerSettings settings_;
    SealedVault<SavedWallet> vault_;
    Clock clock_;
    std::mutex lock_;
    std::optional<SecureString> phrase_;
    // The unlocked wallet's auto-lock time.
    std::int64_t autoLockMinutes_ = 0;
    std::chrono::system_clock::time_point lastUse_;
    FolderClaim claim_;
};

} // namespace tarvel
