/*
 * Encodes and checks mainnet version-0 key-hash SegWit addresses, going through Bech32 and its
 * 8-to-5-bit regrouping in both directions.
 */
#include "TarvelKit/Bitcoin/SegwitAddress.hpp"

#include "TarvelKit/Encoding/Bech32.hpp"

namespace tarvel::SegwitAddress {
namespace {

constexpr std::string_view mainnetHrp = "bc";
constexpr std::size_t programSize = 20;
// 20 bytes are 160 bits, which is 32 groups of 5 bits, plus the version group: 33.
constexpr std::size_t dataSize = 1 + 32; // the version, then the program in 5-bit groups

} // namespace

std::string encode(ByteView program)
{
    if (program.size() != programSize)
        throw Bech32::Error(Bech32::Error::badLength);
    ByteString data{0};
    // The padding flag is set, although 160 bits divide evenly into 5-bit groups.
    const ByteString groups = Bech32::convertBits(program, 8, 5, true);
    data.insert(data.end(), groups.begin(), groups.end());
    return Bech32::encode(mainnetHrp, data);
}

bool isValid(std::string_view text)
{
    try {
        const auto decoded = Bech32::decode(text);
        if (decoded.hrp != mainnetHrp || decoded.variant != Bech32::Variant::bech32 ||
            decoded.data.size() != dataSize || decoded.data[0] != 0)
            return false;
        // Regrouping without padding must give back exactly 20 bytes.
        return Bech32::convertBits(ByteView(decoded.data).subspan(1), 5, 8, false).size() == programSize;
    } catch (const Bech32::Error&) {
        return false;
    }
}

} // namespace tarvel::SegwitAddress
