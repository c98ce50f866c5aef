// The check of a node-built Tron transaction: it never throws, whatever the node sent, and it
// accepts nothing whose id is not the hash of the raw data. The first byte picks the coin; the
// rest is the raw data, which the id is taken from so that the fuzzer gets past the hash.
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

namespace {

std::string tronAddress(std::uint8_t fill)
{
    return Base58Check::encode(concat({ByteString{0x41}, ByteString(20, fill)}));
}

std::optional<std::string> checked(std::string_view id, std::string_view raw, bool usdt)
{
    static const std::string owner = tronAddress(0x11);
    static const std::string recipient = tronAddress(0x22);
    try {
        return usdt ? TronTx::check(id, raw, owner, recipient, "usdt", "2500000")
                    : TronTx::check(id, raw, owner, recipient, "trx", "1500000");
    } catch (...) {
        fuzz::require(false, "TronTx::check never throws");
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool usdt = data[0] & 1;
    const ByteView raw(data + 1, size - 1);
    const std::string rawHex = Bytes::hex(raw);
    if (!checked(Bytes::hex(Bytes::sha256(raw)), rawHex, usdt))
        fuzz::require(checked(std::string(64, '0'), rawHex, usdt).has_value(), "a wrong id is refused");
    return 0;
}
