#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"
#include "TarvelKit/Crypto/RIPEMD160.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace tarvel {
namespace {

std::string sha3_256Hex(ByteView bytes)
{
    ByteString digest(32);
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha3_256(), nullptr), 1);
    return Bytes::hex(digest);
}

ByteString countingBytes(std::size_t size)
{
    ByteString bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(Keccak, KnownAnswers)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
        {"The quick brown fox jumps over the lazy dog",
         "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
        // Empty RLP string and empty RLP list, whose hashes every Ethereum client hard-codes.
        {"\x80", "56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421"},
        {"\xc0", "1dcc4de8dec75d7aab85b567b6ccd41ad312451b948a7413f0a142fd40d49347"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes::hex(Keccak::hash256(asBytes(c.input))), c.digest) << c.input;
}

TEST(Keccak, IsNotSha3)
{
    EXPECT_NE(Bytes::hex(Keccak::hash256({})), sha3_256Hex({}));
}

// SHA3-256 is the same sponge with domain byte 0x06, so agreement with OpenSSL at every length
// around the 136-byte block boundary checks absorption, padding (including the single-byte
// 0x86 / 0x81 case at length 135) and squeezing of the multi-block path.
TEST(Keccak, SpongeMatchesSha3AcrossBlockBoundaries)
{
    for (std::size_t size : {0, 1, 55, 56, 64, 134, 135, 136, 137, 200, 271, 272, 273, 407, 408, 409, 1000}) {
        const ByteString input = countingBytes(size);
        EXPECT_EQ(Bytes::hex(Keccak::sponge256(input, 0x06)), sha3_256Hex(input)) << size;
    }
}

TEST(Keccak, MultiBlockInputPinned)
{
    // 300 bytes: two full blocks and a partial third. The value was taken once the sponge agreed
    // with SHA3-256 above; it guards the 0x01 domain byte on the multi-block path.
    EXPECT_EQ(Bytes::hex(Keccak::hash256(countingBytes(300))),
              "fa75f2293be9f9a14dcdeeff53f7b91ff6a2b1331b13886e69077ab1cf8252a9");
}

TEST(RIPEMD160, KnownAnswers)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        {std::string(1'000'000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes::hex(RIPEMD160::hash(asBytes(c.input))), c.digest) << c.input.substr(0, 64);
}

TEST(BytesHash, Hash160OfCompressedPublicKey)
{
    // The compressed public key of private key 1 and its well-known key hash.
    const auto key = Bytes::fromHex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    ASSERT_TRUE(key);
    EXPECT_EQ(Bytes::hex(Bytes::hash160(*key)), "751e76e8199196d454941c45d1b3a323f1433bd6");
}

} // namespace
} // namespace tarvel
