// The signed manifest of a bundle, read as the verifier reads it: any text either reads or is
// refused with DecodingError, and a manifest that reads writes the text the signature covers,
// which reads back to the same manifest.
#include "Platform/CodeSign/BundleManifest.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto manifest = BundleManifest::fromText(fuzz::textOf(data, size));
        const std::string text = manifest.text();
        fuzz::require(BundleManifest::fromText(text) == manifest, "manifest round trip");
        fuzz::require(BundleManifest::fromText(text).text() == text, "the signed text is stable");
    } catch (const DecodingError&) {
    }
    return 0;
}
