// Bech32/Bech32m and segwit addresses: decoding is total, and a decoded text encodes back to
// itself in lower case.
#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Bech32.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    try {
        const auto decoded = Bech32::decode(text);
        if (decoded.variant == Bech32::Variant::bech32) {
            fuzz::require(Bech32::encode(decoded.hrp, decoded.data) == ASCII::lowercased(text), "Bech32 round trip");
        }
    } catch (const Bech32::Error&) {
    }
    (void)BitcoinTx::decodeSegwit(text);
    (void)BitcoinTx::isValidAddress(text);
    return 0;
}
