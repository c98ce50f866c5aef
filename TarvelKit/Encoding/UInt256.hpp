#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvel {

// An unsigned 256-bit integer for token amounts, gas and fees. It never wraps: a result that
// does not fit in 256 bits, or would go below zero, gives no value, and each caller turns that
// into its own refusal.
struct UInt256 {
    // Big-endian: bytes[0] is the most significant.
    std::array<std::uint8_t, 32> bytes{};

    constexpr UInt256() noexcept = default;
    explicit constexpr UInt256(std::uint64_t value) noexcept
    {
        for (int i = 0; i < 8; ++i)
            bytes[31 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    static const UInt256 zero;

    // ASCII digits only (no sign, space, point or separator), at most 78 of them.
    static std::optional<UInt256> fromDecimal(std::string_view text);
    // An optional "0x"/"0X", then at most 64 hex digits of either case; empty means zero.
    static std::optional<UInt256> fromHex(std::string_view text);
    // Zero bytes are added in front up to 32; more than 32 bytes give no value.
    static std::optional<UInt256> fromBytes(ByteView bigEndian);

    std::string description() const;
    bool isZero() const noexcept;

    std::optional<UInt256> adding(const UInt256& other) const noexcept;
    std::optional<UInt256> subtracting(const UInt256& other) const noexcept;
    // Factors of 2^48 or more are refused outright, so every step fits in 64 bits.
    std::optional<UInt256> multiplied(std::uint64_t factor) const noexcept;

    // Without leading zero bytes; zero gives the empty string.
    ByteString minimalBytes() const;
    // "0x" and lower-case hex digits without leading zeros: "0x0", "0xff", "0x100".
    std::string hexQuantity() const;

    // Lexicographic order on the big-endian bytes is numeric order.
    friend constexpr auto operator<=>(const UInt256&, const UInt256&) noexcept = default;
};

inline constexpr UInt256 UInt256::zero{};

inline std::ostream& operator<<(std::ostream& out, const UInt256& value)
{
    return out << value.description();
}

} // namespace tarvel
