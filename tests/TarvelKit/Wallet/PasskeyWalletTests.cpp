/*
 * Pins how a passkey's PRF output becomes a wallet: a fixed salt, the 12-word phrase that given
 * PRF bytes must produce, sensitivity to every bit of the input, refusal of outputs that are not
 * prfOutputSize bytes, and recognition of lock blobs by the label at the start of a user handle.
 * Phrases are checked by parsing them back with BIP39::entropy, so each output must also be a
 * valid phrase.
 */
#include "TarvelKit/Wallet/PasskeyWallet.hpp"

#include "TarvelKit/Wallet/BIP39.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Fills prfOutputSize bytes with an arithmetic sequence wrapping mod 256: (0x00, 1) gives 00 01 02
// and so on, and a step of 0 repeats the first byte.
ByteString prfOf(std::uint8_t first, std::uint8_t step)
{
    ByteString prf(PasskeyWallet::prfOutputSize);
    for (std::size_t i = 0; i < prf.size(); ++i)
        prf[i] = static_cast<std::uint8_t>(first + step * i);
    return prf;
}

// Every passkey wallet in the world depends on these values: they must never change.
TEST(PasskeyWallet, SaltIsFixedForTheLifeOfTheProduct)
{
    const std::string pinned = "37042f74a75668a7a9195f4f5a1af027d1b306fbc03f3017ce69c79e87bd227b";
    EXPECT_EQ(Bytes::hex(PasskeyWallet::prfSalt()), pinned);
    // The second call shows that repeated calls return the same salt.
    EXPECT_EQ(Bytes::hex(PasskeyWallet::prfSalt()), pinned);
}

TEST(PasskeyWallet, PhraseOfAPrfOutputIsFixedForTheLifeOfTheProduct)
{
    struct Row {
        ByteString prf;
        const char* phrase;
    };
    const Row rows[] = {
        {prfOf(0x00, 0), "arctic change ankle beyond dove asset agent excite buyer spice coin perfect"},
        {prfOf(0x00, 1), "room cream word lazy palace east youth dilemma arrest fat mix boy"},
        {prfOf(0xff, 0), "entry torch sell tag satisfy hurdle lobster affair resemble clay lunar raven"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PasskeyWallet::mnemonic(row.prf).view(), row.phrase);
        // As with the salt, calling again must give the same phrase.
        EXPECT_EQ(PasskeyWallet::mnemonic(row.prf).view(), row.phrase);
    }
}

TEST(PasskeyWallet, EveryBitOfThePrfOutputCounts)
{
    const ByteString prf = prfOf(0x5a, 37);
    const SecureString phrase = PasskeyWallet::mnemonic(prf);
    // Sixteen bytes of entropy means the phrase has 12 words.
    EXPECT_EQ(BIP39::entropy(phrase.view()).size(), 16u);
    // Flips each input bit in turn (256 for 32 bytes); every flip must give a different phrase
    // that still parses with a valid checksum.
    for (std::size_t bit = 0; bit < prf.size() * 8; ++bit) {
        ByteString flipped = prf;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const SecureString other = PasskeyWallet::mnemonic(flipped);
        EXPECT_NE(other, phrase) << "bit " << bit;
        EXPECT_NO_THROW(BIP39::entropy(other.view())) << "bit " << bit;
    }
}

TEST(PasskeyWallet, RefusesPrfOutputsThatAreNot32Bytes)
{
    // Sizes around 32 plus zero and doubled lengths; each must throw a Problem with the same
    // sentence.
    for (std::size_t size : {0u, 1u, 16u, 31u, 33u, 64u}) {
        try {
            PasskeyWallet::mnemonic(ByteString(size, 0x42));
            ADD_FAILURE() << size << " bytes were accepted";
        } catch (const PasskeyWallet::Problem& problem) {
            EXPECT_STREQ(problem.what(), "The passkey didn't give a usable wallet key.");
        }
    }
}

TEST(PasskeyWallet, RecognisesLockBlobs)
{
    const auto bytes = [](std::string_view text) {
        const auto view = asBytes(text);
        return ByteString(view.begin(), view.end());
    };
    struct Row {
        const char* name;
        std::optional<ByteString> userHandle;
        bool isLock;
    };
    // A lock blob starts with the label "tarvel/lock/v1:" followed by at least one more byte. The
    // label alone, another version, the label not at the start, or a 32-byte wallet handle do not
    // count.
    const Row rows[] = {
        {"absent", std::nullopt, false},
        {"empty", ByteString{}, false},
        {"the label alone", bytes("tarvel/lock/v1:"), false},
        {"shorter than the label", bytes("tarvel/lock/v1"), false},
        {"other bytes first", bytes("tarvel/lock/v2:x"), false},
        {"the label in the middle", bytes("xtarvel/lock/v1:x"), false},
        {"a wallet handle", ByteString(32, 0x07), false},
        {"the label and one byte", bytes("tarvel/lock/v1:x"), true},
        {"the label and a blob", concat({asBytes("tarvel/lock/v1:"), ByteString(48, 0x00)}), true},
    };
    for (const auto& row : rows) {
        // isLockBlob takes an optional view, so an absent handle is passed as nullopt rather than
        // as an empty view.
        const std::optional<ByteView> handle =
            row.userHandle ? std::optional<ByteView>(*row.userHandle) : std::nullopt;
        EXPECT_EQ(PasskeyWallet::isLockBlob(handle), row.isLock) << row.name;
    }
}

} // namespace
} // namespace tarvel
