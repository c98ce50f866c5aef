// A ChainSign record as the Signer receives it: any JSON either decodes or is refused with
// DecodingError, a decoded record codes back to itself, and the policy check and the summary
// never throw on it.
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Signing/ChainSign.hpp"
#include "TarvelKit/support/PolicyRecords.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = nlohmann::json::parse(fuzz::textOf(data, size), nullptr, false);
    if (json.is_discarded())
        return 0;
    std::optional<ChainSign> sign;
    try {
        sign = ChainSign::fromJSON(json);
    } catch (const DecodingError&) {
        return 0;
    }
    fuzz::require(ChainSign::fromJSON(sign->toJSON()) == sign, "record round trip");
    try {
        (void)ChainPolicy::check(*sign, fixtures::policy::own, fixtures::policy::now);
    } catch (...) {
        fuzz::require(false, "ChainPolicy::check never throws");
    }
    (void)ChainPolicy::summary(*sign);
    return 0;
}
