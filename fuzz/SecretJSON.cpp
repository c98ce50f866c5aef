// The secret-member JSON reader: it takes any text without faults, refuses with DecodingError
// only, and what it reads writes back to a text that reads the same.
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Encoding/SecretJSON.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    try {
        auto object = SecretJSON::read(text, {{"password", SecretJSON::Shape::text}, {"words", SecretJSON::Shape::list}});
        const auto password = object.takeText("password");
        const auto words = object.takeList("words");
        auto plain = object.plain;
        plain.erase("password");
        plain.erase("words");
        const auto written = SecretJSON::write(plain, {{"password", password}, {"words", words}});
        auto again = SecretJSON::read(written.view(),
                                      {{"password", SecretJSON::Shape::text}, {"words", SecretJSON::Shape::list}});
        fuzz::require(again.takeText("password") == password, "password round trip");
        fuzz::require(again.takeList("words") == words, "words round trip");
        again.plain.erase("password");
        again.plain.erase("words");
        fuzz::require(again.plain == plain, "plain members round trip");
    } catch (const DecodingError&) {
    }
    return 0;
}
