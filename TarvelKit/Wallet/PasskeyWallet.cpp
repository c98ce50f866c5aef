#include "TarvelKit/Wallet/PasskeyWallet.hpp"

#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Crypto/SecureHash.hpp"

#include <algorithm>

namespace tarvel {
namespace {

// Both texts are fixed for the life of the product: every passkey wallet's phrase depends on
// them, so a change would hand every user a different, empty wallet.
constexpr std::string_view prfLabel = "tarvel.app/key/prf/v1";
constexpr std::string_view prfOutputSuffix = "|bip39";
static_assert(prfLabel.size() == 21 && prfOutputSuffix.size() == 6);

constexpr std::size_t phraseEntropySize = 16;

const ByteString& lockLabel()
{
    static const ByteString label = [] {
        const auto bytes = asBytes("tarvel/lock/v1:");
        return ByteString(bytes.begin(), bytes.end());
    }();
    return label;
}

} // namespace

ByteString PasskeyWallet::prfSalt()
{
    return Bytes::sha256(asBytes(prfLabel));
}

SecureString PasskeyWallet::mnemonic(ByteView prf)
{
    // A short or empty output would leave the phrase resting mostly or wholly on the constants
    // above, which anyone can read from the app.
    if (prf.size() != prfOutputSize)
        throw Problem();

    SecureBytes data(prf.begin(), prf.end());
    const auto suffix = asBytes(prfOutputSuffix);
    data.insert(data.end(), suffix.begin(), suffix.end());
    const SecureBytes digest = SecureHash::sha256(data);

    SecureString phrase;
    for (const auto& word : BIP39::words(ByteView(digest).first(phraseEntropySize))) {
        if (!phrase.empty())
            phrase.push_back(' ');
        phrase.append(word.view());
    }
    return phrase;
}

bool PasskeyWallet::isLockBlob(std::optional<ByteView> userHandle)
{
    const auto& label = lockLabel();
    return userHandle && userHandle->size() > label.size()
        && std::equal(label.begin(), label.end(), userHandle->begin());
}

} // namespace tarvel
