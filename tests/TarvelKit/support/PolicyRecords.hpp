/*
 * Builds one valid ChainSign for each kind and purpose the Signer handles, along with the wallet's
 * own addresses and the parties it pays. Each factory returns a fresh record, so a test can change
 * a field without touching another test's copy. everyKind names every factory for tests that loop
 * over all of them. Tron records take their raw data from the protobuf writer in TronRawData.hpp,
 * so the transaction ID always matches the bytes.
 */
#pragma once

#include "TarvelKit/EVM/EVMCall.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "TarvelKit/support/TronRawData.hpp"

#include <string>
#include <vector>

namespace tarvel::fixtures::policy {

// The wallet as the Signer knows it, and the parties of its payments.
inline const std::string tronOwner = Base58Check::encode(concat({ByteString{0x41}, ByteString(20, 0x11)}));
// A Tron address is Base58Check over the 0x41 prefix and a 20-byte account; repeating a single
// byte gives distinct parties whose bytes are easy to tell apart.
inline const std::string tronRecipient = Base58Check::encode(concat({ByteString{0x41}, ByteString(20, 0x22)}));
inline const std::string tronAttacker = Base58Check::encode(concat({ByteString{0x41}, ByteString(20, 0x66)}));
inline const std::string solOwner = "FVen3X669xLzsi6N2V91DoiyzHzg1uAgqiT8jZ9nS96Z";
inline const std::string solRecipient = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
inline const std::string solSponsor = "Hq9ZB1R2sMgkXbumA4ZxCwCRJiZKvGdMCC9vgRcBr4Cm";
inline const std::string solBlockhash = "EETubP5AKHgjPAhzPAFcb8BAY1hMH639CWCFTqi3hq1k";
inline const std::string usdcMint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
inline const std::string usdtMint = "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB";
inline const std::string btcOwner = "bc1q9d4ywgfnd8h43da5tpcxcn6ajv590cg6d3tg6axemvljvt2k76zs50tv4q";
inline const std::string btcRecipient = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

// The wallet's own address on each of the four networks, with the EVM one written in mixed case.
inline const ChainPolicy::Own own("0x52908400098527886E0F7030069857D2E4169EE7", tronOwner, solOwner, btcOwner);

inline const std::string recipient = "0x1111111111111111111111111111111111111111";
// An EVM address whose hex letters mix upper and lower case.
inline const std::string recipientMixed = "0x1111111111111111111111111111111111111aBc";
inline const std::string attacker = "0x6666666666666666666666666666666666666666";
inline const std::string relayer = "0x2222222222222222222222222222222222222222";
inline const std::string router = "0x1231deb6f5749ef6ce6943a275a1d3e7486f4eae";
// The same address as router, with its letters in upper case.
inline const std::string routerUpper = "0x1231DEB6F5749EF6CE6943A275A1D3E7486F4EAE";
inline const std::string baseUSDC = "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913";
inline const std::string arbUSDC = "0xaf88d065e77c8cc2239327c5edb3a432268e5831";
inline const std::string bscUSDT = "0x55d398326f99059ff775485246999027b3197955";
// Call data of a router method that is neither a transfer nor an approval.
inline const std::string routerCall = "0x4630a0d8" + std::string(128, '0');
// A fixed Unix time in seconds, so deadlines built from it, such as now + 600 below, are the same
// on every run.
inline constexpr std::uint64_t now = 1767225600;

using Kind = ChainSign::Kind;
using Purpose = ChainSign::Purpose;

// One valid record of each kind and purpose, as the app's send, swap and bridge code build them.

inline ChainSign evmTokenSend()
{
    // 2500000 at 6 decimals is 2.5 USDC; the call data transfers that same amount to the same
    // recipient the record names, so the two agree.
    ChainSign sign("base", Kind::evmTx, Purpose::send, recipient, "2500000", "USDC", 6, baseUSDC);
    sign.evm = EVMTx::make(8453, 7, "1000000", "2000000000", std::nullopt, 65000, baseUSDC, "0",
                           EVMCall::transferData(recipient, UInt256(2500000)));
    return sign;
}

inline ChainSign evmCoinSend()
{
    // 1000000000000000000 at 18 decimals is 1 ETH, sent as the transaction's value with empty call
    // data to the mixed-case recipient the record names.
    ChainSign sign("eth", Kind::evmTx, Purpose::send, recipientMixed, "1000000000000000000", "ETH", 18);
    sign.evm = EVMTx::make(1, 3, std::nullopt, std::nullopt, "20000000000", 21000, recipientMixed,
                           "1000000000000000000", "");
    return sign;
}

inline ChainSign evmApproval()
{
    // An approval names the spender as its counterparty: 100000000 at 6 decimals lets the router
    // spend 100 USDC, the same amount in the record and in the call data.
    ChainSign sign("arb", Kind::evmTx, Purpose::approve, router, "100000000", "USDC", 6, arbUSDC);
    sign.evm = EVMTx::make(42161, 1, "0", "100000000", std::nullopt, 60000, arbUSDC, "0",
                           EVMCall::approveData(router, UInt256(100000000)));
    return sign;
}

inline ChainSign evmTokenSwap()
{
    // The swap transaction goes to the router with zero value and opaque router call data;
    // receiveText holds the expected return only as text. 5000000000000000000 at 18 decimals is 5
    // USDT.
    ChainSign sign("bsc", Kind::evmTx, Purpose::swap, router, "5000000000000000000", "USDT", 18, bscUSDT);
    sign.receiveText = "about 0.008 BNB";
    sign.evm = EVMTx::make(56, 12, std::nullopt, std::nullopt, "1000000000", 400000, router, "0", routerCall);
    return sign;
}

inline ChainSign evmCoinSwap()
{
    // When the coin itself is sold, the transaction's value equals the record's amount,
    // 10000000000000000 wei or 0.01 ETH, sent to the router.
    ChainSign sign("eth", Kind::evmTx, Purpose::swap, router, "10000000000000000", "ETH", 18);
    sign.evm = EVMTx::make(1, 4, "1000000000", "30000000000", std::nullopt, 300000, router, "10000000000000000",
                           routerCall);
    return sign;
}

inline ChainSign usdcAuthorization()
{
    // 25000000 at 6 decimals is 25 USDC; the authorization names the relayer and two 32-byte hex
    // values made of repeated digits.
    ChainSign sign("base", Kind::usdcAuth, Purpose::send, recipient, "25000000", "USDC", 6, baseUSDC);
    sign.auth = ChainSign::USDCAuth(relayer, "350000", now + 600, "0x" + std::string(64, 'a'),
                                    "0x" + std::string(64, 'b'));
    return sign;
}

inline ChainSign solNativeSend()
{
    // 1500000000 at 9 decimals is 1.5 SOL; the only payload this native send carries is the
    // blockhash.
    ChainSign sign("sol", Kind::solNative, Purpose::send, solRecipient, "1500000000", "SOL", 9);
    sign.blockhash = solBlockhash;
    return sign;
}

inline ChainSign solTokenSend()
{
    // The SPL payload repeats the record's recipient, mint and amount, sends from the wallet's own
    // address, and names a sponsor alongside.
    ChainSign sign("sol", Kind::solSPL, Purpose::send, solRecipient, "2500000", "USDC", 6, usdcMint);
    SolanaTx::SPLSend spl;
    spl.v = 1;
    spl.from = solOwner;
    spl.to = solRecipient;
    spl.mint = usdcMint;
    spl.amount = "2500000";
    spl.fee = "30000";
    spl.sponsor = solSponsor;
    spl.blockhash = solBlockhash;
    spl.createTo = true;
    spl.cuLimit = 60000;
    spl.cuPrice = 1000;
    spl.exp = 1767225600.25;
    spl.memo = "invoice 7";
    sign.spl = spl;
    return sign;
}

// The ID is the SHA-256 of the same bytes that are stored as hex, so the two always agree.
inline void setTronRaw(ChainSign& sign, const ByteString& raw)
{
    sign.tronID = idOf(raw);
    sign.tronRaw = Bytes::hex(raw);
}

inline ChainSign tronCoinSend()
{
    ChainSign sign("tron", Kind::tron, Purpose::send, tronRecipient, "1500000", "TRX", 6);
    // 1500000 sun at 6 decimals is 1.5 TRX, moved from the wallet's owner address to the
    // recipient.
    setTronRaw(sign, rawData({nativeTransfer(tronOwner, tronRecipient, 1500000)}));
    return sign;
}

inline ChainSign tronTokenSend()
{
    const std::string usdt(TronTx::usdtContract);
    ChainSign sign("tron", Kind::tron, Purpose::send, tronRecipient, "2500000", "USDT", 6, usdt);
    // The TRC-20 call moves 2500000 units, which is 2.5 USDT, from the owner to the recipient
    // through the token contract that the record also names.
    setTronRaw(sign, rawData({tokenContract(
                         tokenCallParameter(tronOwner, usdt, tronRecipient, 2500000))}));
    return sign;
}

inline ChainSign bitcoinSend()
{
    ChainSign sign("btc", Kind::btc, Purpose::send, btcRecipient, "50000", "BTC", 8);
    // Inputs total 90000 + 546 = 90546 and outputs total 50000 + 39000 = 89000, leaving 1546 as
    // the fee; the 39000 output returns change to the owner.
    sign.btcInputs = std::vector<BitcoinTx::Input>{{std::string(64, 'd'), 1, 90000}, {std::string(64, 'e'), 0, 546}};
    sign.btcOutputs = std::vector<BitcoinTx::Output>{{btcRecipient, 50000}, {btcOwner, 39000}};
    return sign;
}

struct Record {
    const char* name;
    ChainSign (*make)();
};

// Holds one entry for each factory above, eleven in all; a new record is built on every call
// through make.
inline const Record everyKind[] = {
    {"EVM token send", evmTokenSend},     {"EVM coin send", evmCoinSend},
    {"EVM approval", evmApproval},        {"EVM token swap", evmTokenSwap},
    {"EVM coin swap", evmCoinSwap},       {"USDC authorization", usdcAuthorization},
    {"SOL send", solNativeSend},          {"Solana token send", solTokenSend},
    {"TRX send", tronCoinSend},           {"Tron USDT send", tronTokenSend},
    {"Bitcoin send", bitcoinSend},
};

} // namespace tarvel::fixtures::policy
