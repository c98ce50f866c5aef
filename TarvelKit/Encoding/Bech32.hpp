#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tarvel {

// Bech32, and Bech32m for decoding (segwit version 1 and up). Data parts are arrays of 5-bit
// values held one per byte. Only ASCII counts: a letter outside it is a bad character, never
// folded to an ASCII one.
struct Bech32 {
    // Why a Bech32 operation failed; what() is a sentence about the address, the only Bech32 text
    // the wallet reads or writes.
    class Error : public std::exception {
    public:
        enum Case { mixedCase, badCharacter, badChecksum, badLength, badConvert };

        explicit Error(Case kind) noexcept : kind_(kind) {}
        Case kind() const noexcept { return kind_; }
        const char* what() const noexcept override;

    private:
        Case kind_;
    };

    // The two checksums differ only in the constant the checksum is taken against.
    enum class Variant { bech32, bech32m };

    struct Decoded {
        std::string hrp; // lower case
        ByteString data; // without the checksum
        Variant variant = Variant::bech32;
    };

    static std::uint32_t polymod(ByteView values);
    static ByteString hrpExpand(std::string_view hrp);
    static ByteString createChecksum(std::string_view hrp, ByteView data);
    // Regroups a bit stream of from-bit values into to-bit values; throws badConvert.
    static ByteString convertBits(ByteView values, int from, int to, bool pad);
    // Throws mixedCase, badLength, or badCharacter for a data value without a character (32 or more).
    static std::string encode(std::string_view hrp, ByteView data);
    // Throws mixedCase, badLength, badCharacter, badChecksum, tested in that order. A checksum of
    // either variant is accepted; which one is in the result.
    static Decoded decode(std::string_view text);
};

} // namespace tarvel
