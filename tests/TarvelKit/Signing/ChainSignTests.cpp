/*
 * Checks the JSON coding of ChainSign records: the exact text written for plain records, the names
 * of every Kind and Purpose, round trips through dumped and reparsed text, the authorisation
 * record's fields, and that null or unknown members decode as absent. throughText sends a record
 * through the same dump-and-parse path the records take in transit, so equality after it shows
 * that nothing is lost in the text form.
 */
#include "TarvelKit/Signing/ChainSign.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/support/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel {
namespace {

using nlohmann::json;

// Dumps to a string and parses it again, rather than decoding the json value directly, so numbers
// and strings must survive their written spelling and not just their in-memory value.
ChainSign throughText(const ChainSign& sign)
{
    return ChainSign::fromJSON(json::parse(sign.toJSON().dump()));
}

TEST(ChainSign, InitialiserRecordWritesOnlyThePlainFields)
{
    // The expected keys are in alphabetical order because nlohmann's default json object keeps its
    // keys sorted. Absent optional payloads write no key at all, not null.
    EXPECT_EQ(fixtures::plainChainSign().toJSON().dump(),
              R"({"chain":"base","decimals":6,"kind":"usdcAuth","purpose":"send",)"
              R"("symbol":"USDC","to":"0x1111111111111111111111111111111111111111",)"
              R"("token":"0x833589fcd6ea6c6cfe7c9d8e4b9f2ac5d3e1d7f3","units":"2500000"})");
    // A native-coin record is built without a token, so unlike the fixture above its text has no
    // "token" key.
    ChainSign native("btc", ChainSign::Kind::btc, ChainSign::Purpose::send, "bc1q", "1000", "BTC", 8);
    EXPECT_EQ(native.toJSON().dump(),
              R"({"chain":"btc","decimals":8,"kind":"btc","purpose":"send","symbol":"BTC","to":"bc1q","units":"1000"})");
}

TEST(ChainSign, EveryKindAndPurposeKeepsItsName)
{
    const std::pair<ChainSign::Kind, const char*> kinds[] = {
        {ChainSign::Kind::evmTx, "evmTx"},         {ChainSign::Kind::usdcAuth, "usdcAuth"},
        {ChainSign::Kind::solNative, "solNative"}, {ChainSign::Kind::solSPL, "solSPL"},
        {ChainSign::Kind::tron, "tron"},           {ChainSign::Kind::btc, "btc"},
    };
    const std::pair<ChainSign::Purpose, const char*> purposes[] = {
        {ChainSign::Purpose::send, "send"},
        {ChainSign::Purpose::approve, "approve"},
        {ChainSign::Purpose::swap, "swap"},
    };
    // Crosses all six kinds with all three purposes, giving 18 records; each is checked for both
    // names and must decode back equal.
    for (const auto& [kind, kindName] : kinds) {
        for (const auto& [purpose, purposeName] : purposes) {
            ChainSign sign("eth", kind, purpose, "0xab", "1", "ETH", 18);
            json encoded = sign.toJSON();
            EXPECT_EQ(encoded["kind"], kindName);
            EXPECT_EQ(encoded["purpose"], purposeName);
            EXPECT_EQ(ChainSign::fromJSON(encoded), sign);
        }
    }
}

TEST(ChainSign, EveryPayloadSurvivesTheTextForm)
{
    const ChainSign withEverything = fixtures::chainSignWithEveryPayload();
    EXPECT_EQ(throughText(withEverything), withEverything);
    EXPECT_EQ(throughText(fixtures::plainChainSign()), fixtures::plainChainSign());
    // Large and negative integers keep their exact value.
    ChainSign extremes = withEverything;
    // Sets decimals to the int64 minimum and validBefore to the uint64 maximum. The latter has 20
    // digits, more than a double holds exactly, so equality afterwards shows both stayed exact
    // integers through the text.
    extremes.decimals = std::numeric_limits<std::int64_t>::min();
    // Dereferences auth, which relies on chainSignWithEveryPayload having set it.
    extremes.auth->validBefore = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(throughText(extremes), extremes);
}

TEST(ChainSign, AuthorisationIsWrittenWithEveryField)
{
    // The constructor takes relayer, fee, validBefore, nonceA and nonceB in that order, as the
    // expected text pairs them. The keys are written sorted, and validBefore is written as a JSON
    // number while fee is written as a string.
    ChainSign::USDCAuth auth("0xre", "12000", 1767225600, "0xaa", "0xbb");
    EXPECT_EQ(auth.toJSON().dump(),
              R"({"fee":"12000","nonceA":"0xaa","nonceB":"0xbb","relayer":"0xre","validBefore":1767225600})");
}

TEST(ChainSign, NullOptionalsAndUnknownKeysAreAbsent)
{
    json encoded = fixtures::plainChainSign().toJSON();
    // Every optional payload key is set to an explicit null, and each must read as absent so that
    // the result still equals the plain fixture.
    for (const char* key : {"receiveText", "evm", "auth", "spl", "blockhash", "tronID", "tronRaw", "btcInputs",
                            "btcOutputs"})
        encoded[key] = nullptr;
    // "fee" is not a top-level member, so an object stored under it is skipped rather than
    // refused.
    encoded["fee"] = {{"nested", true}};
    EXPECT_EQ(ChainSign::fromJSON(encoded), fixtures::plainChainSign());
    // token is present in the plain fixture. Setting it to null clears it, which shows that null
    // means absent even for a key the record normally writes.
    encoded["token"] = nullptr;
    EXPECT_FALSE(ChainSign::fromJSON(encoded).token.has_value());
}

} // namespace
} // namespace tarvel
