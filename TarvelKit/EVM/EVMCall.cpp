/*
 * Builds and reads ERC-20 transfer and approve call data as lower-case hex: the selector, then an
 * address word padded with 24 zero digits, then the amount's 32 bytes. decode reverses callData
 * and sorts its input into Native, Other, Transfer or Approve. Anything that is not exactly a
 * known selector plus two words, or whose address word has non-zero padding, becomes Other.
 */
#include "TarvelKit/EVM/EVMCall.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"


#include <algorithm>

namespace tarvel {
namespace {

constexpr std::string_view transferSelector = "a9059cbb";
constexpr std::string_view approveSelector = "095ea7b3";
// Selector and two 32-byte words, in hex digits.
constexpr std::size_t twoWordCallLength = 8 + 64 + 64;

std::string callData(std::string_view selector, std::string_view address, const UInt256& amount)
{
    std::string address40 = ASCII::lowercased(address);
    address40.erase(0, std::min<std::size_t>(2, address40.size()));
    return "0x" + std::string(selector) + std::string(24, '0') + address40 + Bytes::hex(amount.bytes);
}

} // namespace

std::string EVMCall::transferData(std::string_view recipient, const UInt256& amount)
{
    return callData(transferSelector, recipient, amount);
}

std::string EVMCall::approveData(std::string_view spender, const UInt256& amount)
{
    return callData(approveSelector, spender, amount);
}

EVMCall EVMCall::decode(std::string_view callData)
{
    std::string text = ASCII::lowercased(callData);
    if (text.starts_with("0x"))
        text.erase(0, 2);
    if (text.empty())
        return {Native{}};

    // substr stops at the end of the text, so input shorter than 8 digits still becomes Other,
    // carrying whatever digits it has.
    std::string selector = text.substr(0, 8);
    bool known = selector == transferSelector || selector == approveSelector;
    if (!known || text.size() != twoWordCallLength)
        return {Other{selector}};

    std::string_view word1 = std::string_view(text).substr(8, 64);
    std::string_view word2 = std::string_view(text).substr(72, 64);
    // The first 24 digits of the address word must be zero, because the address fills only the
    // last 40. Any other padding would give an address that is not the whole word, so the call is
    // reported as Other.
    if (word1.substr(0, 24).find_first_not_of('0') != std::string_view::npos)
        return {Other{selector}};
    auto amount = UInt256::fromHex(word2);
    if (!amount)
        return {Other{selector}};

    std::string address = "0x" + std::string(word1.substr(24));
    if (selector == transferSelector)
        return {Transfer{address, *amount}};
    return {Approve{address, *amount}};
}

} // namespace tarvel
