/*
 * Checks, for the Signer, the own chain's two plain-text statements: a transfer and a read pass.
 * Each parser first refuses ill-formed UTF-8. It then splits the text at line feeds and reads one
 * labelled value per line. It rebuilds the text with TarvelMessages and keeps the result only when
 * the rebuild equals the input byte for byte. The check functions then compare the parsed fields
 * with what the user confirmed, in a fixed order, and return the sentence of the first test that
 * fails. Every text comparison goes through canonical equivalence and fails on ill-formed UTF-8.
 */
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <regex>
#include <vector>

namespace tarvel {
namespace {

// Matched against the whole string: an integer part of 0 or of up to ten digits with no leading
// zero, then optionally a point and one to six decimals whose last digit is not 0; "12.5" passes,
// while "1.50" and "012" do not.
constexpr const char* amountPattern = R"(^(0|[1-9][0-9]{0,9})(\.[0-9]{0,5}[1-9])?$)";
// Counted in user-perceived characters by isValidMemo, not in bytes.
constexpr std::size_t memoLimit = 140;

// The label must end on a character boundary: "To: " followed by a combining mark is a line
// whose fourth character is a marked space, not a "To: " line.
std::optional<std::string> valueAfter(std::string_view line, std::string_view label)
{
    if (!line.starts_with(label) || Unicode::prefix(line, Unicode::characterCount(label)) != label)
        return std::nullopt;
    // Returns the bytes after the label, so "To: 0xab" gives "0xab"; a bare label gives an empty
    // string, not no value.
    return std::string(line.substr(label.size()));
}

bool isOwnChainID(const std::string& chain)
{
    // Compiled once on the first call and reused; the pattern's ^ and $ make the search cover the
    // whole id, so "tarvel-1" passes and "xtarvel-1" does not.
    static const std::regex pattern{std::string(TarvelPolicy::chainPattern)};
    return std::regex_search(chain, pattern);
}

// Ill-formed UTF-8 is never equal to anything: decoding would turn different bad bytes into the
// same replacement character.
bool sameText(std::string_view a, std::string_view b)
{
    return Unicode::isValidUTF8(a) && Unicode::isValidUTF8(b) && Unicode::canonicallyEqual(a, b);
}

// The confirmed value may be mixed case, such as a checksummed wallet address, and the value from
// the text must equal its lower-case form. Validity is tested first because lowercasing would put
// U+FFFD in place of bad bytes.
bool sameAsLowercased(std::string_view value, std::string_view confirmed)
{
    return Unicode::isValidUTF8(confirmed) && sameText(value, Unicode::lowercased(confirmed));
}

bool isLineBreak(char32_t scalar)
{
    // LF, VT, FF and CR (0x0A–0x0D), NEL, and the Unicode line and paragraph separators.
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

constexpr const char* notATransfer = "This isn't a Tarvel transfer.";
constexpr const char* notARead = "This isn't a read pass.";
constexpr const char* unknownNetwork = "Unknown network.";
constexpr const char* notFromWallet = "This transfer isn't from this wallet.";
constexpr const char* badRecipient = "The recipient isn't a Tarvel address.";
constexpr const char* otherRecipient = "The recipient doesn't match what you confirmed.";
constexpr const char* otherAmount = "The amount doesn't match what you confirmed.";
constexpr const char* unexpectedFee = "Unexpected fee.";
constexpr const char* otherNote = "The note doesn't match what you confirmed.";
constexpr const char* notThisWallet = "A read pass is only for this wallet.";
constexpr const char* tooLong = "A read pass can last at most 15 minutes.";

} // namespace

std::optional<TarvelTransfer> TarvelPolicy::parseTransfer(std::string_view text)
{
    if (!Unicode::isValidUTF8(text))
        return std::nullopt;
    const auto parts = ASCII::lines(text, ASCII::CRLF::lineFeedEndsLine);
    // Seven lines without a memo, eight with one.
    if (parts.size() != 7 && parts.size() != 8)
        return std::nullopt;
    if (parts[0] != "Tarvel Network transfer")
        return std::nullopt;
    auto chain = valueAfter(parts[1], "Chain: ");
    auto from = valueAfter(parts[2], "From: ");
    auto to = valueAfter(parts[3], "To: ");
    auto amountValue = valueAfter(parts[4], "Amount: ");
    auto feeValue = valueAfter(parts[5], "Fee: ");
    auto nonceValue = valueAfter(parts[6], "Nonce: ");
    if (!chain || !from || !to || !amountValue || !feeValue || !nonceValue)
        return std::nullopt;
    if (!amountValue->ends_with(" USDT"))
        return std::nullopt;
    // Drops the five bytes of " USDT", so "Amount: 12.5 USDT" yields "12.5".
    amountValue->resize(amountValue->size() - 5);
    // Leading zeros are read here and refused by the rebuild.
    auto nonce = ASCII::decimalUInt64(*nonceValue);
    if (!nonce)
        return std::nullopt;
    std::optional<std::string> memo;
    if (parts.size() == 8) {
        memo = valueAfter(parts[7], "Memo: ");
        if (!memo)
            return std::nullopt;
    }
    TarvelTransfer transfer{*chain, *from, *to, *amountValue, *feeValue, *nonce, memo};
    // The byte-exact rebuild refuses forms that the labels alone let through. An eighth line
    // "Memo: " parses to an empty memo but is rebuilt without a memo line. Other spacing or added
    // text differs too.
    if (transfer.text() != text)
        return std::nullopt;
    return transfer;
}

std::optional<TarvelPolicy::ReadPass> TarvelPolicy::parseRead(std::string_view text)
{
    if (!Unicode::isValidUTF8(text))
        return std::nullopt;
    const auto parts = ASCII::lines(text, ASCII::CRLF::lineFeedEndsLine);
    if (parts.size() != 4 || parts[0] != "Tarvel Network read")
        return std::nullopt;
    auto chain = valueAfter(parts[1], "Chain: ");
    auto address = valueAfter(parts[2], "Address: ");
    auto untilValue = valueAfter(parts[3], "Until: ");
    if (!chain || !address || !untilValue)
        return std::nullopt;
    auto until = ASCII::decimalUInt64(*untilValue);
    // Uses the same rebuild test as transfers: "Until: 0900" reads as 900 but is rebuilt as
    // "Until: 900" and refused.
    if (!until || TarvelMessages::read(*chain, *address, *until) != text)
        return std::nullopt;
    return ReadPass{*chain, *address, *until};
}

std::optional<std::string> TarvelPolicy::checkTransfer(std::string_view text, std::string_view wallet,
                                                       std::string_view to, std::string_view amount,
                                                       const std::optional<std::string>& memo)
{
    const auto transfer = parseTransfer(text);
    if (!transfer)
        return notATransfer;
    if (!isOwnChainID(transfer->chain))
        return unknownNetwork;
    // The sender must be the wallet's address in lower case.
    if (!sameAsLowercased(transfer->from, wallet))
        return notFromWallet;
    // The address test forgives surrounding blanks; the text signed must not carry any.
    if (!AddressCheck::isEVM(transfer->to) || Unicode::trimmed(transfer->to, Unicode::isWhiteSpace) != transfer->to)
        return badRecipient;
    // The recipient must already be all lower case: "0xAB…" fails here even when it is what the
    // user confirmed.
    if (!sameText(transfer->to, Unicode::lowercased(transfer->to)))
        return badRecipient;
    if (!sameAsLowercased(transfer->to, to))
        return otherRecipient;
    if (!isValidAmount(transfer->amount))
        return otherAmount;
    if (!sameText(transfer->amount, amount))
        return otherAmount;
    // `fee` is TarvelPolicy::fee, so the fee line must read "0.01 USDT", up to canonical
    // equivalence.
    if (!sameText(transfer->fee, fee))
        return unexpectedFee;
    // An absent memo and an empty one compare alike here; parseTransfer has already refused an
    // empty memo line.
    const std::string textMemo = transfer->memo.value_or("");
    if (!sameText(textMemo, memo.value_or("")))
        return otherNote;
    if (!isValidMemo(textMemo))
        return otherNote;
    return std::nullopt;
}

std::optional<std::string> TarvelPolicy::checkRead(std::string_view text, std::string_view wallet, std::uint64_t now)
{
    const auto pass = parseRead(text);
    if (!pass)
        return notARead;
    if (!isOwnChainID(pass->chain))
        return unknownNetwork;
    if (!sameAsLowercased(pass->address, wallet))
        return notThisWallet;
    // Written as a difference so that a `now` near the top of the range cannot overflow.
    if (pass->until <= now || pass->until - now > readPassLimit)
        return tooLong;
    // Reached only when until lies in (now, now + 900000]. With now = 1000, an until of 901000
    // passes, while 901001 or 1000 is refused.
    return std::nullopt;
}

bool TarvelPolicy::isValidMemo(std::string_view memo)
{
    // Counts characters, not bytes, so "e" followed by U+0301 counts as one.
    if (!Unicode::isValidUTF8(memo) || Unicode::characterCount(memo) > memoLimit)
        return false;
    // Each code point is tested on its own, so a format character inside a character cluster is
    // still refused.
    for (char32_t scalar : Unicode::scalars(memo)) {
        if (Unicode::isControlOrFormat(scalar) || isLineBreak(scalar))
            return false;
    }
    return true;
}

bool TarvelPolicy::isValidAmount(std::string_view text)
{
    static const std::regex pattern(amountPattern);
    // "0" is refused before the pattern, which would accept it; "0.5" passes.
    return text != "0" && std::regex_match(text.begin(), text.end(), pattern);
}

std::string TarvelPolicy::shortForm(std::string_view address)
{
    return Unicode::abbreviated(address, 13);
}

} // namespace tarvel
