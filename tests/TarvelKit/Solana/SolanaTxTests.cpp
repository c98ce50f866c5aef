/*
 * Tests the SolanaTx helpers layer by layer: byte encoders, address parsing, associated token
 * account derivation, the ordered instruction list built from an SPLSend, and message compilation
 * into header, accounts, blockhash and instructions. Native transfers, signed transactions and
 * SPLSend JSON coding are checked as well. Most cases start from plainSend and change one field,
 * then read either the thrown Problem text through problemText or exact bytes at known offsets.
 * Sponsored-send vectors come from a JSON file under TARVEL_TEST_DATA and pin whole messages byte
 * for byte.
 */
#include "TarvelKit/Solana/SolanaTx.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Solana/SolanaKey.hpp"

#include <openssl/evp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace tarvel {
namespace {

// Wallets: the public keys of the RFC 8032 Ed25519 test vectors 1, 2 and 3.
const std::string walletA = "FVen3X669xLzsi6N2V91DoiyzHzg1uAgqiT8jZ9nS96Z";
const std::string walletB = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
const std::string walletC = "Hyx62wPQGyvXCoihZq1BrbUjBRh2LuNxWiiqMkfAuSZr";
const std::string usdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string usdt = "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB";
const std::string blockhash = "4ruaGCyaofHWGxPFXFVjuEJCdfBGZ2wCtEx6LzdzVqtV";

// Expected token accounts, worked out apart from this code with a full point decoding that
// computes x (rather than the square test used here). The first needs bump 255, the next two
// step down to bumps 254 and 253 past on-curve hashes.
const std::string walletAUSDCAccount = "HU2S9ByyqbnCD2SVfvr9qoLtDTtyTnMZoMaw1xpr6cTb";
const std::string walletBUSDCAccount = "HKpJMFu3s2nEZ6WofQc3Xbb4RwGFb9AzTKdNwuZSvGGq";
const std::string walletCUSDCAccount = "HNA9kTNttnnh4t7nxDAAwjnjDXq3j7ArEJMUSXfTtD7F";

// These 31- and 33-byte values are valid Base58, so a refusal of them must come from the length
// check rather than the alphabet check.
const std::string shortValue = Base58::encode(ByteString(31, 0x5a));
const std::string longValue = Base58::encode(ByteString(33, 0x5a));

// Returns the what() text of a SolanaTx::Problem, or "no problem" when nothing is thrown; any
// other exception type escapes and fails the test.
std::string problemText(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const SolanaTx::Problem& problem) {
        return problem.what();
    }
    return "no problem";
}

// The baseline send has fee "0", no memo and no account creation, so it yields only the two budget
// instructions and one token transfer.
SolanaTx::SPLSend plainSend()
{
    SolanaTx::SPLSend send;
    send.v = 1;
    send.from = walletA;
    send.to = walletB;
    send.mint = usdc;
    send.amount = "1500000";
    send.fee = "0";
    send.sponsor = walletC;
    send.blockhash = blockhash;
    send.cuLimit = 60000;
    send.cuPrice = 1000;
    // The fractional expiry makes the JSON round-trip test prove that exp is kept as a double.
    send.exp = 1767225600.5;
    return send;
}

// Each byte carries seven bits, low bits first, with the high bit set when more bytes follow; for
// example 0x3fff becomes 0x7f|0x80 = 0xff and then 0x7f, and 0xffff needs a third byte of 0x03.
TEST(SolanaTxEncoders, CompactU16)
{
    struct Case {
        std::uint16_t value;
        ByteString bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {0x7f, {0x7f}},
        {0x80, {0x80, 0x01}},
        {0xff, {0xff, 0x01}},
        {0x3fff, {0xff, 0x7f}},
        {0x4000, {0x80, 0x80, 0x01}},
        {0xffff, {0xff, 0xff, 0x03}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SolanaTx::compactU16(c.value), c.bytes) << c.value;
}

TEST(SolanaTxEncoders, LittleEndian)
{
    EXPECT_EQ(SolanaTx::littleEndian32(0x01020304), (ByteString{4, 3, 2, 1}));
    EXPECT_EQ(SolanaTx::littleEndian64(0x0102030405060708), (ByteString{8, 7, 6, 5, 4, 3, 2, 1}));
    // The largest value must come out as eight 0xff bytes with no truncation.
    EXPECT_EQ(SolanaTx::littleEndian64(UINT64_MAX), ByteString(8, 0xff));
}

TEST(SolanaTxAddress, OnlyWalletAddressesAreValid)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {walletA, true},
        {walletB, true},
        {usdc, true},                           // mints are ordinary key pairs
        {std::string(SolanaTx::systemProgram), true}, // 32 zero bytes encode a point
        {walletAUSDCAccount, false},            // program-derived
        {std::string(SolanaTx::computeBudgetProgram), false},
        {" " + walletA, false},
        {walletA + " ", false},
        {shortValue, false},
        {longValue, false},
        {"", false},
        {"0" + walletA.substr(1), false},       // not in the alphabet
    };
    for (const auto& c : cases)
        EXPECT_EQ(SolanaTx::isValidAddress(c.text), c.valid) << '"' << c.text << '"';
}

TEST(SolanaTxAddress, BytesOfAnyThirtyTwoByteAccount)
{
    // Unlike isValidAddress, addressBytes accepts any text that decodes to 32 bytes, including
    // off-curve program-derived accounts.
    EXPECT_EQ(SolanaTx::addressBytes(SolanaTx::systemProgram), ByteString(32, 0));
    EXPECT_EQ(Bytes::hex(SolanaTx::addressBytes(SolanaTx::tokenProgram)),
              "06ddf6e1d765a193d9cbe146ceeb79ac1cb485ed5f5b37913a8cf5857eff00a9");
    EXPECT_EQ(SolanaTx::addressBytes(walletAUSDCAccount).size(), 32u);

    // Cases cover empty text, wrong lengths, a character outside the Base58 alphabet, and a
    // leading space; each must produce the same message.
    for (const std::string& bad : {std::string(), shortValue, longValue, "I" + walletA.substr(1), " " + walletA})
        EXPECT_EQ(problemText([&] { SolanaTx::addressBytes(bad); }), "Bad Solana address.") << bad;
}

TEST(SolanaTxTokenAccount, DerivesTheAssociatedTokenAccount)
{
    struct Case {
        std::string owner, mint, account;
    };
    const Case cases[] = {
        {walletA, usdc, walletAUSDCAccount},
        {walletB, usdc, walletBUSDCAccount},
        {walletC, usdc, walletCUSDCAccount},
        {walletA, usdt, "D2iy7FM23h5qpEqFd9kTiJdyH1e14ogNMWM9ccKpchCc"},
    };
    for (const auto& c : cases) {
        const auto account = SolanaTx::associatedTokenAccount(c.owner, c.mint);
        EXPECT_EQ(account, c.account) << c.owner << " " << c.mint;
        // Every derived token account is off the curve, so the wallet-address check must reject
        // it.
        EXPECT_FALSE(SolanaTx::isValidAddress(account));
    }
}

TEST(SolanaTxTokenAccount, RefusesBadOwnerOrMint)
{
    EXPECT_EQ(problemText([] { SolanaTx::associatedTokenAccount("", usdc); }), "Bad Solana address.");
    EXPECT_EQ(problemText([] { SolanaTx::associatedTokenAccount(walletA, longValue); }), "Bad Solana address.");
}

TEST(SolanaTxInstructions, ChecksInOrder)
{
    struct Case {
        const char* name;
        std::function<void(SolanaTx::SPLSend&)> change;
        const char* problem;
    };
    const Case cases[] = {
        {"unknown mint is refused before the amounts",
         [](auto& s) { s.mint = "So11111111111111111111111111111111111111112"; s.amount = "x"; }, "Unsupported token."},
        {"empty amount", [](auto& s) { s.amount = ""; }, "Bad amount."},
        {"sign alone", [](auto& s) { s.amount = "+"; }, "Bad amount."},
        {"negative", [](auto& s) { s.amount = "-1"; }, "Bad amount."},
        {"fraction", [](auto& s) { s.amount = "1.5"; }, "Bad amount."},
        {"space", [](auto& s) { s.amount = " 1"; }, "Bad amount."},
        {"non-ASCII digit", [](auto& s) { s.amount = "\xd9\xa1"; }, "Bad amount."},
        {"overflow", [](auto& s) { s.amount = "18446744073709551616"; }, "Bad amount."},
        {"bad fee", [](auto& s) { s.fee = "abc"; }, "Bad amount."},
        {"empty fee", [](auto& s) { s.fee = ""; }, "Bad amount."},
        {"bad amounts are refused before addresses", [](auto& s) { s.fee = ""; s.from = "bad"; }, "Bad amount."},
        {"bad sender", [](auto& s) { s.from = "bad"; }, "Bad Solana address."},
        {"bad recipient", [](auto& s) { s.to = shortValue; }, "Bad Solana address."},
        {"bad sponsor, even without a fee", [](auto& s) { s.sponsor = ""; }, "Bad Solana address."},
    };
    for (const auto& c : cases) {
        auto send = plainSend();
        c.change(send);
        // Each case changes one field of a fresh plainSend, so only its own problem can trigger.
        EXPECT_EQ(problemText([&] { SolanaTx::instructions(send); }), c.problem) << c.name;
    }
}

TEST(SolanaTxInstructions, AcceptsEveryWellFormedAmount)
{
    // A leading plus, leading zeros and exactly 2^64−1 are all accepted; the overflow case above
    // shows one more is refused.
    for (const char* amount : {"0", "+0", "007", "+18446744073709551615", "18446744073709551615"}) {
        auto send = plainSend();
        send.amount = amount;
        EXPECT_NO_THROW(SolanaTx::instructions(send)) << amount;
    }
}

TEST(SolanaTxInstructions, OptionsAddTheirInstructions)
{
    const auto programs = [](const SolanaTx::SPLSend& send) {
        std::vector<std::string> list;
        for (const auto& ix : SolanaTx::instructions(send))
            list.push_back(ix.program);
        return list;
    };
    const std::string budget(SolanaTx::computeBudgetProgram), token(SolanaTx::tokenProgram),
        ata(SolanaTx::associatedTokenProgram), memo(SolanaTx::memoProgram);

    auto send = plainSend();
    EXPECT_EQ(programs(send), (std::vector{budget, budget, token}));

    send.memo = "";
    // An empty memo string counts as no memo, unlike a missing fee, which is an error.
    EXPECT_EQ(programs(send), (std::vector{budget, budget, token})) << "an empty memo adds nothing";

    send.memo = "thanks";
    send.fee = "10";
    send.createTo = true;
    send.createFee = true;
    // With a nonzero fee and both creation flags, the order becomes two budget instructions, both
    // account creations, the main transfer, the memo, and the fee transfer last.
    EXPECT_EQ(programs(send), (std::vector{budget, budget, ata, ata, token, memo, token}));
}

TEST(SolanaTxInstructions, AccountCreationAndTransfers)
{
    auto send = plainSend();
    send.fee = "25000";
    send.createTo = true;
    send.createFee = true;
    send.memo = "thanks";
    const auto list = SolanaTx::instructions(send);
    ASSERT_EQ(list.size(), 7u);
    using Meta = SolanaTx::Meta;
    const std::string system(SolanaTx::systemProgram), token(SolanaTx::tokenProgram);

    // Opcode 0x02 followed by cuLimit 60000 = 0xea60 as four little-endian bytes: 60 ea 00 00.
    EXPECT_EQ(list[0].data, (ByteString{0x02, 0x60, 0xea, 0x00, 0x00}));
    // Opcode 0x03 followed by cuPrice 1000 = 0x03e8 as eight little-endian bytes.
    EXPECT_EQ(list[1].data, (ByteString{0x03, 0xe8, 0x03, 0, 0, 0, 0, 0, 0}));
    // The recipient's account is created with walletC as the writable signer that pays, the new
    // account writable, and the owner, mint, system and token programs read-only; data 0x01
    // selects the variant.
    EXPECT_EQ(list[2].keys, (std::vector<Meta>{{walletC, true, true}, {walletBUSDCAccount, false, true},
                                                {walletB, false, false}, {usdc, false, false},
                                                {system, false, false}, {token, false, false}}));
    EXPECT_EQ(list[2].data, ByteString{0x01});
    EXPECT_EQ(list[3].keys[1], (Meta{walletCUSDCAccount, false, true}));
    EXPECT_EQ(list[3].keys[2], (Meta{walletC, false, false}));
    EXPECT_EQ(list[4].keys, (std::vector<Meta>{{walletAUSDCAccount, false, true}, {usdc, false, false},
                                                {walletBUSDCAccount, false, true}, {walletA, true, false}}));
    // Opcode 0x0c, then amount 1500000 = 0x16e360 as eight little-endian bytes (60 e3 16 …), then
    // a final byte of 6.
    EXPECT_EQ(list[4].data, (ByteString{0x0c, 0x60, 0xe3, 0x16, 0, 0, 0, 0, 0, 6}));
    EXPECT_EQ(list[5].data, ByteString({'t', 'h', 'a', 'n', 'k', 's'}));
    EXPECT_EQ(list[6].keys[2], (Meta{walletCUSDCAccount, false, true}));
    // The fee transfer carries 25000 = 0x61a8 and goes to the sponsor's token account.
    EXPECT_EQ(list[6].data, (ByteString{0x0c, 0xa8, 0x61, 0, 0, 0, 0, 0, 0, 6}));
}

TEST(SolanaTxCompile, MergesFlagsOfARepeatedKey)
{
    using Ix = SolanaTx::Ix;
    const std::string token(SolanaTx::tokenProgram);
    // walletB is read-only first and writable later; usdc is a signer read-only in one place only.
    const std::vector<Ix> list{
        {token, {{walletB, false, false}, {usdc, true, false}}, {0xaa}},
        {token, {{walletB, false, true}, {walletC, false, false}}, {}},
    };
    // walletA is the payer, so it comes first as a writable signer even though no instruction
    // names it.
    const auto message = SolanaTx::compile(walletA, blockhash, list);
    // The token program is first seen after the first instruction's keys, before walletC.
    const std::vector<std::string> order{walletA, usdc, walletB, token, walletC};
    // Header 3, account count 1, five 32-byte keys, blockhash 32, instruction count 1, then the
    // first instruction (program, key count, two indexes, data length, one data byte) and the
    // second (program, key count, two indexes, empty data length).
    ASSERT_EQ(message.size(), 3 + 1 + 32 * 5 + 32 + 1 + (1 + 1 + 2 + 1 + 1) + (1 + 1 + 2 + 1));
    // Two signers (walletA, usdc), one of them read-only (usdc), two read-only non-signers (token,
    // walletC), five keys in all; walletB counts as writable because its flags are merged across
    // instructions.
    EXPECT_EQ(ByteString(message.begin(), message.begin() + 4), (ByteString{2, 1, 2, 5}));
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(ByteString(message.begin() + 4 + 32 * i, message.begin() + 36 + 32 * i),
                  SolanaTx::addressBytes(order[i]))
            << i;
    const ByteString tail(message.end() - 12, message.end());
    // Instruction count 2; then program 3, two keys at indexes 2 and 1, one data byte 0xaa; then
    // program 3, keys 2 and 4, data length 0.
    EXPECT_EQ(tail, (ByteString{0x02, 3, 2, 2, 1, 1, 0xaa, 3, 2, 2, 4, 0}));
}

TEST(SolanaTxCompile, PayerStaysFirstWhenItAlsoAppearsInInstructions)
{
    const std::vector<SolanaTx::Ix> list{
        {std::string(SolanaTx::memoProgram), {{walletB, true, true}, {walletA, false, false}}, {}}};
    const auto message = SolanaTx::compile(walletA, blockhash, list);
    // walletA is merged as a writable signer and stays at index 0 even though the instruction
    // lists it as read-only and after walletB; the header reads two signers, none read-only, one
    // read-only non-signer (the memo program).
    EXPECT_EQ(ByteString(message.begin(), message.begin() + 4), (ByteString{2, 0, 1, 3}));
    EXPECT_EQ(ByteString(message.begin() + 4, message.begin() + 36), SolanaTx::addressBytes(walletA));
}

TEST(SolanaTxCompile, RefusesBadKeysAndOversizedMessages)
{
    const std::string memo(SolanaTx::memoProgram);
    EXPECT_EQ(problemText([&] { SolanaTx::compile(walletA, blockhash, {{memo, {{"nope", false, false}}, {}}}); }),
              "Bad Solana address.");
    EXPECT_EQ(problemText([&] { SolanaTx::compile(walletA, "short", {}); }), "Bad Solana address.");
    EXPECT_EQ(problemText([&] { SolanaTx::compile("", blockhash, {}); }), "Bad Solana address.");

    // Payer, program and 255 more: 257 accounts cannot be indexed by one byte.
    SolanaTx::Ix crowded{memo, {}, {}};
    for (int i = 0; i < 255; ++i) {
        ByteString key(32, 0);
        // The first byte varies with i and the second is always 1, so the keys differ from each
        // other and from the all-zero system key.
        key[0] = std::uint8_t(i);
        key[1] = 1;
        crowded.keys.push_back({Base58::encode(key), false, true});
    }
    EXPECT_EQ(problemText([&] { SolanaTx::compile(walletA, blockhash, {crowded}); }),
              "Too many accounts in one Solana message.");
    crowded.keys.pop_back();
    // 256 accounts need a two-byte compact count (0x80 0x02), as do the instruction's 254 keys;
    // each index still fits in one byte because 255 is the highest.
    EXPECT_EQ(SolanaTx::compile(walletA, blockhash, {crowded}).size(), 3u + 2 + 32 * 256 + 32 + 1 + 1 + 2 + 254 + 1);
}

struct SponsoredCase {
    std::string name;
    nlohmann::json send;
    std::size_t instructionCount;
    std::vector<std::string> accounts;
    std::string message;
};

std::vector<SponsoredCase> sponsoredCases()
{
    std::ifstream file(TARVEL_TEST_DATA "/solana_sponsored_sends.json");
    std::vector<SponsoredCase> cases;
    for (const auto& item : nlohmann::json::parse(file))
        cases.push_back({item.at("name"), item.at("send"), item.at("instructionCount"), item.at("accounts"),
                         item.at("message")});
    return cases;
}

TEST(SolanaTxMessage, SponsoredSendsCompileToKnownBytes)
{
    const auto cases = sponsoredCases();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto send = SolanaTx::SPLSend::fromJSON(c.send);
        EXPECT_EQ(SolanaTx::instructions(send).size(), c.instructionCount) << c.name;
        const auto message = SolanaTx::message(send);
        EXPECT_EQ(Bytes::hex(message), c.message) << c.name;
        // Building twice must give identical bytes, so account ordering cannot depend on anything
        // that varies between runs.
        EXPECT_EQ(SolanaTx::message(send), message) << c.name << ": the same bytes every time";
        ASSERT_GE(message.size(), 4 + 32 * c.accounts.size()) << c.name;
        // Byte 3 is the compact account count; reading it as one byte holds only while there are
        // fewer than 128 accounts.
        EXPECT_EQ(message[3], c.accounts.size()) << c.name;
        for (std::size_t i = 0; i < c.accounts.size(); ++i)
            EXPECT_EQ(Base58::encode(ByteView(message).subspan(4 + 32 * i, 32)), c.accounts[i]) << c.name << " #" << i;
    }
}

TEST(SolanaTxMessage, PlainTokenSendListsAccountsByClass)
{
    auto send = plainSend();
    send.fee = "25000";
    const auto message = SolanaTx::message(send);
    // Two signers (the sponsor walletC as payer, then sender walletA), one of them read-only
    // (walletA), three read-only non-signers, eight accounts.
    EXPECT_EQ(ByteString(message.begin(), message.begin() + 4), (ByteString{2, 1, 3, 8}));
    // Accounts are grouped by class: writable signers, read-only signers, writable token accounts,
    // then read-only programs and mint.
    const std::vector<std::string> order{walletC, walletA, walletAUSDCAccount, walletBUSDCAccount, walletCUSDCAccount,
                                         std::string(SolanaTx::computeBudgetProgram), usdc,
                                         std::string(SolanaTx::tokenProgram)};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(Base58::encode(ByteView(message).subspan(4 + 32 * i, 32)), order[i]) << i;
}

TEST(SolanaTxNative, TransferLayout)
{
    const auto message = SolanaTx::nativeTransferMessage(walletA, walletB, 1'000'000'001, blockhash);
    // One signer, none read-only, one read-only non-signer (the all-zero system program), three
    // keys, blockhash, one instruction with program index 2, accounts 0 and 1, and 12 data bytes:
    // a four-byte tag 2 then 1000000001 = 0x3b9aca01 little-endian.
    const ByteString expected = concat({
        ByteString{0x01, 0x00, 0x01, 0x03},
        SolanaTx::addressBytes(walletA),
        SolanaTx::addressBytes(walletB),
        ByteString(32, 0),
        SolanaTx::addressBytes(blockhash),
        ByteString{0x01, 0x02, 0x02, 0x00, 0x01, 0x0c, 0x02, 0x00, 0x00, 0x00},
        ByteString{0x01, 0xca, 0x9a, 0x3b, 0x00, 0x00, 0x00, 0x00},
    });
    EXPECT_EQ(message.size(), 150u);
    EXPECT_EQ(message, expected);

    // Sending to oneself still yields 150 bytes, with walletA filling the second account slot as
    // well.
    const auto toSelf = SolanaTx::nativeTransferMessage(walletA, walletA, 0, blockhash);
    EXPECT_EQ(toSelf.size(), 150u);
    EXPECT_EQ(ByteString(toSelf.begin() + 36, toSelf.begin() + 68), SolanaTx::addressBytes(walletA));
}

TEST(SolanaTxNative, RefusesBadAddresses)
{
    // "x0" uses a character outside the Base58 alphabet; the other cases give an empty recipient
    // and an over-long blockhash.
    EXPECT_EQ(problemText([] { SolanaTx::nativeTransferMessage("x0", walletB, 1, blockhash); }), "Bad Solana address.");
    EXPECT_EQ(problemText([] { SolanaTx::nativeTransferMessage(walletA, "", 1, blockhash); }), "Bad Solana address.");
    EXPECT_EQ(problemText([] { SolanaTx::nativeTransferMessage(walletA, walletB, 1, walletA + "1"); }),
              "Bad Solana address.");
}

// This helper takes the signature before the message, unlike the one in the key tests.
bool verifies(ByteView publicKey, ByteView signature, ByteView message)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

TEST(SolanaTxSigned, SignatureOverTheMessageVerifies)
{
    // The seed of RFC 8032 test 1, whose public key is walletA.
    const SolanaKey key(*Bytes::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    ASSERT_EQ(key.address(), walletA);
    const auto message = SolanaTx::nativeTransferMessage(key.address(), walletB, 5000, blockhash);
    const auto signature = key.sign(message);

    const auto transaction = SolanaTx::signedTransaction(message, signature);
    // Signature count 1, then a 64-byte signature, then the 150-byte message.
    ASSERT_EQ(transaction.size(), 215u);
    EXPECT_EQ(transaction[0], 0x01);
    // Everything after the count byte and the signature is the signed message, so the signature
    // must verify over exactly those bytes.
    const ByteView signedPart = ByteView(transaction).subspan(65);
    EXPECT_TRUE(verifies(SolanaTx::addressBytes(walletA), ByteView(transaction).subspan(1, 64), signedPart));

    auto altered = message;
    altered.back() ^= 1;
    EXPECT_FALSE(verifies(SolanaTx::addressBytes(walletA), signature, altered));
}

TEST(SolanaTxSPLSendJSON, RoundTripsAndOmitsAbsentMemo)
{
    auto send = plainSend();
    const nlohmann::json encoded = send.toJSON();
    // An absent memo is left out of the JSON rather than written as null.
    EXPECT_FALSE(encoded.contains("memo"));
    EXPECT_EQ(encoded.at("cuPrice"), 1000);
    EXPECT_EQ(SolanaTx::SPLSend::fromJSON(nlohmann::json::parse(encoded.dump())), send);

    send.memo = "";
    send.cuPrice = UINT64_MAX;
    send.cuLimit = UINT32_MAX;
    // A negative v and the largest cuPrice and cuLimit must survive the round-trip unchanged, and
    // an empty memo must stay present.
    send.v = -3;
    EXPECT_EQ(SolanaTx::SPLSend::fromJSON(nlohmann::json::parse(send.toJSON().dump())), send);
}

TEST(SolanaTxSPLSendJSON, ReadsWhatTheRelaySends)
{
    auto json = plainSend().toJSON();
    json["extra"] = {{"ignored", true}};
    // Unknown keys are ignored, a null memo reads as absent, and an integer exp is accepted as a
    // double.
    json["memo"] = nullptr;
    json["exp"] = 1767225600;
    const auto send = SolanaTx::SPLSend::fromJSON(json);
    EXPECT_FALSE(send.memo.has_value());
    EXPECT_EQ(send.exp, 1767225600.0);
}

TEST(SolanaTxSPLSendJSON, RefusesMissingOrMistypedKeys)
{
    struct Case {
        const char* key;
        nlohmann::json value; // null here means: remove the key
    };
    const Case cases[] = {
        {"v", nullptr}, {"from", nullptr}, {"blockhash", nullptr}, {"createTo", nullptr}, {"exp", nullptr},
        {"v", 1.5}, {"v", "1"}, {"amount", 1500000}, {"createFee", 1}, {"cuLimit", -1},
        {"cuLimit", 4294967296ull}, {"cuLimit", 60000.0}, {"cuPrice", "1000"}, {"exp", "soon"}, {"memo", 5},
    };
    for (const auto& c : cases) {
        auto json = plainSend().toJSON();
        if (c.value.is_null())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        // Every missing or mistyped key must raise DecodingError, not a SolanaTx::Problem.
        EXPECT_THROW(SolanaTx::SPLSend::fromJSON(json), DecodingError) << c.key << " " << c.value.dump();
    }
}

} // namespace
} // namespace tarvel
