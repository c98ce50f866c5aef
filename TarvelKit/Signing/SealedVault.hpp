#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Signing/EnclaveKeyServices.hpp"
#include "TarvelKit/Signing/PresenceServices.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string_view>

namespace tarvel {

// A failure of the sealed vault whose what() is the sentence the user sees.
class VaultProblem : public std::exception {
public:
    enum class Case { noFile, cancelled, broken };

    explicit VaultProblem(Case kind) noexcept : kind_(kind) {}

    Case kind() const noexcept { return kind_; }
    const char* what() const noexcept override;

    friend bool operator==(const VaultProblem& a, const VaultProblem& b) noexcept { return a.kind_ == b.kind_; }

private:
    Case kind_;
};

// The vault without its value type: one file holding a value's JSON bytes sealed under a key
// agreed between a device-held key and a throw-away software key. The file keeps the device
// key's handle, the throw-away public key and the AES-GCM box; the throw-away private key is
// dropped, so only the device that holds the first key can open it. On the Signer's side.
// All state is in the file; the object only names it and the services it works through.
class SealedVaultCore {
public:
    // Keeps the path and the salt text's UTF-8 bytes. The services must outlive the vault.
    SealedVaultCore(std::filesystem::path url, std::string_view salt, const EnclaveKeyServices& keys,
                    const PresenceServices& presence);

    const std::filesystem::path& url() const noexcept { return url_; }
    const ByteString& salt() const noexcept { return salt_; }

    // A vault holds one small value sealed (a wallet's is about 1 KiB): a file far past that is no
    // vault, and opening one is refused before a byte of it is read, so a huge file at the path
    // costs neither the time nor the memory of reading it whole.
    static constexpr std::size_t largestFile = std::size_t{1} << 20;

    // Whether a file is at the path. Throws std::filesystem::filesystem_error when that can't be
    // told (a folder on the way that can't be searched, an I/O error).
    bool exists() const;
    // Removes the file; a missing one is fine. A file that stays (a folder that can't be written,
    // an I/O error) throws std::filesystem::filesystem_error naming why.
    void erase() const;
    // HKDF-SHA256 of the shared secret with the vault's salt, empty info: a 32-byte AES key.
    // Throws HKDF::Failure when the library fails.
    SecureBytes sharedKey(ByteView sharedSecret) const;

protected:
    // Asked for protection, the device key demands the owner's presence for every use when the
    // platform can make such a key; otherwise it falls back to an unprotected key, and the file
    // says so. Throws VaultProblem broken when no key can be made; file-system, key and
    // encryption errors pass through.
    // With `replace` false a file already at the path stays, nothing is written and the answer
    // is false.
    bool saveBytes(ByteView json, const AuthenticationContext* context, bool protect, bool replace) const;
    // Waits for the owner's presence, then opens under that authenticated context. Throws
    // cancelled for a cancelled or unsuccessful prompt; other authentication errors pass through.
    SecureBytes unlockBytes(std::string_view reason) const;
    // Throws noFile when there is no file or it holds no vault record, broken for a box that can't
    // be read, agreed or opened; the platform's key errors pass through. A file that is there but
    // can't be read, or is larger than largestFile, throws std::filesystem::filesystem_error: it is
    // not taken for a missing one.
    SecureBytes openBytes(const AuthenticationContext* context) const;

private:
    std::filesystem::path url_;
    ByteString salt_;
    const EnclaveKeyServices* keys_;
    const PresenceServices* presence_;
};

namespace SealedVaultCoding {

using nlohmann::json;

// Records with their own coding use it; anything else nlohmann can code goes through it.
template <class Value>
json toJSON(const Value& value)
{
    if constexpr (requires { value.toJSON(); })
        return value.toJSON();
    else
        return json(value);
}

template <class Value>
Value fromJSON(const json& document)
{
    if constexpr (requires { Value::fromJSON(document); })
        return Value::fromJSON(document);
    else
        return document.get<Value>();
}

// The value's JSON text in a wiped buffer.
SecureBytes text(const json& document);
// Parse errors pass through (nlohmann::json::parse_error).
json parse(const SecureBytes& text);

} // namespace SealedVaultCoding

// One value that can be written as JSON, kept in a file only this device can open.
template <class Value>
class SealedVault : public SealedVaultCore {
public:
    using SealedVaultCore::SealedVaultCore;

    // Replaces any earlier file. The context serves only the creation of a protected key.
    void save(const Value& value, const AuthenticationContext* context, bool protect) const
    {
        saveBytes(SealedVaultCoding::text(SealedVaultCoding::toJSON(value)), context, protect, true);
    }
    // Saves only where no file is, however briefly one was missing before: a file that is at the
    // path when the new one would take its place stays, and the answer is false.
    bool saveNew(const Value& value, const AuthenticationContext* context, bool protect) const
    {
        return saveBytes(SealedVaultCoding::text(SealedVaultCoding::toJSON(value)), context, protect, false);
    }
    // Blocks until the owner answers the prompt; run it off any thread that must stay live.
    Value unlock(std::string_view reason) const { return decode(unlockBytes(reason)); }
    Value open(const AuthenticationContext* context) const { return decode(openBytes(context)); }

private:
    static Value decode(const SecureBytes& text)
    {
        return SealedVaultCoding::fromJSON<Value>(SealedVaultCoding::parse(text));
    }
};

} // namespace tarvel
