#include "TarvelKit/Wallet/AddressCheck.hpp"
#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Base58.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvel {
namespace {

struct Case {
    std::string text;
    bool expected;
};

TEST(AddressCheck, EVM)
{
    const std::string lower = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
    const Case cases[] = {
        {lower, true},
        {" " + lower + "\n", true},
        {"\t\u00a0" + lower + "\u2028\r\n", true},
        {"0X9858EFFD232B4033E47D90003D41EC34ECAEDA94", true},
        // Checksum capitals are accepted, and so are wrong ones: this is a syntax test only.
        {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", true},
        {"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359", true},
        {"0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", true},
        {"0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb", true},
        {"0x52908400098527886E0F7030069857D2E4169EE7", true},
        {"0x8617E340B3D01FA5F11F306F4090FD50E238070D", true},
        {"0xde709f2102306220921060314715629080e2fb77", true},
        {"0x27b1fdb04752bbc536007a920d24acb045561c26", true},
        {"0x5AAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", true},
        {lower.substr(0, 41), false},
        {lower + "0", false},
        {"0x9858effd232b4033e47d90003d41ec34ecaeda9g", false},
        {"0x9858effd232b4033e47d90003d41ec34ecaeda 4", false},
        {"009858effd232b4033e47d90003d41ec34ecaeda94", false},
        {lower.substr(2), false},
        {"0x0x58effd232b4033e47d90003d41ec34ecaeda94", false},
        {"0x" + lower.substr(2, 20) + " " + lower.substr(23), false},
        {"", false},
        {" \n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressCheck::isEVM(c.text), c.expected) << "[" << c.text << "]";
}

// The four mixed-case vectors of EIP-55 and an address of the well-known test phrase; each comes
// back in the same capitals from its lower-case form.
TEST(AddressCheck, EVMChecksumCapitals)
{
    for (const std::string address : {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed",
                                      "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
                                      "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB",
                                      "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
                                      "0x9858EfFD232B4033E47d90003D41EC34EcaEda94"}) {
        const std::string lower = ASCII::lowercased(address);
        EXPECT_EQ(AddressCheck::evmChecksummed(lower), address);
        EXPECT_EQ(AddressCheck::evmChecksummed(" 0X" + lower.substr(2) + "\n"), address) << "trimmed, any prefix";
    }
    // EIP-55's all-caps vectors have no lower-case letters in their checksum form.
    EXPECT_EQ(AddressCheck::evmChecksummed("0x52908400098527886e0f7030069857d2e4169ee7"),
              "0x52908400098527886E0F7030069857D2E4169EE7");
    EXPECT_EQ(AddressCheck::evmChecksummed("0x9858effd232b4033e47d90003d41ec34ecaeda9"), std::nullopt);
}

TEST(AddressCheck, EVMCapitalsHoldNoTypo)
{
    const std::string right = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    const Case cases[] = {
        {right, true},
        {" " + right + "\r\n", true},
        {"0X" + right.substr(2), true},
        {"0x9858effd232b4033e47d90003d41ec34ecaeda94", true},
        {"0x9858EFFD232B4033E47D90003D41EC34ECAEDA94", true},
        // Mixed case carries the checksum: one capital changed, or a digit changed under the
        // capitals of the address it was copied from, is a typo.
        {"0x9858efFD232B4033E47d90003D41EC34EcaEda94", false},
        {"0x9858EfFD232B4033E47d90003D41EC34EcaEda95", false},
        {"0x9858EfFD232B4033E47d90003d41EC34ecaeDA95", true},
        {"0x5AAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", false},
        // Digits only: no letter, no case, no checksum.
        {"0x1234567890123456789012345678901234567890", true},
        {right.substr(0, 41), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressCheck::evmCapitalsMatch(c.text), c.expected) << "[" << c.text << "]";
}

TEST(AddressCheck, Tron)
{
    const std::string address = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
    std::string changedLast = address;
    changedLast.back() = changedLast.back() == 'H' ? 'J' : 'H';
    ByteString zeroPrefixed(21, 0x11);
    zeroPrefixed.front() = 0x00;
    ByteString short41(20, 0x11);
    short41.front() = 0x41;
    ByteString long41(22, 0x11);
    long41.front() = 0x41;
    const Case cases[] = {
        {address, true},
        {"  " + address + "\n", true},
        {changedLast, false},
        {Base58Check::encode(zeroPrefixed), false},
        {Base58Check::encode(short41), false},
        {Base58Check::encode(long41), false},
        {Base58::encode(*Base58Check::decode(address, 21)), false},
        {std::string(64'000, '1') + address, false}, // a long paste is refused before decoding
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressCheck::isTron(c.text), c.expected) << "[" << c.text << "]";
}

TEST(AddressCheck, Solana)
{
    const std::string address = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
    const std::string thirtyOneBytes = Base58::encode(ByteString(31, 0xff));
    ASSERT_EQ(thirtyOneBytes.size(), 43u);
    const Case cases[] = {
        {address, true},
        {"\n" + address + " ", true},
        // Any 32 bytes pass, on the curve or not.
        {Base58::encode(ByteString(32, 0x00)), true},
        {Base58::encode(ByteString(32, 0xff)), true},
        {thirtyOneBytes, false},
        {Base58::encode(ByteString(33, 0xff)), false},
        {"0" + address.substr(1), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressCheck::isSolana(c.text), c.expected) << "[" << c.text << "]";
}

TEST(AddressCheck, Bitcoin)
{
    const Case cases[] = {
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", true},
        {" bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu\n", true},
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", true},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t5", false},
        {"bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3", false},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0", false},
        {"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", false},
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", false},
        {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressCheck::isBitcoin(c.text), c.expected) << "[" << c.text << "]";
}

// The check that offers a send and the transaction that pays it read the same text the same way.
// U+212A KELVIN SIGN lower-cases to "k" under Unicode rules; in an address it is just a bad byte.
TEST(AddressCheck, BitcoinAgreesWithTheTransaction)
{
    const std::string kelvin = "\xE2\x84\xAA";
    const Case cases[] = {
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", true},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", true},
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7" + kelvin + "V8F3T4", false},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7" + kelvin + "v8f3t4", false},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressCheck::isBitcoin(c.text), c.expected) << c.text;
        EXPECT_EQ(BitcoinTx::isValidAddress(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace tarvel
