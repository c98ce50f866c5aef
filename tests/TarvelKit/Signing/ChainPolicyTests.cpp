/*
 * Tests ChainPolicy: formatUnits and shortForm for display, check, which answers std::nullopt for
 * a record that may be signed or else the sentence that refuses it, summary, which describes a
 * record, and Own, which holds the wallet's addresses. Each check case takes a fresh valid record
 * from a builder in fixtures::policy, applies one Change to it and compares the answer with an
 * exact sentence. The lists therefore fix both the wording and which refusal wins when a change
 * breaks several rules. The kinds are EVM transactions, relayed USDC authorizations, Solana coin
 * and token transfers, Tron and Bitcoin.
 */
#include "TarvelKit/Signing/ChainPolicy.hpp"

#include "TarvelKit/EVM/EVMCall.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "TarvelKit/support/RecordFixtures.hpp"
#include "TarvelKit/support/PolicyRecords.hpp"
#include "TarvelKit/support/TronRawData.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace tarvel {
namespace {

// formatUnits puts the point decimals digits from the right, drops leading zeros and trailing
// zeros of the fraction, and pads short numbers: "12345" with 8 decimals becomes 0.00012345, and
// "100" with 2 becomes 1. Anything that is not plain digits up to 2^256 − 1 comes back unchanged,
// as do all digits when decimals lie outside 0 to 255.
TEST(ChainPolicy, FormatUnitsPlacesThePoint)
{
    const std::string maxUInt256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
    struct Case {
        std::string units;
        std::int64_t decimals;
        std::string expected;
    };
    const Case cases[] = {
        {"150", 2, "1.5"},
        {"100", 2, "1"},
        {"1", 6, "0.000001"},
        {"0", 18, "0"},
        {"000123", 2, "1.23"},
        {"5", 0, "5"},
        {"0", 0, "0"},
        {"12345", 8, "0.00012345"},
        {"12345", 5, "0.12345"},
        {"12345", 4, "1.2345"},
        {"1000000000000000000", 18, "1"},
        {"1234567890123456789", 18, "1.234567890123456789"},
        {maxUInt256, 18, "115792089237316195423570985008687907853269984665640564039457.584007913129639935"},
        {"1", 255, "0." + std::string(254, '0') + "1"},
        // Not a base-unit amount: shown as given.
        {"12a", 2, "12a"},
        {"", 2, ""},
        {"-5", 2, "-5"},
        {"1.5", 2, "1.5"},
        {" 15", 2, " 15"},
        {maxUInt256 + "0", 2, maxUInt256 + "0"},
        // Decimals no coin can have leave the digits as they are rather than pad without end.
        {"150", -1, "150"},
        {"150", 256, "150"},
        {"150", std::numeric_limits<std::int64_t>::max(), "150"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainPolicy::formatUnits(c.units, c.decimals), c.expected) << c.units << " / " << c.decimals;
}

// Up to 14 characters are kept whole; from 15 on, the first six and the last four stay around an
// ellipsis. Counting is by user-perceived character, so in the flag case the regional-indicator
// pair and "bcdef" make the first six, and "lmn" and the second pair the last four.
TEST(ChainPolicy, ShortFormKeepsSixAndFourCharacters)
{
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abcdefghijklmn", "abcdefghijklmn"},
        {"abcdefghijklmno", "abcdef\u2026lmno"},
        {"TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH", "TUEZSd\u2026WYdH"},
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", "bc1qcr\u20266fyu"},
        // Characters, not bytes: 14 accented letters stay whole; 15 are cut without parting a
        // letter from its mark.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
        {"\U0001F1E9\U0001F1EA" "bcdefghijklmn\U0001F1EB\U0001F1F7",
         "\U0001F1E9\U0001F1EA" "bcdef\u2026lmn\U0001F1EB\U0001F1F7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainPolicy::shortForm(c.address), c.expected) << c.address;
}

// The wallet and the parties of its payments, and one valid record of each kind, live in
// support/PolicyRecords.hpp: the policy fuzzer mutates the same records.
using namespace fixtures::policy;

// The refusal sentences are compared word for word, so rewording one in ChainPolicy means
// rewording it here.
const std::string badAmount = "Bad amount.";
const std::string unknownNetwork = "Unknown network.";
const std::string otherNetwork = "This transaction is for another network.";
const std::string badTransaction = "Bad transaction.";
const std::string highNetworkFee = "The network fee is unusually high.";
const std::string notTheTransaction = "This transaction isn't the transfer you confirmed.";
const std::string onlyExactApproval = "Only an exact approval for the swap router is allowed.";
const std::string onlyThroughRouter = "Swaps only go through the swap router.";
const std::string otherSwapAmount = "The swap sends a different amount.";
const std::string notASwap = "Not a swap.";
const std::string unsupportedNetwork = "Unsupported network.";
const std::string onlyUSDC = "Only USDC can be sent this way.";
const std::string badRecipient = "Bad recipient.";
const std::string lastsTooLong = "This authorization would last too long.";
const std::string badAuthorization = "Bad authorization.";
const std::string badSolanaTransfer = "This Solana transfer isn't valid.";
const std::string badTransfer = "Bad transfer.";
const std::string notTheTransfer = "This transfer isn't the one you confirmed.";
const std::string highFee = "The fee is unusually high.";
const std::string badMemo = "Bad memo.";
const std::string changeElsewhere = "Change must come back to this wallet.";
// Tron's own sentences, passed through unchanged.
const std::string tronNotConfirmed = "The transaction isn't the one you confirmed.";
const std::string tronIDMismatch = "The transaction doesn't match its id.";
const std::string tronUnsupportedToken = "Unsupported Tron token.";


using Change = std::function<void(ChainSign&)>;

// make builds a fresh valid record, change alters it, and expected is the refusal, or nullopt when
// the altered record must still pass.
struct Case {
    const char* name;
    ChainSign (*make)();
    Change change;
    std::optional<std::string> expected;
};

// Every case starts from its own record, so no change leaks into the next; own and now come from
// the fixtures.
void expectCases(std::initializer_list<Case> cases)
{
    for (const auto& c : cases) {
        ChainSign sign = c.make();
        c.change(sign);
        EXPECT_EQ(ChainPolicy::check(sign, own, now), c.expected) << c.name;
    }
}

// Sets the fee per gas so that the network fee comes to `wei` exactly.
Change feeOf(std::uint64_t wei)
{
    // Gas 1 makes the fee equal the price, and clearing maxFeePerGas leaves gasPrice as the only
    // price the record holds.
    return [wei](ChainSign& s) {
        s.evm->gas = 1;
        s.evm->maxFeePerGas.reset();
        s.evm->gasPrice = std::to_string(wei);
    };
}

// Decimal text of a 64-bit value, used to build amounts at the top of the range.
std::string uint64Text(std::uint64_t value)
{
    return std::to_string(value);
}

// This is the baseline: every valid record is accepted for the fixture wallet at the fixture time,
// so each refusal in later tests comes from its change.
TEST(ChainPolicyCheck, AcceptsEachKindAsBuilt)
{
    for (const auto& record : everyKind)
        EXPECT_EQ(ChainPolicy::check(record.make(), own, now), std::nullopt) << record.name;
}

// The amount must be plain digits with a value from 1 to 2^256 − 1: zero, empty text, letters,
// signs, blanks, a decimal point and 2^256 are all refused with badAmount for every kind, even
// where the payload would also disagree with the new amount.
TEST(ChainPolicyCheck, RefusesAnAmountThatIsNotOneWhateverTheKind)
{
    const std::string units[] = {"0", "", "12a", "-1", "1.5", "+2500000", " 2500000",
                                 "115792089237316195423570985008687907853269984665640564039457584007913129639936"};
    for (const auto& record : everyKind) {
        for (const auto& text : units) {
            ChainSign sign = record.make();
            sign.units = text;
            EXPECT_EQ(ChainPolicy::check(sign, own, now), badAmount) << record.name << " / " << text;
        }
    }
}

// Each case breaks one rule, listed in the order check applies them. The network key must be known
// and lower-case, and a record without its transaction counts as an unknown network. A gas price
// near 2^256 makes gas times price overflow, which is refused as a bad transaction rather than
// wrapped to a small fee; one wei above the cap is enough for highNetworkFee.
TEST(ChainPolicyCheck, EVMRefusalsInTheirOrder)
{
    expectCases({
        {"network without a chain id", evmTokenSend, [](auto& s) { s.chain = "sol"; }, unknownNetwork},
        {"network key in upper case", evmTokenSend, [](auto& s) { s.chain = "BASE"; }, unknownNetwork},
        {"no transaction", evmTokenSend, [](auto& s) { s.evm.reset(); }, unknownNetwork},
        {"BNB Chain record with Ethereum's id", evmTokenSwap, [](auto& s) { s.evm->chainId = 1; }, otherNetwork},
        {"unreadable fee per gas", evmTokenSend, [](auto& s) { s.evm->maxFeePerGas = "2e9"; }, badTransaction},
        {"unreadable value", evmCoinSend, [](auto& s) { s.evm->value = "1.0"; }, badTransaction},
        {"cost past 256 bits", evmCoinSend,
         [](auto& s) { s.evm->gasPrice = "115792089237316195423570985008687907853269984665640564039457584007913129639935"; },
         badTransaction},
        {"fee one wei over the cap", evmCoinSend, feeOf(50000000000000001), highNetworkFee},
        {"token paid to another recipient", evmTokenSend,
         [](auto& s) { s.evm->data = EVMCall::transferData(attacker, UInt256(2500000)); }, notTheTransaction},
        {"coin paid to another address", evmCoinSend, [](auto& s) { s.evm->to = attacker; }, notTheTransaction},
        {"approval of another spender", evmApproval,
         [](auto& s) { s.evm->data = EVMCall::approveData(attacker, UInt256(100000000)); }, onlyExactApproval},
        {"swap through another contract", evmTokenSwap, [](auto& s) { s.evm->to = s.to = attacker; }, onlyThroughRouter},
        {"coin swap selling more", evmCoinSwap, [](auto& s) { s.evm->value = "10000000000000001"; }, otherSwapAmount},
        {"swap call that is an approval", evmTokenSwap,
         [](auto& s) { s.evm->data = EVMCall::approveData(router, UInt256(1)); }, notASwap},
    });
}

// The fee cap is 5 × 10^16 wei: 2,500,000,000,000 wei per gas times 20,000 gas lands on it
// exactly, and 20,001 gas goes 2.5 × 10^12 wei over. A token send must move exactly the confirmed
// amount to the confirmed recipient through the token contract, with no coin attached; a coin send
// must carry no call data and the exact value.
TEST(ChainPolicyCheck, EVMBoundariesAndNearMisses)
{
    // An approval must name the router as spender for the exact confirmed amount of a confirmed
    // token and send no coin, so an unlimited approval is refused, though the confirmed spender
    // may be written in any case. A swap must go through the router in the lower-case form in both
    // record and transaction, must send no coin when it is a token swap, and must not be a
    // transfer; a coin swap with no call data at all passes.
    expectCases({
        {"fee exactly at the cap", evmCoinSend, feeOf(50000000000000000), std::nullopt},
        {"fee of the EIP-1559 envelope at its cap", evmCoinSend,
         [](auto& s) { s.evm->gasPrice.reset(); s.evm->maxFeePerGas = "2500000000000"; s.evm->gas = 20000; },
         std::nullopt},
        {"same envelope one gas unit over", evmCoinSend,
         [](auto& s) { s.evm->gasPrice.reset(); s.evm->maxFeePerGas = "2500000000000"; s.evm->gas = 20001; },
         highNetworkFee},
        {"token transfer one unit short", evmTokenSend,
         [](auto& s) { s.evm->data = EVMCall::transferData(recipient, UInt256(2499999)); }, notTheTransaction},
        {"token transfer also sending coin", evmTokenSend, [](auto& s) { s.evm->value = "1"; }, notTheTransaction},
        {"token transfer to the recipient as the contract", evmTokenSend, [](auto& s) { s.evm->to = recipient; },
         notTheTransaction},
        {"token send whose call is an approval", evmTokenSend,
         [](auto& s) { s.evm->data = EVMCall::approveData(recipient, UInt256(2500000)); }, notTheTransaction},
        {"coin send carrying call data", evmCoinSend, [](auto& s) { s.evm->data = routerCall; }, notTheTransaction},
        {"coin send of another value", evmCoinSend, [](auto& s) { s.evm->value = "999999999999999999"; },
         notTheTransaction},
        // The confirmed addresses are lower-cased; the transaction's must already be.
        {"confirmed token in mixed case", evmTokenSend, [](auto& s) { s.token = "0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913"; },
         std::nullopt},
        {"transaction's contract in mixed case", evmTokenSend, [](auto& s) { s.evm->to = baseUSDC; }, notTheTransaction},
        {"approval named with the router in upper case", evmApproval, [](auto& s) { s.to = routerUpper; },
         std::nullopt},
        {"approval without a token", evmApproval, [](auto& s) { s.token.reset(); }, onlyExactApproval},
        {"approval of another amount", evmApproval,
         [](auto& s) { s.evm->data = EVMCall::approveData(router, UInt256(100000001)); }, onlyExactApproval},
        {"unlimited approval", evmApproval,
         [](auto& s) { s.evm->data = EVMCall::approveData(router, *UInt256::fromHex(std::string(64, 'f'))); },
         onlyExactApproval},
        {"approval for a spender who is not the router, as confirmed", evmApproval,
         [](auto& s) { s.to = attacker; s.evm->data = EVMCall::approveData(attacker, UInt256(100000000)); },
         onlyExactApproval},
        {"approval sending coin", evmApproval, [](auto& s) { s.evm->value = "1"; }, onlyExactApproval},
        {"approval whose call is a transfer", evmApproval,
         [](auto& s) { s.evm->data = EVMCall::transferData(router, UInt256(100000000)); }, onlyExactApproval},
        {"swap to the router in upper-case hex", evmTokenSwap, [](auto& s) { s.evm->to = s.to = routerUpper; },
         onlyThroughRouter},
        {"swap through the router while another contract was confirmed", evmTokenSwap,
         [](auto& s) { s.to = attacker; }, onlyThroughRouter},
        {"token swap also sending coin", evmTokenSwap, [](auto& s) { s.evm->value = "1"; }, otherSwapAmount},
        {"swap whose call is a transfer", evmCoinSwap,
         [](auto& s) { s.evm->data = EVMCall::transferData(attacker, UInt256(1)); }, notASwap},
        {"swap without call data", evmCoinSwap, [](auto& s) { s.evm->data = ""; }, std::nullopt},
    });
}

// A relayed USDC authorization must be a send on a supported network, with its terms present and
// that network's USDC contract as its token. The recipient and the relayer must be addresses and
// the fee a plain number; the validity must not run past an hour, and the two nonces must differ.
TEST(ChainPolicyCheck, USDCAuthorizationRefusalsInTheirOrder)
{
    expectCases({
        {"for a swap", usdcAuthorization, [](auto& s) { s.purpose = Purpose::swap; }, unsupportedNetwork},
        {"on BNB Chain", usdcAuthorization, [](auto& s) { s.chain = "bsc"; }, unsupportedNetwork},
        {"without its terms", usdcAuthorization, [](auto& s) { s.auth.reset(); }, unsupportedNetwork},
        {"without a token", usdcAuthorization, [](auto& s) { s.token.reset(); }, onlyUSDC},
        {"another chain's USDC", usdcAuthorization, [](auto& s) { s.token = arbUSDC; }, onlyUSDC},
        {"recipient not an address", usdcAuthorization, [](auto& s) { s.to = "0x111"; }, badRecipient},
        {"relayer not an address", usdcAuthorization, [](auto& s) { s.auth->relayer = "relay"; }, badRecipient},
        {"fee not a number", usdcAuthorization, [](auto& s) { s.auth->fee = "0.35"; }, badRecipient},
        {"valid until now", usdcAuthorization, [](auto& s) { s.auth->validBefore = now; }, lastsTooLong},
        {"equal nonces", usdcAuthorization, [](auto& s) { s.auth->nonceB = s.auth->nonceA; }, badAuthorization},
    });
}

TEST(ChainPolicyCheck, USDCAuthorizationBoundariesAndNearMisses)
{
    // validBefore must lie after now and at most 3600 seconds later: now + 1 and now + 3600 pass,
    // while now, now − 1 and now + 3601 fail. Addresses are read as written: mixed case passes,
    // and a leading blank or trailing line break fails. Each nonce must be 32 bytes of hex with an
    // optional 0x or 0X, and nonces that differ only in letter case count as equal.
    expectCases({
        {"valid for exactly an hour", usdcAuthorization, [](auto& s) { s.auth->validBefore = now + 3600; },
         std::nullopt},
        {"valid for an hour and a second", usdcAuthorization, [](auto& s) { s.auth->validBefore = now + 3601; },
         lastsTooLong},
        {"valid for a second", usdcAuthorization, [](auto& s) { s.auth->validBefore = now + 1; }, std::nullopt},
        {"already expired", usdcAuthorization, [](auto& s) { s.auth->validBefore = now - 1; }, lastsTooLong},
        {"on Ethereum and Arbitrum too", usdcAuthorization,
         [](auto& s) { s.chain = "arb"; s.token = arbUSDC; }, std::nullopt},
        {"zero fee", usdcAuthorization, [](auto& s) { s.auth->fee = "0"; }, std::nullopt},
        {"recipient in mixed case", usdcAuthorization, [](auto& s) { s.to = recipientMixed; }, std::nullopt},
        // Signed over the text as given, where the blank would stand for no address at all.
        {"recipient with a blank in front", usdcAuthorization, [](auto& s) { s.to = " " + recipient; }, badRecipient},
        {"relayer with a line break after it", usdcAuthorization, [](auto& s) { s.auth->relayer = relayer + "\n"; },
         badRecipient},
        {"nonces without 0x", usdcAuthorization,
         [](auto& s) { s.auth->nonceA = std::string(64, 'a'); s.auth->nonceB = "0X" + std::string(64, 'B'); },
         std::nullopt},
        {"nonce of 31 bytes", usdcAuthorization, [](auto& s) { s.auth->nonceA = std::string(62, 'a'); },
         badAuthorization},
        {"nonce of 33 bytes", usdcAuthorization, [](auto& s) { s.auth->nonceB = std::string(66, 'b'); },
         badAuthorization},
        {"nonce not hex", usdcAuthorization, [](auto& s) { s.auth->nonceB = std::string(64, 'g'); }, badAuthorization},
        {"equal nonces written differently", usdcAuthorization,
         [](auto& s) { s.auth->nonceB = std::string(64, 'A'); }, badAuthorization},
    });
    // The validity test never overflows at the top of the clock.
    ChainSign sign = usdcAuthorization();
    // With validBefore at the top of the 64-bit range, now + 3600 would wrap, yet the window is
    // still measured right: it is exactly an hour at top − 3600, a second too long at top − 3601,
    // and not in the future at top.
    const auto top = std::numeric_limits<std::uint64_t>::max();
    sign.auth->validBefore = top;
    EXPECT_EQ(ChainPolicy::check(sign, own, top - 3600), std::nullopt);
    EXPECT_EQ(ChainPolicy::check(sign, own, top - 3601), lastsTooLong);
    EXPECT_EQ(ChainPolicy::check(sign, own, top), lastsTooLong);
}

// The recipient must be Base58 for exactly 32 bytes with nothing around it, and the blockhash must
// be present and be Base58 for 32 bytes. The lamports must fit in 64 bits, so 2^64 − 1 passes and
// 2^64 fails. Every failure gives the same sentence.
TEST(ChainPolicyCheck, SolanaCoinRefusalsAndBoundaries)
{
    // A program-derived account is off the curve and may still be paid.
    const std::string offCurve = SolanaTx::associatedTokenAccount(solRecipient, usdcMint);
    // The assertion makes sure the derived account really fails isValidAddress, so its acceptance
    // below shows that check accepts a recipient isValidAddress rejects.
    ASSERT_FALSE(SolanaTx::isValidAddress(offCurve));
    expectCases({
        {"on another network", solNativeSend, [](auto& s) { s.chain = "eth"; }, badSolanaTransfer},
        {"with a token", solNativeSend, [](auto& s) { s.token = usdcMint; }, badSolanaTransfer},
        {"for a swap", solNativeSend, [](auto& s) { s.purpose = Purpose::swap; }, badSolanaTransfer},
        {"recipient not Base58", solNativeSend, [](auto& s) { s.to = "0x" + recipient; }, badSolanaTransfer},
        {"recipient of 31 bytes", solNativeSend, [](auto& s) { s.to = Base58::encode(ByteString(31, 7)); },
         badSolanaTransfer},
        {"recipient with a trailing blank", solNativeSend, [](auto& s) { s.to = solRecipient + " "; },
         badSolanaTransfer},
        {"no blockhash", solNativeSend, [](auto& s) { s.blockhash.reset(); }, badSolanaTransfer},
        {"blockhash not Base58", solNativeSend, [](auto& s) { s.blockhash = "0OIl"; }, badSolanaTransfer},
        {"blockhash of 33 bytes", solNativeSend, [](auto& s) { s.blockhash = Base58::encode(ByteString(33, 9)); },
         badSolanaTransfer},
        {"more lamports than 64 bits hold", solNativeSend, [](auto& s) { s.units = "18446744073709551616"; },
         badSolanaTransfer},
        {"the most lamports 64 bits hold", solNativeSend, [](auto& s) { s.units = "18446744073709551615"; },
         std::nullopt},
        {"to a program-derived account", solNativeSend, [&](auto& s) { s.to = offCurve; }, std::nullopt},
        {"to the zero account", solNativeSend, [](auto& s) { s.to = Base58::encode(ByteString(32, 0)); },
         std::nullopt},
    });
}

// Chain, purpose and a present transfer are checked first, each failing with badTransfer; then the
// sender must be the wallet, the fee at most 5,000,000 base units, and the memo at most 100
// characters.
TEST(ChainPolicyCheck, SolanaTokenRefusalsInTheirOrder)
{
    expectCases({
        {"on another network", solTokenSend, [](auto& s) { s.chain = "tron"; }, badTransfer},
        {"for an approval", solTokenSend, [](auto& s) { s.purpose = Purpose::approve; }, badTransfer},
        {"without its transfer", solTokenSend, [](auto& s) { s.spl.reset(); }, badTransfer},
        {"paid from another wallet", solTokenSend, [](auto& s) { s.spl->from = solSponsor; }, notTheTransfer},
        {"fee above 5 tokens", solTokenSend, [](auto& s) { s.spl->fee = "5000001"; }, highFee},
        {"memo of 101 characters", solTokenSend, [](auto& s) { s.spl->memo = std::string(101, 'm'); }, badMemo},
    });
}

TEST(ChainPolicyCheck, SolanaTokenBoundariesAndNearMisses)
{
    // 100 letters, each written as a letter and a combining mark: 200 code points, 300 bytes.
    std::string accented;
    // The memo limit counts user-perceived characters, so these 300 bytes still pass, while one
    // more plain letter fails.
    for (int i = 0; i < 100; ++i)
        accented += "e\u0301";
    // The confirmed token must be the mint moved, and a mint the relay does not sponsor fails even
    // when confirmed. The transfer amount must be written exactly as the confirmed units, so a
    // plus or a leading zero fails. The fee is read as a number, a plus allowed, and anything
    // unreadable, empty or past 64 bits counts as too high. Recipients match up to canonical
    // equivalence, and ill-formed ones never match.
    expectCases({
        {"token not the mint moved", solTokenSend, [](auto& s) { s.token = usdtMint; }, notTheTransfer},
        {"no token", solTokenSend, [](auto& s) { s.token.reset(); }, notTheTransfer},
        {"amount written with a plus", solTokenSend, [](auto& s) { s.spl->amount = "+2500000"; }, notTheTransfer},
        {"amount with a leading zero", solTokenSend, [](auto& s) { s.spl->amount = "02500000"; }, notTheTransfer},
        {"mint the relay does not sponsor", solTokenSend,
         [](auto& s) { s.token = s.spl->mint = "So11111111111111111111111111111111111111112"; }, notTheTransfer},
        {"USDT as confirmed", solTokenSend,
         [](auto& s) { s.token = s.spl->mint = usdtMint; s.symbol = "USDT"; }, std::nullopt},
        // The sponsor pays network fee, rent and an unbounded priority fee.
        {"the wallet as its own sponsor", solTokenSend, [](auto& s) { s.spl->sponsor = solOwner; }, notTheTransfer},
        {"fee of exactly 5 tokens", solTokenSend, [](auto& s) { s.spl->fee = "5000000"; }, std::nullopt},
        {"fee written with a plus", solTokenSend, [](auto& s) { s.spl->fee = "+30000"; }, std::nullopt},
        {"no fee", solTokenSend, [](auto& s) { s.spl->fee = "0"; }, std::nullopt},
        {"fee not a number", solTokenSend, [](auto& s) { s.spl->fee = "3e4"; }, highFee},
        {"fee past 64 bits", solTokenSend, [](auto& s) { s.spl->fee = "18446744073709551616"; }, highFee},
        {"empty fee", solTokenSend, [](auto& s) { s.spl->fee = ""; }, highFee},
        {"memo of 100 characters", solTokenSend, [](auto& s) { s.spl->memo = std::string(100, 'm'); }, std::nullopt},
        {"memo of 100 accented letters", solTokenSend, [&](auto& s) { s.spl->memo = accented; }, std::nullopt},
        {"memo of 101 accented letters", solTokenSend, [&](auto& s) { s.spl->memo = accented + "e"; }, badMemo},
        {"no memo", solTokenSend, [](auto& s) { s.spl->memo.reset(); }, std::nullopt},
        {"recipient composed differently is the same text", solTokenSend,
         [](auto& s) { s.to = "caf\u00e9"; s.spl->to = "cafe\u0301"; }, std::nullopt},
        {"ill-formed recipients are never the same", solTokenSend,
         [](auto& s) { s.to = "\xFF"; s.spl->to = "\xFE"; }, notTheTransfer},
    });
}

TEST(ChainPolicyCheck, TronGoesThroughTheTransactionCheck)
{
    // The record must be a Tron send with both its id and its raw data; past that, the refusals
    // are the Tron transaction check's own sentences for an id that does not match the data, an
    // unknown token, or a payment other than the one confirmed.
    expectCases({
        {"on another network", tronCoinSend, [](auto& s) { s.chain = "trx"; }, badTransfer},
        {"for a swap", tronCoinSend, [](auto& s) { s.purpose = Purpose::swap; }, badTransfer},
        {"without an id", tronCoinSend, [](auto& s) { s.tronID.reset(); }, badTransfer},
        {"without raw data", tronCoinSend, [](auto& s) { s.tronRaw.reset(); }, badTransfer},
        {"id of other data", tronCoinSend, [](auto& s) { s.tronID = std::string(64, '0'); }, tronIDMismatch},
        {"another token", tronCoinSend, [](auto& s) { s.token = tronAttacker; }, tronUnsupportedToken},
        // A USDT record meets a TRX payment: judged as a USDT call, not as an unknown token.
        {"USDT confirmed, TRX in the transaction", tronCoinSend,
         [](auto& s) { s.token = std::string(TronTx::usdtContract); }, tronNotConfirmed},
        {"TRX paid to another address", tronCoinSend,
         [](auto& s) {
             setTronRaw(s, fixtures::rawData({fixtures::nativeTransfer(tronOwner, tronAttacker, 1500000)}));
         },
         tronNotConfirmed},
        {"TRX paid from another wallet", tronCoinSend,
         [](auto& s) {
             setTronRaw(s, fixtures::rawData({fixtures::nativeTransfer(tronAttacker, tronRecipient, 1500000)}));
         },
         tronNotConfirmed},
    });
}

// The network key must be exactly "btc", both lists must be present and non-empty, and there may
// be at most two outputs: the first pays the recipient the confirmed amount, written without a
// leading zero, and a second must return to the wallet. The fee, inputs minus outputs, may reach
// 1,000,000 satoshis: 1,050,000 in against 50,000 out passes, and one more satoshi fails.
TEST(ChainPolicyCheck, BitcoinRefusalsAndBoundaries)
{
    using Outputs = std::vector<BitcoinTx::Output>;
    using Inputs = std::vector<BitcoinTx::Input>;
    const auto top = std::numeric_limits<std::uint64_t>::max();
    // The fixture spends 90,546 against 50,000 and 39,000 out, a fee of 1,546, so a change of
    // 40,546 leaves no fee and 40,547 spends more than it has. The wrapped sums land on exact
    // matches: top + 89,001 wraps to 89,000, the outputs' total, and top + 2 wraps to 1, the
    // single input; both would read as a zero fee, and both must be refused.
    expectCases({
        {"on another network", bitcoinSend, [](auto& s) { s.chain = "BTC"; }, badTransfer},
        {"for a swap", bitcoinSend, [](auto& s) { s.purpose = Purpose::swap; }, badTransfer},
        {"no inputs", bitcoinSend, [](auto& s) { s.btcInputs.reset(); }, badTransfer},
        {"no outputs", bitcoinSend, [](auto& s) { s.btcOutputs.reset(); }, badTransfer},
        {"empty inputs", bitcoinSend, [](auto& s) { s.btcInputs->clear(); }, badTransfer},
        {"empty outputs", bitcoinSend, [](auto& s) { s.btcOutputs->clear(); }, badTransfer},
        {"three outputs", bitcoinSend, [](auto& s) { s.btcOutputs->push_back({btcOwner, 1}); }, badTransfer},
        {"payment to another address", bitcoinSend, [](auto& s) { s.btcOutputs->at(0).address = btcOwner; },
         notTheTransfer},
        {"amount with a leading zero", bitcoinSend, [](auto& s) { s.units = "050000"; }, notTheTransfer},
        {"change to another address", bitcoinSend, [](auto& s) { s.btcOutputs->at(1).address = btcRecipient; },
         changeElsewhere},
        {"fee one satoshi over the cap, no change", bitcoinSend,
         [](auto& s) { s.btcOutputs = Outputs{{btcRecipient, 50000}}; s.btcInputs = Inputs{{"aa", 0, 1050001}}; },
         highNetworkFee},
        {"fee exactly at the cap, no change", bitcoinSend,
         [](auto& s) { s.btcOutputs = Outputs{{btcRecipient, 50000}}; s.btcInputs = Inputs{{"aa", 0, 1050000}}; },
         std::nullopt},
        {"no fee", bitcoinSend, [](auto& s) { s.btcOutputs->at(1).value = 40546; }, std::nullopt},
        {"outputs above inputs", bitcoinSend, [](auto& s) { s.btcOutputs->at(1).value = 40547; }, highNetworkFee},
        // Wrapped sums would look like a small fee.
        {"inputs past 64 bits", bitcoinSend,
         [&](auto& s) { s.btcInputs = Inputs{{"aa", 0, top}, {"bb", 0, 89001}}; }, highNetworkFee},
        {"outputs past 64 bits", bitcoinSend,
         [&](auto& s) {
             s.units = uint64Text(top);
             s.btcOutputs = Outputs{{btcRecipient, top}, {btcOwner, 2}};
             s.btcInputs = Inputs{{"aa", 0, 1}};
         },
         highNetworkFee},
    });
}

// Every payload field that says where money goes, how much and at what fee, changed one at a
// time on a valid record: none of them may pass.
TEST(ChainPolicyCheck, NoSingleFieldChangeOfAValidRecordPasses)
{
    // Each change is applied to a record first asserted to pass, so any refusal can come only from
    // that change; the expected field is not read here, because any refusal will do.
    const auto attackerTransfer = EVMCall::transferData(attacker, UInt256(2500000));
    const Case mutations[] = {
        {"EVM send: contract", evmTokenSend, [](auto& s) { s.evm->to = bscUSDT; }, {}},
        {"EVM send: recipient", evmTokenSend, [&](auto& s) { s.evm->data = attackerTransfer; }, {}},
        {"EVM send: amount", evmTokenSend,
         [](auto& s) { s.evm->data = EVMCall::transferData(recipient, UInt256(25000000)); }, {}},
        {"EVM send: value", evmTokenSend, [](auto& s) { s.evm->value = "2500000"; }, {}},
        {"EVM send: chain id", evmTokenSend, [](auto& s) { s.evm->chainId = 42161; }, {}},
        {"EVM send: fee per gas", evmTokenSend, [](auto& s) { s.evm->maxFeePerGas = "1000000000000000"; }, {}},
        {"EVM send: gas", evmTokenSend, [](auto& s) { s.evm->gas = 100000000; }, {}},
        {"EVM coin send: recipient", evmCoinSend, [](auto& s) { s.evm->to = attacker; }, {}},
        {"EVM coin send: value", evmCoinSend, [](auto& s) { s.evm->value = "2000000000000000000"; }, {}},
        {"EVM coin send: call data", evmCoinSend, [&](auto& s) { s.evm->data = attackerTransfer; }, {}},
        {"EVM coin send: chain id", evmCoinSend, [](auto& s) { s.evm->chainId = 56; }, {}},
        {"EVM coin send: gas price", evmCoinSend, [](auto& s) { s.evm->gasPrice = "3000000000000"; }, {}},
        {"EVM approval: spender", evmApproval,
         [](auto& s) { s.evm->data = EVMCall::approveData(attacker, UInt256(100000000)); }, {}},
        {"EVM approval: allowance", evmApproval,
         [](auto& s) { s.evm->data = EVMCall::approveData(router, UInt256(100000001)); }, {}},
        {"EVM approval: token", evmApproval, [](auto& s) { s.evm->to = attacker; }, {}},
        {"EVM approval: value", evmApproval, [](auto& s) { s.evm->value = "1"; }, {}},
        {"EVM approval: chain id", evmApproval, [](auto& s) { s.evm->chainId = 8453; }, {}},
        {"EVM swap: router", evmTokenSwap, [](auto& s) { s.evm->to = attacker; }, {}},
        {"EVM swap: value", evmTokenSwap, [](auto& s) { s.evm->value = "1"; }, {}},
        {"EVM swap: call as a transfer", evmTokenSwap, [&](auto& s) { s.evm->data = attackerTransfer; }, {}},
        {"EVM swap: chain id", evmTokenSwap, [](auto& s) { s.evm->chainId = 1; }, {}},
        {"EVM swap: gas price", evmTokenSwap, [](auto& s) { s.evm->gasPrice = "1000000000000"; }, {}},
        {"EVM coin swap: value", evmCoinSwap, [](auto& s) { s.evm->value = "20000000000000000"; }, {}},
        {"USDC: relayer", usdcAuthorization, [](auto& s) { s.auth->relayer = "0x22"; }, {}},
        {"USDC: fee", usdcAuthorization, [](auto& s) { s.auth->fee = "-1"; }, {}},
        {"USDC: validity", usdcAuthorization, [](auto& s) { s.auth->validBefore = now + 86400; }, {}},
        {"USDC: first nonce", usdcAuthorization, [](auto& s) { s.auth->nonceA = s.auth->nonceB; }, {}},
        {"USDC: second nonce", usdcAuthorization, [](auto& s) { s.auth->nonceB = "0x"; }, {}},
        {"SOL: blockhash", solNativeSend, [](auto& s) { s.blockhash = "1"; }, {}},
        {"Solana token: sender", solTokenSend, [](auto& s) { s.spl->from = solRecipient; }, {}},
        {"Solana token: recipient", solTokenSend, [](auto& s) { s.spl->to = solSponsor; }, {}},
        {"Solana token: mint", solTokenSend, [](auto& s) { s.spl->mint = usdtMint; }, {}},
        {"Solana token: amount", solTokenSend, [](auto& s) { s.spl->amount = "2500001"; }, {}},
        {"Solana token: fee", solTokenSend, [](auto& s) { s.spl->fee = "50000000"; }, {}},
        {"Solana token: sponsor", solTokenSend, [](auto& s) { s.spl->sponsor = solOwner; }, {}},
        {"Solana token: memo", solTokenSend, [](auto& s) { s.spl->memo = std::string(200, 'm'); }, {}},
        {"TRX: id", tronCoinSend, [](auto& s) { s.tronID = std::string(64, 'f'); }, {}},
        {"TRX: raw data", tronCoinSend,
         [](auto& s) { s.tronRaw = Bytes::hex(fixtures::rawData({fixtures::nativeTransfer(tronOwner, tronRecipient, 1500001)})); }, {}},
        {"TRX: recipient", tronCoinSend,
         [](auto& s) { setTronRaw(s, fixtures::rawData({fixtures::nativeTransfer(tronOwner, tronAttacker, 1500000)})); }, {}},
        {"TRX: amount", tronCoinSend,
         [](auto& s) { setTronRaw(s, fixtures::rawData({fixtures::nativeTransfer(tronOwner, tronRecipient, 1500001)})); }, {}},
        {"TRX: owner", tronCoinSend,
         [](auto& s) { setTronRaw(s, fixtures::rawData({fixtures::nativeTransfer(tronAttacker, tronRecipient, 1500000)})); }, {}},
        {"USDT: recipient", tronTokenSend,
         [](auto& s) {
             setTronRaw(s, fixtures::rawData({fixtures::tokenContract(fixtures::tokenCallParameter(
                               tronOwner, std::string(TronTx::usdtContract), tronAttacker, 2500000))}));
         }, {}},
        {"USDT: token contract", tronTokenSend,
         [](auto& s) {
             setTronRaw(s, fixtures::rawData({fixtures::tokenContract(
                               fixtures::tokenCallParameter(tronOwner, tronAttacker, tronRecipient, 2500000))}));
         }, {}},
        {"Bitcoin: recipient", bitcoinSend, [](auto& s) { s.btcOutputs->at(0).address = btcOwner; }, {}},
        {"Bitcoin: amount", bitcoinSend, [](auto& s) { s.btcOutputs->at(0).value = 50001; }, {}},
        {"Bitcoin: change address", bitcoinSend, [](auto& s) { s.btcOutputs->at(1).address = btcRecipient; }, {}},
        {"Bitcoin: change value", bitcoinSend, [](auto& s) { s.btcOutputs->at(1).value = 45000; }, {}},
        {"Bitcoin: input value", bitcoinSend, [](auto& s) { s.btcInputs->at(0).value = 2000000; }, {}},
        {"Bitcoin: an input added", bitcoinSend, [](auto& s) { s.btcInputs->push_back({"ff", 0, 5000000}); }, {}},
        {"Bitcoin: an output added", bitcoinSend, [](auto& s) { s.btcOutputs->push_back({btcOwner, 1}); }, {}},
    };
    for (const auto& m : mutations) {
        ChainSign sign = m.make();
        // The assertion stops the test if a builder no longer passes, since the check after the
        // change would then prove nothing.
        ASSERT_EQ(ChainPolicy::check(sign, own, now), std::nullopt) << m.name;
        m.change(sign);
        EXPECT_NE(ChainPolicy::check(sign, own, now), std::nullopt) << m.name;
    }
}

TEST(ChainPolicyCheck, NeverThrowsWhateverTheRecordHolds)
{
    // Every kind paired with every other kind's payload, and with fields no builder writes.
    const ChainSign full = fixtures::chainSignWithEveryPayload();
    // The chains include an empty key and a byte that is not UTF-8, and every record gets non-hex
    // Tron data, non-hex call data and negative decimals, so each branch meets input it cannot
    // read; check and summary must still answer without throwing.
    const Kind kinds[] = {Kind::evmTx, Kind::usdcAuth, Kind::solNative, Kind::solSPL, Kind::tron, Kind::btc};
    const Purpose purposes[] = {Purpose::send, Purpose::approve, Purpose::swap};
    const char* chains[] = {"eth", "base", "arb", "bsc", "sol", "tron", "btc", "", "\xFF"};
    for (auto kind : kinds) {
        for (auto purpose : purposes) {
            for (const char* chain : chains) {
                ChainSign sign = full;
                sign.kind = kind;
                sign.purpose = purpose;
                sign.chain = chain;
                sign.tronRaw = "zz";
                sign.evm->data = "0x" + std::string(3, 'g');
                sign.decimals = -7;
                EXPECT_NO_THROW(ChainPolicy::check(sign, own, now));
                EXPECT_NO_THROW(ChainPolicy::summary(sign));
            }
        }
    }
}

// summary writes the amount through formatUnits, the recipient through shortForm and the network
// by its display name, falling back to the key itself and to the units as given. A fee part
// appears only when the fee reads as a number. Relayed USDC and Solana tokens leave out a zero
// fee, while Bitcoin shows 0 BTC and drops the part only when outputs exceed inputs, a sum passes
// 64 bits, or the outputs are missing.
TEST(ChainPolicySummary, DescribesEachKindAndPurpose)
{
    struct SummaryCase {
        const char* name;
        ChainSign (*make)();
        Change change;
        std::string expected;
    };
    const SummaryCase cases[] = {
        {"relayed USDC with a fee", usdcAuthorization, [](auto&) {},
         "send 25 USDC to 0x1111\u20261111 on Base (fee 0.35 USDC)"},
        {"relayed USDC without a fee", usdcAuthorization, [](auto& s) { s.auth->fee = "0"; },
         "send 25 USDC to 0x1111\u20261111 on Base"},
        {"relayed USDC with an unreadable fee", usdcAuthorization, [](auto& s) { s.auth->fee = "0.35"; },
         "send 25 USDC to 0x1111\u20261111 on Base"},
        {"relayed USDC without its terms", usdcAuthorization, [](auto& s) { s.auth.reset(); },
         "send 25 USDC to 0x1111\u20261111 on Base"},
        {"approval", evmApproval, [](auto&) {}, "let the swap router use 100 USDC on Arbitrum"},
        {"swap with what it delivers", evmTokenSwap, [](auto&) {}, "swap 5 USDT on BNB Chain for about 0.008 BNB"},
        {"swap without it", evmCoinSwap, [](auto&) {}, "swap 0.01 ETH on Ethereum"},
        {"EVM token send, no fee part", evmTokenSend, [](auto&) {}, "send 2.5 USDC to 0x1111\u20261111 on Base"},
        {"Bitcoin send with change", bitcoinSend, [](auto&) {},
         "send 0.0005 BTC to bc1qcr\u20266fyu on Bitcoin (fee 0.00001546 BTC)"},
        {"Bitcoin send whose inputs equal its outputs", bitcoinSend,
         [](auto& s) { s.btcOutputs->at(1).value = 40546; },
         "send 0.0005 BTC to bc1qcr\u20266fyu on Bitcoin (fee 0 BTC)"},
        {"Bitcoin send spending more than it has", bitcoinSend, [](auto& s) { s.btcOutputs->at(1).value = 40547; },
         "send 0.0005 BTC to bc1qcr\u20266fyu on Bitcoin"},
        {"Bitcoin send with inputs past 64 bits", bitcoinSend,
         [](auto& s) { s.btcInputs->at(0).value = std::numeric_limits<std::uint64_t>::max(); },
         "send 0.0005 BTC to bc1qcr\u20266fyu on Bitcoin"},
        {"Bitcoin send without its outputs", bitcoinSend, [](auto& s) { s.btcOutputs.reset(); },
         "send 0.0005 BTC to bc1qcr\u20266fyu on Bitcoin"},
        {"Solana token send with a fee", solTokenSend, [](auto&) {},
         "send 2.5 USDC to 586Z7H\u20266HR5 on Solana (fee 0.03 USDC)"},
        {"Solana token send with fee 0", solTokenSend, [](auto& s) { s.spl->fee = "0"; },
         "send 2.5 USDC to 586Z7H\u20266HR5 on Solana"},
        // The transaction builder charges a fee written after a plus sign, so it is shown.
        {"Solana token send with the fee after a plus", solTokenSend, [](auto& s) { s.spl->fee = "+30000"; },
         "send 2.5 USDC to 586Z7H\u20266HR5 on Solana (fee 0.03 USDC)"},
        {"SOL send", solNativeSend, [](auto&) {}, "send 1.5 SOL to 586Z7H\u20266HR5 on Solana"},
        {"TRX send", tronCoinSend, [](auto&) {}, "send 1.5 TRX to " + ChainPolicy::shortForm(tronRecipient) + " on Tron"},
        {"network key without a name", evmTokenSend, [](auto& s) { s.chain = "polygon"; },
         "send 2.5 USDC to 0x1111\u20261111 on polygon"},
        {"amount that is not a number", evmTokenSend, [](auto& s) { s.units = "2.5x"; },
         "send 2.5x USDC to 0x1111\u20261111 on Base"},
        {"short recipient", evmTokenSend, [](auto& s) { s.to = "alice"; }, "send 2.5 USDC to alice on Base"},
    };
    for (const auto& c : cases) {
        ChainSign sign = c.make();
        c.change(sign);
        EXPECT_EQ(ChainPolicy::summary(sign), c.expected) << c.name;
    }
}

TEST(ChainPolicyOwn, LowerCasesOnlyTheEVMAddress)
{
    // Own lower-cases the EVM address, so mixed case compares equal, while the Tron, Solana and
    // Bitcoin addresses keep their case and compare unequal when it changes.
    const ChainPolicy::Own mixed("0xABCdef", "TAbC", "SoLa", "BC1Q");
    EXPECT_EQ(mixed, ChainPolicy::Own("0xabcdef", "TAbC", "SoLa", "BC1Q"));
    EXPECT_NE(mixed, ChainPolicy::Own("0xabcdef", "tabc", "SoLa", "BC1Q"));
}

} // namespace
} // namespace tarvel
