/*
 * Parses, prints and does checked arithmetic on 256-bit unsigned integers stored as 32 big-endian
 * bytes. fromDecimal builds its value with multiplied and adding, while fromHex normalizes its
 * digits and goes through fromBytes. The arithmetic returns none on overflow or underflow instead
 * of wrapping.
 */
#include "TarvelKit/Encoding/UInt256.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>

namespace tarvel {
namespace {

constexpr std::size_t maxDecimalDigits = 78; // the digit count of 2^256 - 1
constexpr std::size_t maxHexDigits = 64;
constexpr std::uint64_t factorLimit = std::uint64_t{1} << 48;

} // namespace

std::optional<UInt256> UInt256::fromDecimal(std::string_view text)
{
    // The length check cuts off long inputs early. A 78-digit value above 2^256 - 1 is still
    // caught by the overflow checks below.
    if (text.empty() || text.size() > maxDecimalDigits)
        return std::nullopt;
    if (!ASCII::allDigits(text))
        return std::nullopt;
    UInt256 value;
    for (char c : text) {
        // Value times ten plus the digit, so "123" builds 1, then 12, then 123.
        auto shifted = value.multiplied(10);
        if (!shifted)
            return std::nullopt;
        auto next = shifted->adding(UInt256(static_cast<std::uint64_t>(c - '0')));
        if (!next)
            return std::nullopt;
        value = *next;
    }
    return value;
}

std::optional<UInt256> UInt256::fromHex(std::string_view text)
{
    std::string digits = ASCII::lowercased(text);
    if (digits.starts_with("0x"))
        digits.erase(0, 2);
    // "", "0x" and "0X" all read as zero, since lowercasing comes first.
    if (digits.empty())
        digits = "0";
    if (digits.size() > maxHexDigits)
        return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), ASCII::isHexDigit))
        return std::nullopt;
    // An odd count is padded at the front: "abc" becomes "0abc", the bytes 0x0a 0xbc.
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), '0');
    auto bytes = Bytes::fromHex(digits);
    if (!bytes)
        return std::nullopt;
    return fromBytes(*bytes);
}

std::optional<UInt256> UInt256::fromBytes(ByteView bigEndian)
{
    if (bigEndian.size() > 32)
        return std::nullopt;
    UInt256 value;
    // Right-aligned: the given bytes fill the low end and the rest stay zero.
    std::copy(bigEndian.begin(), bigEndian.end(), value.bytes.end() - static_cast<std::ptrdiff_t>(bigEndian.size()));
    return value;
}

std::string UInt256::description() const
{
    auto work = bytes;
    std::string digits;
    auto allZero = [&] { return std::all_of(work.begin(), work.end(), [](std::uint8_t b) { return b == 0; }); };
    // Each pass divides the whole big-endian number by 10 in place, most significant byte first,
    // and the remainder is the next lowest digit. For 256 (bytes 0x01 0x00) the passes give 6, 5
    // and 2, reversed to "256".
    while (!allZero()) {
        unsigned remainder = 0;
        for (auto& byte : work) {
            unsigned current = remainder * 256 + byte;
            byte = static_cast<std::uint8_t>(current / 10);
            remainder = current % 10;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    if (digits.empty())
        return "0";
    std::reverse(digits.begin(), digits.end());
    return digits;
}

bool UInt256::isZero() const noexcept
{
    return *this == zero;
}

std::optional<UInt256> UInt256::adding(const UInt256& other) const noexcept
{
    UInt256 sum;
    unsigned carry = 0;
    // Byte 31 is the lowest, so carries run from the end toward the front.
    for (int i = 31; i >= 0; --i) {
        unsigned t = bytes[i] + other.bytes[i] + carry;
        sum.bytes[i] = static_cast<std::uint8_t>(t);
        carry = t >> 8;
    }
    if (carry != 0)
        return std::nullopt;
    return sum;
}

std::optional<UInt256> UInt256::subtracting(const UInt256& other) const noexcept
{
    if (*this < other)
        return std::nullopt;
    UInt256 difference;
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        int t = int{bytes[i]} - int{other.bytes[i]} - borrow;
        borrow = t < 0 ? 1 : 0;
        // A negative byte difference borrows 256 from the next higher byte.
        difference.bytes[i] = static_cast<std::uint8_t>(t + 256 * borrow);
    }
    return difference;
}

std::optional<UInt256> UInt256::multiplied(std::uint64_t factor) const noexcept
{
    // Below 2^48, a byte product plus carry stays under 2^64, so t cannot overflow.
    if (factor >= factorLimit)
        return std::nullopt;
    UInt256 product;
    std::uint64_t carry = 0;
    for (int i = 31; i >= 0; --i) {
        std::uint64_t t = factor * bytes[i] + carry;
        product.bytes[i] = static_cast<std::uint8_t>(t);
        carry = t >> 8;
    }
    if (carry != 0)
        return std::nullopt;
    return product;
}

ByteString UInt256::minimalBytes() const
{
    auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
    return ByteString(first, bytes.end());
}

std::string UInt256::hexQuantity() const
{
    auto digits = Bytes::hex(minimalBytes());
    auto firstNonZero = digits.find_first_not_of('0');
    // Leading zero nibbles are dropped: 0x0f gives "0xf", and zero, having no bytes, gives "0x0".
    digits = firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
    return "0x" + digits;
}

} // namespace tarvel
