/*
 * Checks the send screen's pure rules through table-driven gtest cases, which pin down the exact
 * strings and amounts that the rules must produce. The helpers `asset`, `amount` and `vault` build
 * inputs from catalogue ids, optional decimal text and bridge vault rows. The tests cover the
 * amount formatting, the Max button, fee notes, network chips and the bridge fee, address fitting,
 * the rows of the review sheet, the sent page's status line and the explorer link. No test shares
 * state with another, so they can run in any order.
 */
#include "TARVEL/Screens/Send/SendRules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace SendRules;
using std::nullopt;

// A hex address of the EVM kind, reused wherever a recipient on any EVM-style chain is needed.
const std::string evm42 = "0xabcdef0123456789abcdef0123456789abcdef01";
const std::string solanaAddress = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";

// Returns the catalogue row whose id matches; the id must exist in `Asset::catalogue()`, since the
// found iterator is dereferenced unchecked.
Asset asset(const std::string& id)
{
    const auto& catalogue = Asset::catalogue();
    return *std::find_if(catalogue.begin(), catalogue.end(), [&](const Asset& row) { return row.id == id; });
}

// A null pointer means "unknown" and maps to nullopt; any other text must parse, because the parse
// result is dereferenced directly.
std::optional<Decimal> amount(const char* text)
{
    if (!text)
        return nullopt;
    return *Decimal::parse(text);
}

// Builds a vault whose first two fields are both the chain name, so only the withdraw fee varies
// between cases; the two trailing decimals stay zero.
Bridge::Vault vault(const std::string& chain, const char* withdrawFee)
{
    return Bridge::Vault{chain, chain, "vault", *amount(withdrawFee), Decimal(0), Decimal(0)};
}

TEST(SendRules, CoinAmountsFollowTheSymbolNotTheDecimals)
{
    // Each case shows that precision comes from the coin: BTC truncates to 8 places, TRX and USDC
    // to 2, and ETH to 6. USDC pads "12.3" to "12.30" and groups thousands. An unknown balance
    // renders as a dash.
    const struct {
        const char* id;
        const char* balance;
        const char* shown;
    } cases[] = {
        {"btc:btc", "0.123456789", "0.12345678"}, {"tron:trx", "2.567", "2.56"},  {"eth:eth", "1.23456789", "1.234567"},
        {"bsc:usdc", "12.3", "12.30"},            {"sol:usdc", "1234.999", "1,234.99"}, {"eth:eth", nullptr, "—"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coinAmountText(amount(c.balance), asset(c.id)), c.shown) << c.id << " " << (c.balance ? c.balance : "none");
}

TEST(SendRules, MaxKeepsTheFeeBackOrDoesNothing)
{
    // `ownBalance` feeds the own-chain asset and `balance` feeds the others; `vaultFee` only
    // matters when `bridgeOut` is set.
    const struct {
        const char* name;
        const char* id;
        const char* balance;
        const char* ownBalance;
        bool bridgeOut;
        const char* vaultFee;
        std::optional<std::string> max;
    } cases[] = {
        {"native ETH keeps 0.0005", "eth:eth", "1", nullptr, false, nullptr, "0.9995"},
        {"TRX keeps 2", "tron:trx", "2.5", nullptr, false, nullptr, "0.5"},
        {"exactly the TRX reserve", "tron:trx", "2", nullptr, false, nullptr, nullopt},
        {"a token keeps nothing", "sol:usdc", "12.345678", nullptr, false, nullptr, "12.345678"},
        {"at most 8 places", "eth:eth", "1.123456789123", nullptr, false, nullptr, "1.12295678"},
        {"balance unknown", "eth:eth", nullptr, nullptr, false, nullptr, nullopt},
        {"own chain keeps its fee", "tarvel:usdt", nullptr, "5", false, nullptr, "4.99"},
        {"bridge-out subtracts only the own fee", "tarvel:usdt", nullptr, "5", true, "1", "4.99"},
        {"bridge-out fee not below the balance", "tarvel:usdt", nullptr, "1", true, "0.99", nullopt},
        {"own chain without an account", "tarvel:usdt", nullptr, nullptr, false, nullptr, nullopt},
    };
    // Worked example: 1.123456789123 minus the 0.0005 ETH reserve gives 1.122956789123, which
    // truncates to 8 places as 1.12295678. A result of zero, such as TRX at exactly its 2 reserve,
    // yields nullopt instead of "0". On the own chain, 5 minus the 0.01 fee is 4.99, even when
    // bridging out with a vault fee of 1. With a balance of 1, the remaining 0.99 does not exceed
    // a 0.99 vault fee, so Max does nothing.
    for (const auto& c : cases) {
        const MaxInput input{asset(c.id), amount(c.balance), amount(c.ownBalance), c.bridgeOut, amount(c.vaultFee)};
        EXPECT_EQ(maxAmount(input), c.max) << c.name;
    }
}

TEST(SendRules, FeeNoteNamesWhoPaysTheGas)
{
    // Gas-sponsored tokens name the missing native coin and the token charged. TRX pays its own
    // fee, and other chains' tokens pay in that chain's native coin from the wallet.
    const std::pair<const char*, const char*> cases[] = {
        {"base:usdc", "No ETH needed: Tarvel pays the gas and charges it in USDC."},
        {"sol:usdt", "No SOL needed: Tarvel pays the gas and charges it in USDT."},
        {"tron:trx", "The network fee is paid in TRX."},
        {"bsc:usdt", "The network fee is paid in BNB from this wallet."},
        {"arb:usdt", "The network fee is paid in ETH from this wallet."},
    };
    for (const auto& [id, note] : cases)
        EXPECT_EQ(feeNote(asset(id)), note) << id;
}

TEST(SendRules, ChipsFollowTheVaultsTheBridgeServes)
{
    // The own chain always comes first, and served vaults follow in input order. Dogecoin has no
    // chip and is dropped, while a zero-fee vault such as Base still gets one.
    const auto chips = networkChips({vault("solana", "1"), vault("dogecoin", "1"), vault("base", "0")});
    const std::vector<NetworkChip> expected{
        {ChainID::tarvel, "Tarvel", "tarvel"}, {ChainID::sol, "Solana", "solana"}, {ChainID::base, "Base", "base"}};
    EXPECT_EQ(chips, expected);
    EXPECT_EQ(networkChips({}).size(), 1U) << "an unreachable bridge leaves the own chain";

    // The shown bridge fee is the vault fee plus the own 0.01. For example, 1 becomes 1.01, and
    // 0.005 becomes 0.015, which rounds down to 0.01. With no vault, only the 0.01 is shown.
    EXPECT_EQ(bridgeFeeText(vault("tron", "1")), "1.01");
    EXPECT_EQ(bridgeFeeText(vault("tron", "0.005")), "0.01") << "rounded down";
    EXPECT_EQ(bridgeFeeText(nullopt), "0.01");
    EXPECT_EQ(bridgeFinePrint(ChainID::tron, vault("tron", "1")),
              "Released by the Tarvel Bridge vault on Tron in seconds. Fee 1.01 USD₮.");
}

TEST(SendRules, ANetworkChangeKeepsOnlyRecipientsOfItsKind)
{
    // An EVM address fits both the own chain and Base, but not Solana; a Solana address does not
    // fit Tron.
    EXPECT_FALSE(Chains::addressFits(evm42, ChainID::sol));
    EXPECT_TRUE(Chains::addressFits(evm42, ChainID::tarvel));
    EXPECT_TRUE(Chains::addressFits(evm42, ChainID::base));
    EXPECT_TRUE(Chains::addressFits(solanaAddress, ChainID::sol));
    EXPECT_FALSE(Chains::addressFits(solanaAddress, ChainID::tron));

    // The book holds the EVM, Tron, Solana and Bitcoin addresses in that order, and any EVM chain
    // such as Arbitrum resolves to the EVM entry.
    const WalletAddressBook book{"0xevm", "Ttron", "sol", "bc1"};
    EXPECT_EQ(ownAddress(ChainID::tron, book), "Ttron");
    EXPECT_EQ(ownAddress(ChainID::arb, book), "0xevm");
    EXPECT_EQ(ownAddress(ChainID::btc, book), "bc1");
    EXPECT_EQ(recipientPlaceholder(ChainID::tarvel), "0x… Tarvel address");
    EXPECT_EQ(recipientPlaceholder(ChainID::bsc), "BNB Chain address");
}

TEST(SendReview, RowsDependOnWhereTheCoinGoes)
{
    // One signing request is shared by both prepared quotes, which differ only in their fee text,
    // dollar fee and note.
    const ChainSign sign("eth", ChainSign::Kind::evmTx, ChainSign::Purpose::send, evm42, "1", "ETH", 18, nullopt);
    Prepared quoted{sign, "", nullopt, nullopt, nullopt, nullopt, nullopt};
    quoted.feeText = "up to 0.00063 ETH";
    quoted.feeUSD = *Decimal::parse("1.234");
    quoted.note = "Gas paid in ETH.";
    Prepared unpriced{sign, "", nullopt, nullopt, nullopt, nullopt, nullopt};
    unpriced.feeText = "0.35 USDC";

    // Own-chain rows omit an empty note but keep a note of blanks verbatim. Bridge-out rows never
    // show the note and add an "Arrives as" row, which says USD₮ unless USDC was picked. Other
    // chains show only the quote's fee, with $1.234 rounded to $1.23, and have no rows at all
    // before a quote exists.
    const struct {
        const char* name;
        ReviewInput input;
        std::vector<ReviewRow> rows;
    } cases[] = {
        {"own chain, no note",
         {asset("tarvel:usdt"), false, "tarvel", "USDC", "", nullopt, nullopt},
         {{"Fee", "0.01 USD₮", nullopt}, {"Arrives", "Under a second, final", nullopt}}},
        {"own chain, a note of blanks shows as typed",
         {asset("tarvel:usdt"), false, "tarvel", "USDC", "  ", nullopt, nullopt},
         {{"Fee", "0.01 USD₮", nullopt}, {"Note", "  ", nullopt}, {"Arrives", "Under a second, final", nullopt}}},
        {"bridge-out to Tron arrives as USD₮",
         {asset("tarvel:usdt"), true, "tron", "USDC", "memo", vault("tron", "1"), nullopt},
         {{"Arrives as", "USD₮", nullopt},
          {"Fee", "1.01 USD₮", nullopt},
          {"Arrives", "In seconds, from the Tarvel Bridge vault", nullopt}}},
        {"bridge-out to Solana as USDT",
         {asset("tarvel:usdt"), true, "solana", "USDT", "", vault("solana", "0.005"), nullopt},
         {{"Arrives as", "USD₮", nullopt},
          {"Fee", "0.01 USD₮", nullopt},
          {"Arrives", "In seconds, from the Tarvel Bridge vault", nullopt}}},
        {"bridge-out to Solana as USDC, no vault",
         {asset("tarvel:usdt"), true, "solana", "USDC", "", nullopt, nullopt},
         {{"Arrives as", "USDC", nullopt},
          {"Fee", "0.01 USD₮", nullopt},
          {"Arrives", "In seconds, from the Tarvel Bridge vault", nullopt}}},
        {"another chain, priced with a note",
         {asset("eth:eth"), false, "tarvel", "USDC", "", nullopt, quoted},
         {{"Fee", "up to 0.00063 ETH · $1.23", "Gas paid in ETH."}}},
        {"another chain, no dollar fee",
         {asset("sol:usdc"), false, "tarvel", "USDC", "", nullopt, unpriced},
         {{"Fee", "0.35 USDC", nullopt}}},
        {"another chain before its quote", {asset("eth:eth"), false, "tarvel", "USDC", "", nullopt, nullopt}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reviewRows(c.input), c.rows) << c.name;

    // Only the own chain carries the network suffix; other chains keep their plain name on either
    // network.
    EXPECT_EQ(reviewNetworkName(ChainID::tarvel, TarvelNetwork::ID::mainnet), "Tarvel Mainnet");
    EXPECT_EQ(reviewNetworkName(ChainID::tarvel, TarvelNetwork::ID::testnet), "Tarvel Testnet");
    EXPECT_EQ(reviewNetworkName(ChainID::bsc, TarvelNetwork::ID::testnet), "BNB Chain");
    EXPECT_EQ(reviewAmountLine(std::string("12.5"), asset("tarvel:usdt")), "12.5 USD₮");
    EXPECT_EQ(reviewAmountLine(nullopt, asset("sol:usdc")), "0 USDC");
}

TEST(SentPage, HeadlineAndStatusSayWhatLeftAndHowItSettles)
{
    // The headline repeats the amount as typed, with no reparsing, so "1,5" stays as it is.
    EXPECT_EQ(sentHeadline("12.5", asset("tarvel:usdt")), "12.5 USD₮ sent");
    EXPECT_EQ(sentHeadline("1,5", asset("sol:usdc")), "1,5 USDC sent") << "the amount as typed";

    // Long recipients keep their first 6 and last 4 characters around an ellipsis, so evm42 shows
    // as "0xabcd…ef01". The 10-character "0x1234abcd" stays whole. The suffix depends on whether
    // the send is own-chain, bridge-out or another chain.
    const struct {
        const char* name;
        std::string to;
        ChainID chain;
        bool bridgeOut;
        const char* id;
        std::string line;
    } cases[] = {
        {"own chain", evm42, ChainID::tarvel, false, "tarvel:usdt", "to 0xabcd…ef01 · final"},
        {"bridge-out", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", ChainID::tron, true, "tarvel:usdt",
         "to TR7NHq…Lj6t on Tron · released by the Tarvel Bridge in seconds"},
        {"another chain", solanaAddress, ChainID::sol, false, "sol:usdc",
         "to 586Z7H…6HR5 on Solana · confirming on the network"},
        {"a short recipient whole", "0x1234abcd", ChainID::tarvel, false, "tarvel:usdt", "to 0x1234abcd · final"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentStatusLine(c.to, c.chain, c.bridgeOut, asset(c.id)), c.line) << c.name;
}

TEST(SentPage, TheLinkPrefersTheOwnChainReceipt)
{
    const TarvelNetwork network = TarvelNetwork::builtIn(TarvelNetwork::ID::mainnet);
    NetTx own;
    // The hash contains a path-traversal sequence to prove that the receipt URL keeps it inside
    // one segment.
    own.hash = "0xab/../cd";
    const SentTx onSolana{"5sig", "https://solscan.io/tx/5sig", ChainID::sol};
    const SentTx noURL{"5sig", nullopt, ChainID::sol};

    // When an own-chain receipt exists, it wins over the Solana link.
    const auto receipt = explorerLink(own, onSolana, network);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->title, "View on the explorer");
    EXPECT_EQ(receipt->url, own.receiptURL(network));
    EXPECT_EQ(receipt->url.find("/../"), std::string::npos) << "the server's hash stays one path segment";

    // Without an own receipt, the other chain's URL is used, but only if it has one; otherwise
    // there is no link.
    EXPECT_EQ(explorerLink(nullopt, onSolana, network),
              (ExplorerLink{"View on Solana's explorer", "https://solscan.io/tx/5sig"}));
    EXPECT_EQ(explorerLink(nullopt, noURL, network), nullopt);
    EXPECT_EQ(explorerLink(nullopt, nullopt, network), nullopt);
}

} // namespace
} // namespace tarvel
