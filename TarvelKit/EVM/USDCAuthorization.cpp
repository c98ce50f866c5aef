/*
 * Computes EIP-712 digests of USDC's EIP-3009 TransferWithAuthorization messages. The two type
 * hashes are computed once and kept in function-local statics. domainSeparator hashes the domain
 * type hash, the hashed name and version, the chain id word and the contract address word. digest
 * checks the addresses and nonce first, then hashes the message words into a struct hash. It
 * finally hashes 0x19 0x01, the separator and that struct hash.
 */
#include "TarvelKit/EVM/USDCAuthorization.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"

#include <optional>

namespace tarvel::USDCAuthorization {
namespace {

const ByteString& domainTypeHash()
{
    // The type strings must match the contract's exactly, since their hashes enter every digest.
    static const ByteString hash = Keccak::hash256(
        asBytes("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)"));
    return hash;
}

const ByteString& messageTypeHash()
{
    static const ByteString hash = Keccak::hash256(
        asBytes("TransferWithAuthorization(address from,address to,uint256 value,uint256 validAfter,"
                "uint256 validBefore,bytes32 nonce)"));
    return hash;
}

constexpr std::size_t addressBytes = 20;
constexpr std::size_t nonceBytes = 32;

// The 20 bytes of "0x"/"0X" and 40 hex digits; nothing for any other text.
std::optional<ByteString> addressBytesOf(std::string_view address)
{
    // The length keeps out a second "0x", which the hex reader would skip.
    if (address.size() != 2 + 2 * addressBytes || (!address.starts_with("0x") && !address.starts_with("0X")))
        return std::nullopt;
    auto bytes = Bytes::fromHex(address.substr(2));
    if (!bytes || bytes->size() != addressBytes)
        return std::nullopt;
    return bytes;
}

void requireWellFormed(const Domain& domain, std::string_view from, std::string_view to, ByteView nonce)
{
    // Checking every address here means addressWord never falls back to the zero address inside a
    // digest.
    if (!addressBytesOf(domain.verifyingContract) || !addressBytesOf(from) || !addressBytesOf(to) ||
        nonce.size() != nonceBytes)
        throw Problem();
}

ByteString word(std::uint64_t value)
{
    // Each uint64 is widened to a 32-byte big-endian word. For example, chain id 8453 becomes 30
    // zero bytes followed by 0x21 0x05.
    auto bytes = UInt256(value).bytes;
    return {bytes.begin(), bytes.end()};
}

} // namespace

Domain Domain::make(std::string name, std::string version, std::uint64_t chainId, std::string verifyingContract)
{
    return {std::move(name), std::move(version), chainId, ASCII::lowercased(verifyingContract)};
}

nlohmann::json Domain::toJSON() const
{
    return {{"name", name}, {"version", version}, {"chainId", chainId}, {"verifyingContract", verifyingContract}};
}

Domain Domain::fromJSON(const nlohmann::json& json)
{
    using namespace JSONCoding;
    // Goes through make, so a contract address read from JSON is lower-cased, unlike the other
    // fields.
    return make(requiredString(json, "name"), requiredString(json, "version"), requiredUInt64(json, "chainId"),
                requiredString(json, "verifyingContract"));
}

const std::map<std::string, Domain, std::less<>>& domains()
{
    // Built once on the first call. The transparent std::less<> lets lookups use a string_view key
    // without building a string.
    static const std::map<std::string, Domain, std::less<>> table = {
        {"eth", Domain::make("USD Coin", "2", 1, "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48")},
        {"base", Domain::make("USD Coin", "2", 8453, "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913")},
        {"arb", Domain::make("USD Coin", "2", 42161, "0xaf88d065e77c8cC2239327C5EDb3A432268e5831")},
    };
    return table;
}

ByteString addressWord(std::string_view address)
{
    return concat({ByteString(12, 0), addressBytesOf(address).value_or(ByteString(addressBytes, 0))});
}

ByteString domainSeparator(const Domain& domain)
{
    // Strings enter as their Keccak-256 hashes rather than their bytes, as EIP-712 encodes dynamic
    // types.
    return Keccak::hash256(concat({domainTypeHash(), Keccak::hash256(asBytes(domain.name)),
                                   Keccak::hash256(asBytes(domain.version)), word(domain.chainId),
                                   addressWord(domain.verifyingContract)}));
}

ByteString digest(const Domain& domain, std::string_view from, std::string_view to, const UInt256& value,
                  std::uint64_t validAfter, std::uint64_t validBefore, ByteView nonce)
{
    requireWellFormed(domain, from, to, nonce);
    // value.bytes goes in as its 32-byte word and the nonce as its raw 32 bytes, whose length
    // requireWellFormed has already checked.
    ByteString structHash = Keccak::hash256(concat({messageTypeHash(), addressWord(from), addressWord(to),
                                                    value.bytes, word(validAfter), word(validBefore), nonce}));
    const std::uint8_t prefix[] = {0x19, 0x01};
    // 0x19 0x01 is the EIP-712 prefix that marks a structured-data digest bound to a domain.
    return Keccak::hash256(concat({prefix, domainSeparator(domain), structHash}));
}

} // namespace tarvel::USDCAuthorization
