/*
 * Drives TarvelPolicy's checks for transfer texts and read passes with one fault at a time and
 * confirms which refusal message comes back. Transfer cases start from a TransferRequest whose
 * default text and confirmed values pass, apply a single change, then run checkTransfer on the
 * written text. Read cases build a pass with TarvelMessages::read and call checkRead with an
 * explicit clock. Other tests pin the parsers to exactly the layout the writers produce, and cover
 * the amount, chain, memo and short-address helpers on their own.
 */
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace tarvel {
namespace {

// The wallet as the Signer knows it (checksummed, mixed case) and as texts carry it.
constexpr const char* walletMixed = "0x52908400098527886E0F7030069857D2E4169EE7";
constexpr const char* walletLower = "0x52908400098527886e0f7030069857d2e4169ee7";
// Lower and mixed forms of the same recipient: the text must carry the lower one, while the
// confirmed value may be either.
constexpr const char* recipientLower = "0x8617e340b3d01fa5f11f306f4090fd50e238070d";
constexpr const char* recipientMixed = "0x8617E340B3D01FA5F11F306F4090FD50E238070D";
constexpr const char* otherAddress = "0xde709f2102306220921060314715629080e2fb77";

// "café" with a precomposed é, and with e + combining acute.
constexpr const char* cafeComposed = "caf\xC3\xA9";
constexpr const char* cafeDecomposed = "cafe\xCC\x81";

// These strings are compared as expected results, so they must match TarvelPolicy's messages byte
// for byte.
constexpr const char* notATransfer = "This isn't a Tarvel transfer.";
constexpr const char* unknownNetwork = "Unknown network.";
constexpr const char* notFromWallet = "This transfer isn't from this wallet.";
constexpr const char* badRecipient = "The recipient isn't a Tarvel address.";
constexpr const char* otherRecipient = "The recipient doesn't match what you confirmed.";
constexpr const char* otherAmount = "The amount doesn't match what you confirmed.";
constexpr const char* unexpectedFee = "Unexpected fee.";
constexpr const char* otherNote = "The note doesn't match what you confirmed.";

// One signing request: the transfer the text states and what the user confirmed.
struct TransferRequest {
    // The defaults describe a request that passes every rule, so each case's change alone decides
    // the answer.
    TarvelTransfer text{"tarvel-1", walletLower, recipientLower, "25.75", "0.01 USDT", 42, "rent"};
    std::string suffix; // appended to the written text
    // The fields below are what the user confirmed, held apart from the text so a case can make
    // the two disagree.
    std::string wallet = walletMixed;
    std::string to = recipientLower;
    std::string amount = "25.75";
    std::optional<std::string> memo = "rent";

    std::optional<std::string> check() const
    {
        // The text is written anew on each call, so edits a case makes to the text fields are
        // picked up.
        return TarvelPolicy::checkTransfer(text.text() + suffix, wallet, to, amount, memo);
    }
};

using Change = std::function<void(TransferRequest&)>;

struct TransferCase {
    const char* name;
    Change change;
    std::optional<std::string> expected;
};

void expectTransferCases(std::initializer_list<TransferCase> cases)
{
    for (const auto& c : cases) {
        // A fresh request per case keeps one case's change from carrying into the next.
        TransferRequest request;
        c.change(request);
        EXPECT_EQ(request.check(), c.expected) << c.name;
    }
}

// Rule order, as the rows show: parse, chain id, sender, recipient form, recipient match, amount,
// fee, note. Rows that set both text.to and r.to change the form without also creating a mismatch,
// so just one rule is broken.
TEST(TarvelPolicyTransfer, EachRefusalComesFromItsOwnFault)
{
    // Each row breaks exactly one rule, in the order the rules are tested.
    expectTransferCases({
        {"trailing line feed", [](auto& r) { r.suffix = "\n"; }, notATransfer},
        {"chain id in upper case", [](auto& r) { r.text.chain = "Tarvel-1"; }, unknownNetwork},
        {"sender is another address", [](auto& r) { r.text.from = otherAddress; }, notFromWallet},
        {"recipient is not an address",
         [](auto& r) { r.text.to = r.to = "0x8617e340b3d01fa5f11f306f4090fd50e238070"; }, badRecipient},
        {"recipient in mixed case", [](auto& r) { r.text.to = r.to = recipientMixed; }, badRecipient},
        {"recipient differs from the confirmed one", [](auto& r) { r.to = otherAddress; }, otherRecipient},
        {"amount of a form never written", [](auto& r) { r.text.amount = r.amount = "1.50"; }, otherAmount},
        {"amount differs as text only", [](auto& r) { r.text.amount = "5"; r.amount = "5.0"; }, otherAmount},
        {"fee other than the fixed one", [](auto& r) { r.text.fee = "0.02 USDT"; }, unexpectedFee},
        {"note differs from the confirmed one", [](auto& r) { r.memo = "Rent"; }, otherNote},
        {"note with a tab", [](auto& r) { r.text.memo = r.memo = "rent\tmay"; }, otherNote},
    });
}

// Each row breaks two rules and expects the earlier one's message; for example, a wrong fee with a
// dropped confirmed note yields "Unexpected fee." because the fee rule runs before the note rule.
TEST(TarvelPolicyTransfer, FirstFailingRuleGivesTheAnswer)
{
    expectTransferCases({
        {"bad chain and wrong sender",
         [](auto& r) { r.text.chain = "tarvel-"; r.text.from = otherAddress; }, unknownNetwork},
        {"wrong sender and bad recipient",
         [](auto& r) { r.text.from = otherAddress; r.text.to = "0x1"; }, notFromWallet},
        {"not an address and not the confirmed one", [](auto& r) { r.text.to = "0x1"; }, badRecipient},
        {"wrong recipient and wrong amount",
         [](auto& r) { r.to = otherAddress; r.amount = "1"; }, otherRecipient},
        {"wrong amount and wrong fee", [](auto& r) { r.amount = "1"; r.text.fee = "0 USDT"; }, otherAmount},
        {"wrong fee and wrong note", [](auto& r) { r.text.fee = "0.1 USDT"; r.memo.reset(); }, unexpectedFee},
    });
}

// Case is ignored for the confirmed wallet and recipient, a missing text memo equals a confirmed
// none or empty one, and composed and decomposed forms of a note compare equal. The amount rows
// use the extremes isValidAmount accepts.
TEST(TarvelPolicyTransfer, AcceptsWhatTheUserConfirmed)
{
    expectTransferCases({
        {"as confirmed", [](auto&) {}, std::nullopt},
        {"wallet given in lower case", [](auto& r) { r.wallet = walletLower; }, std::nullopt},
        {"confirmed recipient in mixed case", [](auto& r) { r.to = recipientMixed; }, std::nullopt},
        {"no memo, confirmed none", [](auto& r) { r.text.memo.reset(); r.memo.reset(); }, std::nullopt},
        {"no memo, confirmed empty", [](auto& r) { r.text.memo.reset(); r.memo = ""; }, std::nullopt},
        {"composed note, decomposed confirmation",
         [](auto& r) { r.text.memo = cafeComposed; r.memo = cafeDecomposed; }, std::nullopt},
        {"decomposed note, composed confirmation",
         [](auto& r) { r.text.memo = cafeDecomposed; r.memo = cafeComposed; }, std::nullopt},
        {"note of 140 characters", [](auto& r) { r.text.memo = r.memo = std::string(140, 'n'); }, std::nullopt},
        {"smallest amount", [](auto& r) { r.text.amount = r.amount = "0.000001"; }, std::nullopt},
        {"largest amount", [](auto& r) { r.text.amount = r.amount = "9999999999.999999"; }, std::nullopt},
        {"highest nonce", [](auto& r) { r.text.nonce = UINT64_MAX; }, std::nullopt},
    });
}

// Unlike the confirmed values, the text's sender and recipient must be exact lower-case strings.
// Notes compare case-sensitively, and a note present on one side only is refused in either
// direction.
TEST(TarvelPolicyTransfer, RefusesNearMisses)
{
    expectTransferCases({
        {"sender in mixed case", [](auto& r) { r.text.from = walletMixed; }, notFromWallet},
        {"sender with a trailing blank", [](auto& r) { r.text.from = std::string(walletLower) + " "; }, notFromWallet},
        {"recipient with upper-case prefix",
         [](auto& r) { r.text.to = r.to = std::string("0X") + (recipientLower + 2); }, badRecipient},
        {"note in another case", [](auto& r) { r.memo = "RENT"; }, otherNote},
        {"note added after confirming none", [](auto& r) { r.memo.reset(); }, otherNote},
        {"note dropped from the text", [](auto& r) { r.text.memo.reset(); }, otherNote},
        {"note of 141 characters", [](auto& r) { r.text.memo = r.memo = std::string(141, 'n'); }, otherNote},
        // Two different ill-formed bytes must not pass as the same replacement character.
        {"ill-formed confirmed note",
         [](auto& r) { r.text.memo = "\xEF\xBF\xBD"; r.memo = "\xFF"; }, otherNote},
        {"ill-formed wallet", [](auto& r) { r.text.from = "0x\xEF\xBF\xBD"; r.wallet = "0x\xFE"; }, notFromWallet},
        {"fee without its unit", [](auto& r) { r.text.fee = "0.01"; }, unexpectedFee},
    });
}

TEST(TarvelPolicyTransfer, RefusesAPaddedRecipientEvenWhenConfirmedSo)
{
    // The address test forgives blanks around an address; the signed text must not carry them,
    // even when the confirmed recipient carries the same padding.
    const char* pads[][2] = {
        {" ", ""}, {"", " "}, {"\t", ""}, {"", "\r"}, {"\xC2\xA0", ""}, {"", "\xE2\x80\xA8"}, {"\xE3\x80\x80", "\t"},
    };
    for (const auto& [before, after] : pads) {
        const std::string padded = std::string(before) + recipientLower + after;
        TransferRequest request;
        request.text.to = request.to = padded;
        // The brackets in the failure output make the padding visible.
        EXPECT_EQ(request.check(), badRecipient) << "[" << padded << "]";
    }
}

TEST(TarvelPolicyTransfer, LabelsMatchWholeCharacters)
{
    // U+0301 right after a label's space joins that space into one character, so the line no
    // longer starts with the label.
    const std::string acute = "\xCC\x81";
    // A mark at the start of a value makes the whole text unparsable, while the same mark after a
    // base letter stays inside the value and passes.
    expectTransferCases({
        {"note starting with a combining mark", [&](auto& r) { r.text.memo = r.memo = acute + "rent"; }, notATransfer},
        {"recipient starting with a combining mark",
         [&](auto& r) { r.text.to = r.to = acute + recipientLower; }, notATransfer},
        {"amount starting with a combining mark", [&](auto& r) { r.text.amount = acute + "25.75"; }, notATransfer},
        {"mark later in the note", [&](auto& r) { r.text.memo = r.memo = "e" + acute; }, std::nullopt},
    });
    // A minimal well-formed head with placeholder addresses, so only the mark decides whether
    // parsing succeeds.
    const std::string head = "Tarvel Network transfer\nChain: tarvel-1\nFrom: a\nTo: b\nAmount: 1 USDT\nFee: 0.01 USDT\n";
    for (const std::string& text : {"Tarvel Network transfer\nChain: " + acute + "t\nFrom: a\nTo: b\nAmount: 1 USDT\n"
                                    "Fee: 0.01 USDT\nNonce: 7",
                                    head + "Nonce: 7\nMemo: " + acute}) {
        EXPECT_FALSE(TarvelPolicy::parseTransfer(text)) << text;
    }
    const std::string readHead = "Tarvel Network read\nChain: tarvel-1\nAddress: ";
    // Without the mark the read pass parses, so the refusal below comes from the mark alone.
    EXPECT_TRUE(TarvelPolicy::parseRead(readHead + "a\nUntil: 5"));
    EXPECT_FALSE(TarvelPolicy::parseRead(readHead + acute + "a\nUntil: 5"));
}

// As the rows show, a valid amount is positive, has one to ten integer digits with no leading zero
// beyond a lone 0, up to six fraction digits with no trailing zero, and nothing but ASCII digits
// and one point; "1." and ".5" show neither side of the point may be empty.
TEST(TarvelPolicyTransfer, ChecksTheAmountForm)
{
    struct Case {
        const char* amount;
        bool valid;
    };
    const Case cases[] = {
        {"0.000001", true},
        {"9999999999.999999", true},
        {"10", true},
        {"0.5", true},
        {"0", false},
        {"1.50", false},
        {"01", false},
        {"12345678901", false},
        {"1.1234567", false},
        {"0.0", false},
        {"", false},
        {"1.", false},
        {".5", false},
        {"-1", false},
        {"+1", false},
        {"1e3", false},
        {"1,5", false},
        {" 1", false},
        {"1\n", false},
        {"\xEF\xBC\x91", false}, // full-width 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TarvelPolicy::isValidAmount(c.amount), c.valid) << c.amount;
        // Amounts containing a line feed are left out of the full check, since the line feed would
        // also change the text's line structure.
        if (!c.valid && std::string_view(c.amount).find('\n') == std::string_view::npos) {
            TransferRequest request;
            request.text.amount = request.amount = c.amount;
            // Invalid forms are refused at the amount rule even when text and confirmation agree
            // exactly.
            EXPECT_EQ(request.check(), otherAmount) << c.amount;
        }
    }
}

TEST(TarvelPolicyTransfer, ParseRebuildsTheVeryText)
{
    // The last row carries values the policy rules would refuse, and a note that itself contains "
    // Memo: ", which must stay part of the note rather than start a new field.
    const TarvelTransfer cases[] = {
        {"tarvel-1", walletLower, recipientLower, "25.75", "0.01 USDT", 42, "rent"},
        {"tarvel-1", walletLower, recipientLower, "1", "0.01 USDT", 0, std::nullopt},
        {"tarvel-1", walletLower, recipientLower, "1", "0.01 USDT", UINT64_MAX, cafeDecomposed},
        // The parser only reads; the rules are the check's.
        {"anything", "x", "y", "-3", "free", 7, " Memo: \xF0\x9F\x91\x8D"},
    };
    // Parsing text() must yield a TarvelTransfer equal field by field, so a change to the writer's
    // layout needs the parser changed with it.
    for (const auto& transfer : cases)
        EXPECT_EQ(TarvelPolicy::parseTransfer(transfer.text()), transfer) << transfer.text();
}

TEST(TarvelPolicyTransfer, ParseRefusesTextsNotWrittenSo)
{
    const std::string head = "Tarvel Network transfer\nChain: tarvel-1\nFrom: a\nTo: b\nAmount: 1 USDT\nFee: 0.01 USDT\n";
    // The head is accepted with the smallest and largest nonce forms, so each refusal below comes
    // from its own alteration.
    ASSERT_TRUE(TarvelPolicy::parseTransfer(head + "Nonce: 7"));
    ASSERT_TRUE(TarvelPolicy::parseTransfer(head + "Nonce: 18446744073709551615"));
    // Refused here: a nonce that is padded, signed, empty, beyond 64 bits or followed by anything;
    // an empty, lower-case-labelled, repeated or ill-formed Memo line; a wrong heading, field
    // order or unit; CRLF endings; a leading blank line; and an empty text.
    const std::string cases[] = {
        head + "Nonce: 7\n",
        head + "Nonce: 007",
        head + "Nonce: +7",
        head + "Nonce: -0",
        head + "Nonce: 18446744073709551616",
        head + "Nonce: 99999999999999999999",
        head + "Nonce: ",
        head + "Nonce: 7 ",
        head + "Nonce:7",
        head + "Nonce: 7\nMemo: ",
        head + "Nonce: 7\nmemo: x",
        head + "Nonce: 7\nMemo: x\nMemo: y",
        head,
        "Tarvel Network Transfer\nChain: tarvel-1\nFrom: a\nTo: b\nAmount: 1 USDT\nFee: 0.01 USDT\nNonce: 7",
        "Tarvel Network transfer\nFrom: a\nChain: tarvel-1\nTo: b\nAmount: 1 USDT\nFee: 0.01 USDT\nNonce: 7",
        "Tarvel Network transfer\nChain: tarvel-1\nFrom: a\nTo: b\nAmount: 1 USD\nFee: 0.01 USDT\nNonce: 7",
        "Tarvel Network transfer\nChain: tarvel-1\nFrom: a\nTo: b\nAmount: 1USDT\nFee: 0.01 USDT\nNonce: 7",
        "Tarvel Network transfer\r\nChain: tarvel-1\r\nFrom: a\r\nTo: b\r\nAmount: 1 USDT\r\nFee: 0.01 USDT\r\nNonce: 7",
        "\nTarvel Network transfer\nChain: tarvel-1\nFrom: a\nTo: b\nAmount: 1 USDT\nFee: 0.01 USDT\nNonce: 7",
        head + "Nonce: 7\nMemo: \xFF",
        "",
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(TarvelPolicy::parseTransfer(text)) << text;
        // Parsing is checkTransfer's first step, so every unparsable text yields the
        // not-a-transfer message whatever the other arguments are.
        EXPECT_EQ(TarvelPolicy::checkTransfer(text, walletLower, recipientLower, "1", std::nullopt), notATransfer)
            << text;
    }
}

constexpr const char* notARead = "This isn't a read pass.";
constexpr const char* notThisWallet = "A read pass is only for this wallet.";
constexpr const char* tooLong = "A read pass can last at most 15 minutes.";
// A millisecond clock value; the window limit of 900000 used below equals the 15 minutes the
// message names.
constexpr std::uint64_t now = 1765720800000;

struct ReadCase {
    const char* name;
    std::string text;
    std::string wallet;
    std::uint64_t now;
    std::optional<std::string> expected;
};

void expectReadCases(std::initializer_list<ReadCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(TarvelPolicy::checkRead(c.text, c.wallet, c.now), c.expected) << c.name;
}

// Builds a pass with the writer so the read tests share its exact layout; the defaults give a
// chain and address that pass.
std::string pass(std::uint64_t until, const std::string& chain = "tarvel-1", const std::string& address = walletLower)
{
    return TarvelMessages::read(chain, address, until);
}

// Read rules in order: parse, chain id, address, then time window. The wallet is given in mixed
// case while the pass holds the lower-case form, and that still matches.
TEST(TarvelPolicyRead, EachRefusalComesFromItsOwnFault)
{
    expectReadCases({
        {"trailing line feed", pass(now + 600000) + "\n", walletMixed, now, notARead},
        {"chain id without a name", pass(now + 600000, "tarvel-"), walletMixed, now, unknownNetwork},
        {"another wallet's address", pass(now + 600000, "tarvel-1", otherAddress), walletMixed, now, notThisWallet},
        {"ends when it starts", pass(now), walletMixed, now, tooLong},
        {"one millisecond too long", pass(now + 900001), walletMixed, now, tooLong},
    });
}

// A pass is accepted only when until is after now and at most 900000 ms later; an expired pass
// gets the same too-long message. With until at the top, now = top - 900001 leaves a gap of
// 900001, one over, while now = top - 5 leaves 5.
TEST(TarvelPolicyRead, TimeWindow)
{
    constexpr std::uint64_t top = UINT64_MAX;
    expectReadCases({
        {"longest pass", pass(now + 900000), walletMixed, now, std::nullopt},
        {"shortest pass", pass(now + 1), walletMixed, now, std::nullopt},
        {"already over", pass(now - 1), walletMixed, now, tooLong},
        {"from the epoch", pass(900000), walletMixed, 0, std::nullopt},
        {"far future", pass(top), walletMixed, now, tooLong},
        // Near the top of the range `now + limit` would wrap around.
        {"near the top, accepted", pass(top), walletMixed, top - 5, std::nullopt},
        {"near the top, too long", pass(top), walletMixed, top - 900001, tooLong},
        {"at the top", pass(top), walletMixed, top, tooLong},
    });
}

// The earliest failing rule wins, and the pass's own address is compared exactly, so a mixed-case
// address in the pass is refused even for the same wallet.
TEST(TarvelPolicyRead, FirstFailingRuleGivesTheAnswer)
{
    expectReadCases({
        {"bad chain, wrong wallet, expired", pass(1, "tarvel", otherAddress), walletMixed, now, unknownNetwork},
        {"wrong wallet, expired", pass(1, "tarvel-1", otherAddress), walletMixed, now, notThisWallet},
        {"address in mixed case", pass(now + 1, "tarvel-1", walletMixed), walletMixed, now, notThisWallet},
    });
}

TEST(TarvelPolicyRead, ParseRebuildsTheVeryText)
{
    // The parser only reads: pass(now) parses although checkRead would refuse its window.
    EXPECT_EQ(TarvelPolicy::parseRead(pass(now)), (TarvelPolicy::ReadPass{"tarvel-1", walletLower, now}));
    EXPECT_EQ(TarvelPolicy::parseRead(pass(UINT64_MAX)), (TarvelPolicy::ReadPass{"tarvel-1", walletLower, UINT64_MAX}));
    const std::string head = std::string("Tarvel Network read\nChain: tarvel-1\nAddress: ") + walletLower + "\n";
    // Unparsable: an expiry with a trailing line feed, leading zero, sign, 64-bit overflow or no
    // digits; any line after Until; no Until line; a transfer heading; and Chain and Address
    // swapped.
    const std::string cases[] = {
        head + "Until: 7\n",
        head + "Until: 07",
        head + "Until: +7",
        head + "Until: 18446744073709551616",
        head + "Until: ",
        head + "Until: 7\nMemo: x",
        head,
        std::string("Tarvel Network transfer\nChain: tarvel-1\nAddress: ") + walletLower + "\nUntil: 7",
        std::string("Tarvel Network read\nAddress: ") + walletLower + "\nChain: tarvel-1\nUntil: 7",
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(TarvelPolicy::parseRead(text)) << text;
        EXPECT_EQ(TarvelPolicy::checkRead(text, walletLower, 0), notARead) << text;
    }
}

// The chain id is "tarvel-" followed by 1 to 32 lower-case letters, digits or hyphens, matched
// against the whole id: "tarvel--" passes, while 33 trailing characters or a trailing space or
// carriage return fail.
TEST(TarvelPolicyChain, WholeIdMustMatch)
{
    EXPECT_EQ(TarvelPolicy::chainPattern, "^tarvel-[a-z0-9-]{1,32}$");
    struct Case {
        std::string chain;
        bool valid;
    };
    const Case cases[] = {
        {"tarvel-1", true},
        {"tarvel-testnet-2", true},
        {"tarvel--", true},
        {"tarvel-" + std::string(32, 'z'), true},
        {"tarvel-" + std::string(33, 'z'), false},
        {"tarvel-", false},
        {"tarvel", false},
        {"Tarvel-1", false},
        {"tarvel-A", false},
        {"tarvel_1", false},
        {"tarvel-1 ", false},
        {"tarvel-1\r", false},
        {"xtarvel-1", false},
        {"tarvel-\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        // Each chain goes through a read pass that is otherwise valid, so the answer is either
        // nothing or the unknown-network message.
        const auto answer = TarvelPolicy::checkRead(pass(now + 1, c.chain), walletLower, now);
        EXPECT_EQ(answer, c.valid ? std::nullopt : std::optional<std::string>(unknownNetwork)) << c.chain;
    }
}

// The 140 limit counts user-perceived characters: a letter with a combining mark or an emoji with
// a modifier counts once, whatever its bytes.
TEST(TarvelPolicyMemo, CountsCharactersAndRefusesInvisibleOnes)
{
    std::string decomposed140;
    std::string thumbs140;
    std::string family2;
    // Decomposed letters take three bytes each, so 140 of them are 420 bytes and still valid; a
    // byte limit would refuse them.
    for (int i = 0; i < 140; ++i) {
        decomposed140 += "e\xCC\x81";                    // one character, two scalars, three bytes
        thumbs140 += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // thumbs up with a skin tone: one character
    }
    family2 = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // joined by a zero-width joiner
    struct Case {
        const char* name;
        std::string memo;
        bool valid;
    };
    // Besides the length limit, control, line-break, zero-width, direction-override and
    // soft-hyphen characters are refused, as is ill-formed UTF-8, even inside an otherwise short
    // note.
    const Case cases[] = {
        {"empty", "", true},
        {"140 letters", std::string(140, 'a'), true},
        {"141 letters", std::string(141, 'a'), false},
        {"140 decomposed letters", decomposed140, true},
        {"141 decomposed letters", decomposed140 + "e\xCC\x81", false},
        {"140 emoji with modifiers", thumbs140, true},
        {"spaces and symbols", "rent \xE2\x82\xAE 5/6 \xE2\x80\x94 ok", true},
        {"tab", "a\tb", false},
        {"line feed", "a\nb", false},
        {"carriage return", "a\rb", false},
        {"form feed", "a\x0C" "b", false},
        {"next line", "a\xC2\x85" "b", false},
        {"line separator", "a\xE2\x80\xA8" "b", false},
        {"paragraph separator", "a\xE2\x80\xA9" "b", false},
        {"nul", std::string("a\0b", 3), false},
        {"delete", "a\x7F" "b", false},
        {"zero-width joiner sequence", family2, false},
        {"zero-width space", "a\xE2\x80\x8B" "b", false},
        {"right-to-left override", "a\xE2\x80\xAE" "b", false},
        {"soft hyphen", "a\xC2\xAD" "b", false},
        {"ill-formed UTF-8", "a\xFF" "b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TarvelPolicy::isValidMemo(c.memo), c.valid) << c.name;
}

TEST(TarvelPolicyShort, KeepsSixAndFourCharacters)
{
    struct Case {
        std::string address;
        std::string expected;
    };
    const std::string e = "e\xCC\x81"; // one character in two scalars
    std::string thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen += e;
    // Addresses of up to 12 characters come back whole; longer ones keep their first six and last
    // four characters around a one-character separator. A wallet of 42 characters thus becomes 6 +
    // 1 + 4 = 11, as the last check confirms.
    const Case cases[] = {
        {"", ""},
        {"0x1234567890", "0x1234567890"},
        {"0x12345678901", "0x1234\xE2\x80\xA6" "8901"},
        {walletLower, "0x5290\xE2\x80\xA6" "9ee7"},
        {e + e + e + e + e + e + e + e + e + e + e + e, e + e + e + e + e + e + e + e + e + e + e + e},
        {thirteen, e + e + e + e + e + e + "\xE2\x80\xA6" + e + e + e + e},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TarvelPolicy::shortForm(c.address), c.expected) << c.address;
    EXPECT_EQ(Unicode::characterCount(TarvelPolicy::shortForm(walletLower)), 11u);
}

} // namespace
} // namespace tarvel
