// The own chain's signed texts: the parsers never fault, a parsed text is exactly the text its
// fields write, and the checks never throw.
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    // A fixed wallet for the checks below; inputs never have to name it.
    const std::string wallet = "0x52908400098527886e0f7030069857d2e4169ee7";
    // Canonical means text() gives back the input byte for byte, so any other spelling of the same
    // transfer must be refused by the parser.
    if (auto transfer = TarvelPolicy::parseTransfer(text)) {
        fuzz::require(transfer->text() == text, "a transfer text is canonical");
        fuzz::require(TarvelPolicy::parseTransfer(transfer->text()) == transfer, "transfer round trip");
    }
    if (auto pass = TarvelPolicy::parseRead(text)) {
        // The read text is rebuilt from its three parsed fields and must equal the input.
        fuzz::require(TarvelMessages::read(pass->chain, pass->address, pass->until) == text, "a read text is canonical");
    }
    // Arbitrary text is checked against fixed expected values: recipient, amount, memo and a time
    // value.
    try {
        (void)TarvelPolicy::checkTransfer(text, wallet, "0x1111111111111111111111111111111111111111", "25",
                                          std::string("invoice 7"));
        (void)TarvelPolicy::checkRead(text, wallet, 1767225600000);
    } catch (...) {
        // Any exception at all, not only a known type, fails the target here.
        fuzz::require(false, "the own-chain checks never throw");
    }
    (void)TarvelPolicy::isValidMemo(text);
    (void)TarvelPolicy::isValidAmount(text);
    return 0;
}
