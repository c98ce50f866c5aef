/*
 * Checks that the four addresses derived from a seed match known values for the standard BIP39
 * phrase, pass each network's address check for other seeds, and come out the same whether built
 * from the phrase or from its seed.
 */
#include "TarvelKit/Wallet/AddressCheck.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Eleven "abandon" and a closing "about" form the well-known BIP39 test phrase, which has a valid
// checksum.
const char* const standardPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The BIP39 seed of the standard phrase with an empty passphrase.
ByteString standardSeed()
{
    return *Bytes::fromHex("5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc1"
                           "9a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4");
}

WalletAddresses standardAddresses()
{
    WalletAddresses expected;
    expected.evm = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
    expected.tron = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
    expected.solana = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
    expected.bitcoin = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
    return expected;
}

TEST(WalletAddresses, StandardPhraseGivesTheKnownAddresses)
{
    const WalletAddresses addresses = WalletAddresses::fromSeed(standardSeed());
    EXPECT_EQ(addresses.evm, standardAddresses().evm);
    EXPECT_EQ(addresses.tron, standardAddresses().tron);
    EXPECT_EQ(addresses.solana, standardAddresses().solana);
    EXPECT_EQ(addresses.bitcoin, standardAddresses().bitcoin);
}

TEST(WalletAddresses, DerivedAddressesPassTheirChecks)
{
    // Besides the standard 64-byte seed, this covers seeds of 16 and 64 bytes, the shortest and
    // longest BIP32 allows; their byte values are arbitrary, since any seed must yield addresses
    // of the right form.
    for (const ByteString& seed : {standardSeed(), ByteString(16, 0x01), ByteString(64, 0xfe)}) {
        const WalletAddresses addresses = WalletAddresses::fromSeed(seed);
        EXPECT_TRUE(AddressCheck::isEVM(addresses.evm)) << addresses.evm;
        EXPECT_TRUE(AddressCheck::isTron(addresses.tron)) << addresses.tron;
        EXPECT_TRUE(AddressCheck::isSolana(addresses.solana)) << addresses.solana;
        EXPECT_TRUE(AddressCheck::isBitcoin(addresses.bitcoin)) << addresses.bitcoin;
        // Tron's 0x41-prefixed Base58Check addresses are 34 characters, and bech32 addresses over
        // a 20-byte key hash are 42.
        EXPECT_EQ(addresses.tron.size(), 34u);
        EXPECT_EQ(addresses.bitcoin.size(), 42u);
    }
}

TEST(WalletAddresses, PhraseAndItsSeedGiveEqualValues)
{
    EXPECT_EQ(WalletAddresses::fromWords(SecureString(standardPhrase)), WalletAddresses::fromSeed(standardSeed()));
    EXPECT_EQ(WalletAddresses::fromWords(SecureString(standardPhrase)), standardAddresses());
}

} // namespace
} // namespace tarvel
