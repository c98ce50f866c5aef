/*
 * Seals a value's JSON bytes into a private file and opens them again on the same device.
 * saveBytes gets a device key through deviceKey, agrees a secret between it and a fresh P-256 key,
 * turns that secret into an AES key with sharedKey, seals the bytes, and writes a VaultFile record
 * of base64 fields through PrivateFile::write. openBytes reads at most largestFile bytes, decodes
 * the record, rebuilds the device key from its stored handle under the given context, repeats the
 * agreement with the saved public key and opens the box. unlockBytes first waits for the owner's
 * presence, then hands its authenticated context to openBytes.
 */
#include "TarvelKit/Signing/SealedVault.hpp"

#include "TarvelKit/Crypto/AESGCM.hpp"
#include "TarvelKit/Crypto/HKDF.hpp"
#include "TarvelKit/Crypto/P256.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Signing/PrivateFile.hpp"

#include <optional>

namespace tarvel {
namespace {

using Case = VaultProblem::Case;
using nlohmann::json;

// The vault file's record.
struct VaultFile {
    ByteString enclaveKey;
    ByteString ephemeral;
    ByteString box;
    bool isProtected = false;

    // The key names here must match the ones fromText asks for; the three byte fields are stored
    // as base64 text.
    json toJSON() const
    {
        return {{"enclaveKey", Base64::encode(enclaveKey)},
                {"ephemeral", Base64::encode(ephemeral)},
                {"box", Base64::encode(box)},
                {"protected", isProtected}};
    }

    // No value for anything that isn't such a record.
    static std::optional<VaultFile> fromText(const std::string& text)
    {
        // With exceptions off, text that isn't JSON parses to a discarded value, which is_object
        // rejects, so it gives no value instead of throwing.
        const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!document.is_object())
            return std::nullopt;
        try {
            // A missing or mistyped field makes requiredString or requiredBool throw
            // DecodingError, caught below; bad base64 comes back as an empty optional and is
            // checked after all four fields are read.
            auto enclaveKey = Base64::decode(JSONCoding::requiredString(document, "enclaveKey"));
            auto ephemeral = Base64::decode(JSONCoding::requiredString(document, "ephemeral"));
            auto box = Base64::decode(JSONCoding::requiredString(document, "box"));
            const bool isProtected = JSONCoding::requiredBool(document, "protected");
            if (!enclaveKey || !ephemeral || !box)
                return std::nullopt;
            return VaultFile{std::move(*enclaveKey), std::move(*ephemeral), std::move(*box), isProtected};
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }
};

struct MadeKey {
    std::unique_ptr<EnclaveKeyServices::PrivateKey> key;
    bool isProtected = false;
};

// With protect set, it first tries a presence-demanding key under the context; any exception falls
// back to an afterFirstUnlock key made without one. For example, on a device that can't demand
// presence the first makeKey throws, the second succeeds, and isProtected is false. Only a failing
// fallback becomes broken.
MadeKey deviceKey(const EnclaveKeyServices& keys, const AuthenticationContext* context, bool protect)
{
    using Access = EnclaveKeyServices::Access;
    if (protect) {
        try {
            return {keys.makeKey(Access::ownerPresence, context), true};
        } catch (const std::exception&) {
            // Where the device can't demand presence the vault still saves, unprotected; the
            // file's flag tells the truth.
        }
    }
    try {
        return {keys.makeKey(Access::afterFirstUnlock, nullptr), false};
    } catch (const std::exception&) {
        throw VaultProblem(Case::broken);
    }
}

} // namespace

// broken, and any kind not listed, falls out of the switch to the shared recovery-phrase sentence.
const char* VaultProblem::what() const noexcept
{
    switch (kind_) {
    case Case::noFile:
        return "Nothing is saved on this computer yet.";
    case Case::cancelled:
        return "Unlock was cancelled.";
    case Case::broken:
        break;
    }
    return "The saved keys can't be opened on this computer. Sign in again with your recovery phrase.";
}

namespace SealedVaultCoding {

SecureBytes text(const json& document)
{
    // dump makes an ordinary string, so its bytes are copied into SecureBytes and the string is
    // wiped before it is freed.
    std::string dumped = document.dump();
    SecureBytes bytes(dumped.begin(), dumped.end());
    secureWipe(dumped.data(), dumped.size());
    return bytes;
}

json parse(const SecureBytes& text)
{
    return json::parse(text.begin(), text.end());
}

} // namespace SealedVaultCoding

SealedVaultCore::SealedVaultCore(std::filesystem::path url, std::string_view salt, const EnclaveKeyServices& keys,
                                 const PresenceServices& presence)
    : url_(std::move(url)), salt_(asBytes(salt).begin(), asBytes(salt).end()), keys_(&keys), presence_(&presence)
{
}

bool SealedVaultCore::exists() const
{
    // Throws for any failure but a missing file or folder.
    return std::filesystem::exists(url_);
}

void SealedVaultCore::erase() const
{
    std::filesystem::remove(url_);
}

SecureBytes SealedVaultCore::sharedKey(ByteView sharedSecret) const
{
    // save and open use the same salt_ and empty info, so a vault built with another salt text
    // derives another key and fails to open as broken.
    return HKDF::sha256(sharedSecret, salt_, {}, AESGCM::keySize);
}

bool SealedVaultCore::saveBytes(ByteView json, const AuthenticationContext* context, bool protect, bool replace) const
{
    // The key is made first, so a broken throw happens before anything is written.
    const MadeKey made = deviceKey(*keys_, context, protect);
    const P256PrivateKey ephemeral = P256PrivateKey::generate();
    // Only the throw-away key's public half goes into the file; its private half goes out of scope
    // with this function.
    const SecureBytes shared = made.key->sharedSecret(ephemeral.publicKey());
    ByteString box = AESGCM::seal(sharedKey(shared), json);

    // PrivateFile::write needs the folder to exist; an empty parent means the current folder,
    // which is left alone.
    if (!url_.parent_path().empty())
        std::filesystem::create_directories(url_.parent_path());
    const VaultFile file{made.key->dataRepresentation(), ephemeral.publicKey().raw(), std::move(box), made.isProtected};
    return PrivateFile::write(url_, asBytes(file.toJSON().dump()),
                              replace ? PrivateFile::Existing::replace : PrivateFile::Existing::keep);
}

SecureBytes SealedVaultCore::unlockBytes(std::string_view reason) const
{
    const std::unique_ptr<AuthenticationContext> context = presence_->makeContext();
    context->cancelTitle = "Cancel";
    PresenceReply reply;
    // The waiter is taken before the reply is moved into the service, which may answer at once or
    // later from another thread. A reply dropped unanswered wakes it with "not authenticated".
    const PresenceReply::Waiter waiter = reply.waiter();
    presence_->evaluateOwnerAuthentication(*context, reason, std::move(reply));
    const PresenceReply::Answer answer = waiter.wait();
    if (answer.error) {
        // Only cancellation codes become cancelled; any other PresenceError is rethrown as it
        // came.
        if (answer.error->isCancellation())
            throw VaultProblem(Case::cancelled);
        throw *answer.error;
    }
    if (!answer.authenticated)
        throw VaultProblem(Case::cancelled);
    // The same context is handed on, so a presence-protected key is used under the session just
    // authenticated.
    return openBytes(context.get());
}

SecureBytes SealedVaultCore::openBytes(const AuthenticationContext* context) const
{
    const auto text = PrivateFile::read(url_, largestFile);
    // A missing file and a file that doesn't decode both end as noFile; a file too large or
    // unreadable has already thrown from read.
    const auto file = text ? VaultFile::fromText(*text) : std::nullopt;
    if (!file)
        throw VaultProblem(Case::noFile);

    const auto key = keys_->rebuildKey(file->enclaveKey, context);
    const auto ephemeral = P256PublicKey::fromRaw(file->ephemeral);
    if (!ephemeral)
        throw P256Error("The saved public key is not a P-256 point.");

    // A box shorter than AESGCM's overhead can't hold even an empty message, so it is broken
    // before any key work.
    if (file->box.size() < AESGCM::overhead)
        throw VaultProblem(Case::broken);
    std::optional<SecureBytes> opened;
    // Exceptions from agreement, derivation or decryption, and an empty result from a box that
    // doesn't authenticate, all become broken.
    try {
        opened = AESGCM::open(sharedKey(key->sharedSecret(*ephemeral)), file->box);
    } catch (const std::exception&) {
        throw VaultProblem(Case::broken);
    }
    if (!opened)
        throw VaultProblem(Case::broken);
    return std::move(*opened);
}

} // namespace tarvel
