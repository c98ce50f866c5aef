/*
 * Builds ChainSign records for tests of how a record is coded: a bare USDC send on Base, and the
 * same send with every optional field and every network's payload filled in.
 */
#pragma once

#include "TarvelKit/Signing/ChainSign.hpp"

namespace tarvel::fixtures {

// A USDC payment on Base as the send preparation builds it, before any payload is set.
inline ChainSign plainChainSign()
{
    return ChainSign("base", ChainSign::Kind::usdcAuth, ChainSign::Purpose::send,
                     "0x1111111111111111111111111111111111111111", "2500000", "USDC", 6,
                     "0x833589fcd6ea6c6cfe7c9d8e4b9f2ac5d3e1d7f3");
}

// Every optional field present, payloads of every network included: no real record carries
// them all, but the coding must carry each one.
inline ChainSign chainSignWithEveryPayload()
{
    // Starting from the plain record keeps the kind, purpose, recipient and amount of the USDC
    // send.
    ChainSign sign = plainChainSign();
    sign.receiveText = "about 2.49 USDT";
    // The call data is the ERC-20 transfer selector, the recipient padded to 32 bytes, and
    // 0x2625a0, which is 2500000, the record's own amount.
    sign.evm = EVMTx::make(8453, 7, "1000000", "2000000000", std::nullopt, 65000,
                           "0x833589fcd6ea6c6cfe7c9d8e4b9f2ac5d3e1d7f3", "0",
                           "0xa9059cbb0000000000000000000000001111111111111111111111111111111111111111"
                           "00000000000000000000000000000000000000000000000000000000002625a0");
    sign.auth = ChainSign::USDCAuth("0x2222222222222222222222222222222222222222", "12000", 1767225600,
                                    "0x" + std::string(64, 'a'), "0x" + std::string(64, 'b'));
    SolanaTx::SPLSend spl;
    spl.v = 1;
    spl.from = "FVen3X669xLzsi6N2V91DoiyzHzg1uAgqiT8jZ9nS96Z";
    spl.to = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
    spl.mint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
    spl.amount = "2500000";
    spl.fee = "30000";
    spl.sponsor = "Hq9ZB1R2sMgkXbumA4ZxCwCRJiZKvGdMCC9vgRcBr4Cm";
    spl.blockhash = "EETubP5AKHgjPAhzPAFcb8BAY1hMH639CWCFTqi3hq1k";
    spl.createTo = true;
    spl.cuLimit = 60000;
    spl.cuPrice = 1000;
    spl.exp = 1767225600.25;
    spl.memo = "invoice 7";
    sign.spl = spl;
    sign.blockhash = "EETubP5AKHgjPAhzPAFcb8BAY1hMH639CWCFTqi3hq1k";
    sign.tronID = std::string(64, 'c');
    sign.tronRaw = "0a02c1e42208";
    // These are the same Bitcoin inputs and outputs as the policy fixture: 90546 in and 89000 out.
    sign.btcInputs = std::vector<BitcoinTx::Input>{{std::string(64, 'd'), 1, 90000}, {std::string(64, 'e'), 0, 546}};
    sign.btcOutputs = std::vector<BitcoinTx::Output>{{"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", 50000},
                                                     {"bc1q9d4ywgfnd8h43da5tpcxcn6ajv590cg6d3tg6axemvljvt2k76zs50tv4q", 39000}};
    return sign;
}

} // namespace tarvel::fixtures
