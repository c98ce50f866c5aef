/*
 * Drives the real Signer program through the app's own SignerClient, from wallet creation to
 * erasure, and checks each signed payload with the networks' own cryptography rather than trusting
 * the Signer's word. Each SignedCase pairs a record builder with a checker that rebuilds what
 * should have been signed, recovers or verifies the signer, and returns the address found or a
 * short reason. The remaining tests look at the Signer from outside: what another process of its
 * user can see, how a leftover socket leads the client to start a detached Signer, and how a
 * second Signer on the same wallet file refuses to serve.
 */
#include "TARVEL/Chain/Send/SignerClient.hpp"

#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/EVM/USDCAuthorization.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/support/Recovery.hpp"
#include "TarvelKit/support/TronRawData.hpp"

#include "support/KnownWallet.hpp"
#include "Platform/support/ListenerEnd.hpp"
#include "support/EnvironmentValue.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/SignerProcess.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <secp256k1.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvel {
namespace {

using Kind = ChainSign::Kind;
using Purpose = ChainSign::Purpose;

// The wallet of the well-known test phrase, and the parties it pays.
using testing::knownPhrase;
using testing::words;
// The wallet that the known phrase derives, on each network; every checker must end at one of
// these.
const std::string& ownEVM = testing::knownEVM;
const std::string& ownTron = testing::knownTron;
const std::string& ownSolana = testing::knownSolana;
const std::string& ownBitcoin = testing::knownBitcoin;
const std::string evmRecipient = "0x1111111111111111111111111111111111111111";
// A Tron address built from twenty equal bytes, so it needs no fixture and differs from the
// wallet's own.
const std::string tronRecipient = Base58Check::encode(concat({ByteString{0x41}, ByteString(20, 0x22)}));
const std::string solRecipient = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
const std::string solBlockhash = "EETubP5AKHgjPAhzPAFcb8BAY1hMH639CWCFTqi3hq1k";
const std::string btcRecipient = "bc1q9d4ywgfnd8h43da5tpcxcn6ajv590cg6d3tg6axemvljvt2k76zs50tv4q";
const char* const password = testing::knownPassword;

// Turns a thrown exception into "error: " plus its message, so that EXPECT_EQ can compare the
// Signer's refusal text directly with the expected sentence.
std::string outcome(const std::function<std::string()>& operation)
{
    try {
        return operation();
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

ByteString hexBytes(std::string_view text)
{
    // Bad hex yields an empty string, which each caller's size check then rejects instead of
    // throwing.
    auto bytes = Bytes::fromHex(text);
    return bytes ? *bytes : ByteString{};
}

EVMSignature signatureOfHex(std::string_view hex)
{
    // Takes 65 bytes as r (32), s (32) and v; a v of 0 or 1 is raised to 27 or 28, so both
    // recovery-id styles reach the recovery helpers in one form.
    const ByteString bytes = hexBytes(hex.substr(0, 2) == "0x" ? hex.substr(2) : hex);
    if (bytes.size() != 65)
        return {};
    return {ByteString(bytes.begin(), bytes.begin() + 32), ByteString(bytes.begin() + 32, bytes.begin() + 64),
            bytes[64] < 27 ? bytes[64] + 27 : bytes[64]};
}

std::string tronAddressOf(const ByteString& publicKey)
{
    // Only a 65-byte uncompressed key can be hashed here; anything else gives a value that never
    // equals an address.
    if (publicKey.size() != 65)
        return "unrecoverable";
    // The hash skips the key's first byte, and the address is built from the hash's last 20 bytes
    // under Base58Check.
    const ByteString hash = Keccak::hash256(ByteView(publicKey).subspan(1));
    return Base58Check::encode(concat({ByteString{0x41}, ByteString(hash.end() - 20, hash.end())}));
}

bool ed25519Verifies(std::string_view address, ByteView message, ByteView signature)
{
    const ByteString publicKey = *Base58::decode(address, 32);
    // OpenSSL's one-shot DigestVerify with no digest is how Ed25519 is checked; both handles are
    // freed by their unique_ptrs on every return.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// One record of each network's send, and how its reply proves the wallet's own key signed it.
struct SignedCase {
    const char* name;
    // Builds a fresh record for each run, so the diverted variants further down start from the
    // same payload.
    std::function<ChainSign()> record;
    // Returns the address that the reply proves signed, or a short reason; the test compares it
    // with expected.
    std::function<std::string(const ChainSign&, const SignerReply&)> signer;
    std::string expected;
};

ChainSign ethSend()
{
    ChainSign sign("eth", Kind::evmTx, Purpose::send, evmRecipient, "1000000000000000", "ETH", 18);
    // The payload's recipient and amount match the record's, which is what the Signer compares
    // before it signs.
    sign.evm = EVMTx::make(1, 0, "1000000000", "20000000000", std::nullopt, 21000, evmRecipient, "1000000000000000", "");
    return sign;
}

// The signed EIP-1559 transaction ends in y parity, r and s; recovered over the transaction's
// signing hash they must name the wallet.
std::string ethSigner(const ChainSign& sign, const SignerReply& reply)
{
    // A missing signedTx becomes "0x", which leaves an empty payload and fails the size check
    // below.
    const ByteString raw = hexBytes(reply.signedTx.value_or("0x").substr(2));
    // The last 67 bytes are parity, then r and s, each a 32-byte RLP item with its 0xa0 header;
    // the first byte is the EIP-1559 type 2.
    if (raw.size() < 67 || raw[0] != 0x02 || raw[raw.size() - 66] != 0xa0 || raw[raw.size() - 33] != 0xa0)
        return "unreadable";
    // RLP writes a zero parity as the empty string 0x80; any other byte is the parity itself.
    const std::uint8_t parity = raw[raw.size() - 67] == 0x80 ? 0 : raw[raw.size() - 67];
    const EVMSignature signature{ByteString(raw.end() - 65, raw.end() - 33), ByteString(raw.end() - 32, raw.end()),
                                 27 + parity};
    // Recovery over the unsigned transaction's signing hash names the key; a wrong payload or key
    // gives another address.
    return test::recoveredAddress(sign.evm->signingHash(), signature);
}

ChainSign solSend()
{
    ChainSign sign("sol", Kind::solNative, Purpose::send, solRecipient, "1500000000", "SOL", 9);
    sign.blockhash = solBlockhash;
    return sign;
}

// One signature, then the message: the transfer from the wallet that the record describes.
std::string solSigner(const ChainSign& sign, const SignerReply& reply)
{
    // A reply that is not base64 decodes to nothing and fails the length check below.
    const ByteString wire = Base64::decode(reply.signedTx.value_or("")).value_or(ByteString{});
    // The expected message is rebuilt from the wallet and the record's recipient, amount and
    // blockhash.
    const ByteString message = SolanaTx::nativeTransferMessage(ownSolana, sign.to, 1500000000, *sign.blockhash);
    // The wire must be one signature count of 1, 64 signature bytes, then exactly that message:
    // for a message of N bytes, 65 + N bytes in all.
    if (wire.size() != 65 + message.size() || wire[0] != 1 || !std::equal(message.begin(), message.end(), wire.begin() + 65))
        return "not the transfer";
    return ed25519Verifies(ownSolana, message, ByteView(wire).subspan(1, 64)) ? ownSolana : "bad signature";
}

ChainSign btcSend()
{
    ChainSign sign("btc", Kind::btc, Purpose::send, btcRecipient, "50000", "BTC", 8);
    // One input worth 100000, spent as 50000 to the recipient and 49000 back to the wallet,
    // leaving 1000 as fee; its output index 1 reappears in the outpoint below.
    sign.btcInputs = {BitcoinTx::Input{std::string(64, '7'), 1, 100000}};
    sign.btcOutputs = {BitcoinTx::Output{btcRecipient, 50000}, BitcoinTx::Output{ownBitcoin, 49000}};
    return sign;
}

// A one-input P2WPKH spend ends in its witness (signature, public key) and the lock time. The
// signature must verify over the input's witness sighash under that key, and the key must be
// the wallet's.
std::string btcSigner(const ChainSign& sign, const SignerReply& reply)
{
    const ByteString raw = hexBytes(reply.signedTx.value_or(""));
    // The byte 38 from the end is the public key's length, 33 for a compressed key; after the key
    // come four lock-time bytes.
    if (raw.size() < 120 || raw[raw.size() - 38] != 33)
        return "unreadable";
    const ByteString publicKey(raw.end() - 37, raw.end() - 4);
    // signatureEnd points just past the signature item, at that length byte.
    const std::size_t signatureEnd = raw.size() - 38;
    std::size_t length = 0;
    // DER signatures vary in length, so the item length L (signature plus sighash byte) is found
    // by scanning 60 to 75: it must sit just before the item, preceded by the witness item count
    // 2. For L = 72 the length byte is at signatureEnd - 73 and the count at signatureEnd - 74.
    for (std::size_t candidate = 60; candidate <= 75 && length == 0; ++candidate)
        if (raw[signatureEnd - candidate - 1] == candidate && raw[signatureEnd - candidate - 2] == 2)
            length = candidate;
    // The item's last byte must be the sighash type 0x01; it is cut off before the DER is parsed.
    if (length == 0 || raw[signatureEnd - 1] != 0x01)
        return "no witness";
    const ByteString der(raw.begin() + static_cast<std::ptrdiff_t>(signatureEnd - length),
                         raw.begin() + static_cast<std::ptrdiff_t>(signatureEnd - 1));

    BitcoinTx::SighashParts parts;
    // The outpoint is the txid's bytes reversed, then output index 1 as four little-endian bytes,
    // matching the record's input.
    ByteString outpoint = hexBytes(sign.btcInputs->at(0).txid);
    std::reverse(outpoint.begin(), outpoint.end());
    outpoint.insert(outpoint.end(), {1, 0, 0, 0});
    parts.inputs = {{outpoint, 0xffffffff}};
    // Each output is serialized as an 8-byte little-endian value, a one-byte script length and the
    // script, as the sighash expects.
    for (const auto& output : *sign.btcOutputs) {
        for (int byte = 0; byte < 8; ++byte)
            parts.outputs.push_back(static_cast<std::uint8_t>(output.value >> (8 * byte)));
        const ByteString script = *BitcoinTx::scriptPubKey(output.address);
        parts.outputs.push_back(static_cast<std::uint8_t>(script.size()));
        parts.outputs.insert(parts.outputs.end(), script.begin(), script.end());
    }
    const ByteString keyHash = Bytes::hash160(publicKey);
    const ByteString scriptCode = concat({ByteString{0x19, 0x76, 0xa9, 0x14}, keyHash, ByteString{0x88, 0xac}});
    // The witness sighash of input 0 commits to the input's own value, 100000 here.
    const ByteString sighash = BitcoinTx::witnessSighash(parts, 0, scriptCode, sign.btcInputs->at(0).value);

    const secp256k1_context* context = secp256k1_context_static;
    secp256k1_ecdsa_signature parsed;
    secp256k1_pubkey key;
    // Parsing or verification failing for any reason reads as one result, "bad signature".
    if (!secp256k1_ecdsa_signature_parse_der(context, &parsed, der.data(), der.size()) ||
        !secp256k1_ec_pubkey_parse(context, &key, publicKey.data(), publicKey.size()) ||
        secp256k1_ecdsa_verify(context, &parsed, sighash.data(), &key) != 1)
        return "bad signature";
    const ByteString ownScript = *BitcoinTx::scriptPubKey(ownBitcoin);
    // Past its two leading bytes the wallet's output script holds its 20-byte key hash, which must
    // match the witness key's hash160.
    return ByteString(ownScript.begin() + 2, ownScript.end()) == keyHash ? ownBitcoin : "another key";
}

ChainSign tronSend()
{
    ChainSign sign("tron", Kind::tron, Purpose::send, tronRecipient, "2500000", "TRX", 6);
    const ByteString raw = fixtures::rawData({fixtures::nativeTransfer(ownTron, tronRecipient, 2500000)});
    sign.tronRaw = Bytes::hex(raw);
    // The id the Signer signs is taken from the same raw bytes the record carries.
    sign.tronID = fixtures::idOf(raw);
    return sign;
}

std::string tronSigner(const ChainSign& sign, const SignerReply& reply)
{
    if (!reply.signatures || reply.signatures->size() != 1)
        return "no signature";
    // Recovery over the transaction id gives the public key, turned into a Tron address for
    // comparison with the wallet's.
    return tronAddressOf(test::recoveredPublicKey(hexBytes(*sign.tronID), signatureOfHex(reply.signatures->at(0))));
}

ChainSign usdcPayment()
{
    ChainSign sign("base", Kind::usdcAuth, Purpose::send, evmRecipient, "25000000", "USDC", 6,
                   "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913");
    // The authorization stays valid for 600 seconds from now, so the Signer sees an unexpired
    // window.
    const auto validBefore = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
        600);
    // The relay is paid 350000 units as the fee, under nonce B; the payment uses nonce A.
    sign.auth = ChainSign::USDCAuth("0x2222222222222222222222222222222222222222", "350000", validBefore,
                                    "0x" + std::string(64, 'a'), "0x" + std::string(64, 'b'));
    return sign;
}

// Two authorizations from the wallet: the payment with the first nonce, the relay's fee with
// the second.
std::string usdcSigner(const ChainSign& sign, const SignerReply& reply)
{
    if (!reply.signatures || reply.signatures->size() != 2)
        return "not two signatures";
    const auto& domain = USDCAuthorization::domains().at("base");
    const auto& auth = *sign.auth;
    // Both digests are rebuilt from the record's own values, so a signature over anything else
    // recovers another address.
    const auto payment = USDCAuthorization::digest(domain, ownEVM, sign.to, UInt256(25000000), 0, auth.validBefore,
                                                   hexBytes(auth.nonceA.substr(2)));
    const auto fee = USDCAuthorization::digest(domain, ownEVM, auth.relayer, UInt256(350000), 0, auth.validBefore,
                                               hexBytes(auth.nonceB.substr(2)));
    const auto payer = test::recoveredAddress(payment, signatureOfHex(reply.signatures->at(0)));
    // Both signatures must recover the same address; the test then checks that it is the wallet's.
    return payer == test::recoveredAddress(fee, signatureOfHex(reply.signatures->at(1))) ? payer : "two signers";
}

ChainSign splSend()
{
    ChainSign sign("sol", Kind::solSPL, Purpose::send, solRecipient, "2500000", "USDC", 6,
                   "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v");
    SolanaTx::SPLSend spl;
    spl.v = 1;
    spl.from = ownSolana;
    spl.to = solRecipient;
    spl.mint = *sign.token;
    spl.amount = sign.units;
    spl.fee = "30000";
    spl.sponsor = "Hq9ZB1R2sMgkXbumA4ZxCwCRJiZKvGdMCC9vgRcBr4Cm";
    spl.blockhash = solBlockhash;
    spl.cuLimit = 60000;
    spl.cuPrice = 1000;
    sign.spl = spl;
    return sign;
}

std::string splSigner(const ChainSign& sign, const SignerReply& reply)
{
    if (!reply.signatures || reply.signatures->size() != 1)
        return "no signature";
    // A signature that is not 64 bytes of Base58 becomes empty and fails verification.
    const ByteString signature = Base58::decode(reply.signatures->at(0), 64).value_or(ByteString{});
    return ed25519Verifies(ownSolana, SolanaTx::message(*sign.spl), signature) ? ownSolana : "bad signature";
}

// The whole life of a wallet through the real program and the app's own client.
TEST(SignerRoad, CreateLockUnlockSignAndErase)
{
    testing::SignerProcess process;
    SignerClient client(process.endpoint());
    std::string proofPassword = password;
    // The proof reads proofPassword by reference, so the erase step can change the password it
    // offers.
    client.setProve([&](const std::string&) {
        return SignerClient::Proof{SecureString(proofPassword), std::nullopt, std::nullopt};
    });

    const auto empty = client.request(SignerRequest(1, "status"));
    EXPECT_FALSE(empty.evm.has_value());

    SignerRequest create(1, "createFromPhrase", words(knownPhrase));
    create.password = SecureString(password);
    const auto created = client.request(create);
    // Creating leaves the wallet unlocked and writes the wallet file.
    EXPECT_EQ(created, SignerStatus(false, "password", ownEVM, ownTron, ownSolana, ownBitcoin, 15));
    EXPECT_TRUE(std::filesystem::exists(process.walletFile()));

    const auto locked = client.request(SignerRequest(1, "lock"));
    EXPECT_EQ(locked, SignerStatus(true, "password", ownEVM, ownTron, ownSolana, ownBitcoin, 15));

    const auto until = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() + 600000);
    // A read pass valid for 600000 ms, ten minutes, ahead of now.
    const std::string readPass = TarvelMessages::read("tarvel-main", ownEVM, until);
    EXPECT_EQ(outcome([&] { return client.sign(readPass, SignIntent("tarvel-read")); }), "error: Unlock Tarvel first.");
    EXPECT_EQ(outcome([&] { return client.signChain(ethSend()).signedTx.value_or(""); }),
              "error: Unlock Tarvel first.");

    EXPECT_EQ(outcome([&] { return client.unlock("unlock Tarvel", SecureString("not the password")).evm.value_or(""); }),
              "error: Wrong password.");
    // After a wrong password the Signer must still report itself locked.
    EXPECT_FALSE(client.request(SignerRequest(1, "status")).locked == false);
    EXPECT_FALSE(client.unlock("unlock Tarvel", SecureString(password)).locked);

    const std::string readSignature = client.sign(readPass, SignIntent("tarvel-read"));
    EXPECT_EQ(test::recoveredAddress(TarvelMessages::personalHash(readPass), signatureOfHex(readSignature)), ownEVM);

    const std::vector<SignedCase> cases = {
        {"ETH", ethSend, ethSigner, ownEVM},
        {"SOL", solSend, solSigner, ownSolana},
        {"BTC", btcSend, btcSigner, ownBitcoin},
        {"TRX", tronSend, tronSigner, ownTron},
        {"USDC authorization", usdcPayment, usdcSigner, ownEVM},
        {"Solana token", splSend, splSigner, ownSolana},
    };
    // Each network's record is signed in turn while unlocked; the case name tags any failure.
    for (const auto& c : cases) {
        const ChainSign record = c.record();
        const SignerReply reply = client.signChain(record);
        EXPECT_EQ(c.signer(record, reply), c.expected) << c.name;
    }

    // The payload pays someone else than the record says the user confirmed.
    ChainSign diverted = ethSend();
    // Only the payload's recipient changes; the record still names the confirmed one, so the
    // Signer must refuse.
    diverted.evm->to = "0x6666666666666666666666666666666666666666";
    EXPECT_EQ(outcome([&] { return client.signChain(diverted).signedTx.value_or(""); }),
              "error: This transaction isn't the transfer you confirmed.");
    ChainSign otherTron = tronSend();
    // Here the record's recipient changes while tronRaw still pays the original, the opposite
    // divergence.
    otherTron.to = Base58Check::encode(concat({ByteString{0x41}, ByteString(20, 0x66)}));
    EXPECT_EQ(outcome([&] { return client.signChain(otherTron).signedTx.value_or(""); }),
              "error: The transaction isn't the one you confirmed.");

    // A proof with the wrong password removes nothing.
    proofPassword = "not the password";
    // The erase fails before removing anything, so the wallet file must still exist afterwards.
    EXPECT_EQ(outcome([&] { return std::to_string(client.erase().locked); }), "error: Wrong password.");
    EXPECT_TRUE(std::filesystem::exists(process.walletFile()));
    proofPassword = password;
    // With the right proof the status loses every address and reads as locked.
    EXPECT_EQ(client.erase(), SignerStatus(true, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, 15));
    EXPECT_FALSE(std::filesystem::exists(process.walletFile()));
}

// What a process of the Signer's own user sees of it, and whether the app's client is answered:
// "mem:<open|closed> exe:<open|closed> app:<served|refused: why>".
std::string seenByItsUser()
{
    testing::SignerProcess process;
    // Each probe is made from this process, which runs as the Signer's user.
    const auto proc = "/proc/" + std::to_string(process.pid());
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem >= 0)
        ::close(mem);
    char target[256];
    // readlink succeeding means the program's path is shown; any failure counts as closed.
    const bool exeOpen = ::readlink((proc + "/exe").c_str(), target, sizeof target) > 0;
    SignerClient client(process.endpoint());
    // A fresh Signer without a wallet reports itself locked, so "served" means the client got a
    // normal status back.
    const auto app = outcome([&] { return client.request(SignerRequest(1, "status")).locked ? "served" : "unlocked?"; });
    return std::string("mem:") + (mem >= 0 ? "open" : "closed") + " exe:" + (exeOpen ? "open" : "closed") +
           " app:" + app;
}

// The Signer holds the unlocked phrase, so no other process of its user may read its memory; it
// shows them no program either, and the app still talks to it. Root sees through all of that, so
// as root the test looks from a child that has become an ordinary user (nobody).
TEST(SignerRoad, AnOrdinaryUserCantLookIntoTheSignerButTheAppIsServed)
{
    // The probe runs in a child that has become an ordinary user, so even as root the result is
    // what that user sees.
    const std::string seen = testing::asOrdinaryUser([] {
        if (::access(TARVEL_SIGNER_PROGRAM, X_OK) != 0)
            return std::string("skip: nobody can't run " TARVEL_SIGNER_PROGRAM);
        return outcome(seenByItsUser);
    });
    // A "skip: " line from the child becomes a skipped test rather than a failure.
    if (seen.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << seen.substr(6) << " (the build tree is closed to other users)";
    EXPECT_EQ(seen, "mem:closed exe:closed app:served");
}

// A Signer killed without the chance to clean up leaves its socket file behind, where nobody
// listens. The app's next call starts the Signer itself (detached, as the app does), which takes
// the socket over, and the call goes through to the same wallet.
TEST(SignerRoad, ADeadSignersLeftoverSocketLeadsToAStartedSignerAndAWorkingCall)
{
    testing::SignerProcess process;
    SignerRequest create(1, "createFromPhrase", words(knownPhrase));
    create.password = SecureString(password);
    ASSERT_EQ(SignerClient(process.endpoint()).request(create).evm, ownEVM);
    // Killed with no chance to clean up, it leaves its socket file behind with nothing answering
    // it.
    process.killHard();
    ASSERT_TRUE(std::filesystem::exists(process.socket()));
    ASSERT_FALSE(Ipc::answers(process.socket()));

    // The started Signer finds its device key where the first one kept it.
    testing::EnvironmentValue dataHome("XDG_DATA_HOME");
    // The started Signer inherits this environment, so it uses the first one's data folder and
    // device key.
    dataHome.set(process.dataHome().string());
    // Declared before the client so it outlives it, and at scope end it sends SIGTERM to whatever
    // Signer the client started.
    testing::ListenerEnd started(process.socket());
    // With a launch description the client starts the program when the socket does not answer,
    // then retries the call.
    SignerClient client(process.endpoint(), Ipc::ServiceLaunch{TARVEL_SIGNER_PROGRAM, process.arguments()});
    const auto status = client.request(SignerRequest(1, "status"));
    EXPECT_EQ(status, SignerStatus(true, "password", ownEVM, ownTron, ownSolana, ownBitcoin, 15));
    const auto signer = started.listener();
    ASSERT_TRUE(signer.has_value());
    // The Signer shows its program to root only: to its own user it is closed.
    EXPECT_EQ(signer->program,
              ::geteuid() == 0 ? std::filesystem::canonical(TARVEL_SIGNER_PROGRAM) : std::filesystem::path());
    // A session different from the test's shows the Signer was started detached.
    EXPECT_NE(::getsid(signer->pid), ::getsid(0)) << "it runs in a session of its own";
    EXPECT_FALSE(client.unlock("unlock Tarvel", SecureString(password)).locked);
    // The same process still listens after unlocking: the client did not start a second Signer.
    EXPECT_EQ(started.listener()->pid, signer->pid) << "started once";
}

// A second Signer on the same wallet file, through a symlink to the first one's data folder (so
// a socket of its own): the app's client hears from it why it serves nothing, and once the first
// is gone, it serves the wallet.
TEST(SignerRoad, ASecondSignerOfTheSameWalletSaysSoUntilTheFirstIsGone)
{
    testing::SignerProcess first;
    SignerRequest create(1, "createFromPhrase", words(knownPhrase));
    create.password = SecureString(password);
    ASSERT_EQ(SignerClient(first.endpoint()).request(create).evm, ownEVM);

    const testing::PrivateFolder links;
    // A symlinked path gives the second Signer a socket of its own while it reaches the same
    // wallet file.
    std::filesystem::create_directory_symlink(first.dataHome(), links.path() / "data");
    testing::SignerProcess second(links.path() / "data");
    SignerClient client(second.endpoint());
    const std::string refusal = "error: Another Signer is using this wallet file. Stop it, then try again.";
    // Both a read and a write get the same refusal while the first Signer holds the wallet.
    EXPECT_EQ(outcome([&] { return client.request(SignerRequest(1, "status")).evm.value_or("none"); }), refusal);
    EXPECT_EQ(outcome([&] { return client.request(create).evm.value_or("none"); }), refusal);

    // Once the first Signer is gone, the second serves the existing wallet locked, without a
    // restart.
    first.killHard();
    EXPECT_EQ(client.request(SignerRequest(1, "status")),
              SignerStatus(true, "password", ownEVM, ownTron, ownSolana, ownBitcoin, 15));
}

} // namespace
} // namespace tarvel
