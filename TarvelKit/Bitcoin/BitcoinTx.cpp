/*
 * Turns wallet coins and payments into a signed SegWit mainnet transaction. plan sorts the coins
 * largest first and either spends them all or picks the shortest prefix that covers the amount and
 * the fee from virtualSize. sign then serialises outpoints and outputs once into SighashParts,
 * signs each input with its BIP143 witness sighash, and assembles the raw transaction with marker,
 * flag and witnesses. The txid is hashed without any witness data. Failures throw Problem with one
 * of the user-facing sentences below.
 */
#include "TarvelKit/Bitcoin/BitcoinTx.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Bech32.hpp"
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <algorithm>
#include <limits>

namespace tarvel {
namespace {

constexpr std::string_view mainnetHRP = "bc";
constexpr std::uint8_t p2pkhVersion = 0x00;
constexpr std::uint8_t p2shVersion = 0x05;
constexpr std::uint32_t txVersion = 2;
constexpr std::uint32_t sighashAll = 1;

const std::string nothingToSend = "Nothing to send.";
const std::string badInput = "Bad input.";
const std::string badAddress = "Bad Bitcoin address.";
const std::string notEnough = "Not enough bitcoin for this amount and the network fee.";
const std::string notEnoughForFee = "Not enough bitcoin for the network fee.";

// Least significant byte first: 0x0102 with width 2 gives 02 01.
void appendLE(ByteString& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendCompactSize(ByteString& out, std::uint64_t value)
{
    // Bitcoin's compact size: 252 is one byte, 253 becomes fd fd 00, 70000 becomes fe and four
    // bytes. Anything above 32 bits throws here, because the 0xff form is not written.
    if (value < 253) {
        out.push_back(static_cast<std::uint8_t>(value));
    } else if (value < 0x10000) {
        out.push_back(0xfd);
        appendLE(out, value, 2);
    } else if (value <= std::numeric_limits<std::uint32_t>::max()) {
        out.push_back(0xfe);
        appendLE(out, value, 4);
    } else {
        throw BitcoinTx::Problem::bad(badInput);
    }
}

std::optional<ByteString> legacyScript(std::string_view address)
{
    auto payload = Base58Check::decode(address, 21);
    // The payload must be 21 bytes: a version byte, then a 20-byte hash.
    if (!payload || payload->size() != 21)
        return std::nullopt;
    const ByteView hash = ByteView(*payload).subspan(1);
    ByteString script;
    if ((*payload)[0] == p2pkhVersion) {
        // P2PKH: OP_DUP OP_HASH160, a push of 20 bytes, the hash, then OP_EQUALVERIFY OP_CHECKSIG.
        script = {0x76, 0xa9, 0x14};
        append(script, hash);
        append(script, ByteString{0x88, 0xac});
    } else if ((*payload)[0] == p2shVersion) {
        // P2SH: OP_HASH160, a push of 20 bytes, the hash, then OP_EQUAL.
        script = {0xa9, 0x14};
        append(script, hash);
        script.push_back(0x87);
    } else {
        return std::nullopt;
    }
    return script;
}

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b, const std::string& sentence)
{
    // An overflowing sum throws the caller's sentence instead of wrapping.
    if (a > std::numeric_limits<std::uint64_t>::max() - b)
        throw BitcoinTx::Problem::bad(sentence);
    return a + b;
}

std::uint64_t checkedMultiply(std::uint64_t a, std::uint64_t b, const std::string& sentence)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        throw BitcoinTx::Problem::bad(sentence);
    return a * b;
}

BitcoinTx::Plan sendAllPlan(std::vector<BitcoinTx::Input> coins, std::string_view recipient, std::uint64_t feeRate)
{
    std::uint64_t total = 0;
    for (const auto& coin : coins)
        total = checkedAdd(total, coin.value, badInput);
    const auto fee = checkedMultiply(BitcoinTx::virtualSize(coins.size(), 1), feeRate, notEnoughForFee);
    // The recipient must get more than dust. Two coins of 10000 at rate 10 cost 68·2+31+11 = 178
    // vbytes, a fee of 1780, which leaves 18220. No coins at all is refused.
    if (coins.empty() || checkedAdd(fee, BitcoinTx::dust, notEnoughForFee) >= total)
        throw BitcoinTx::Problem::bad(notEnoughForFee);
    return {std::move(coins), {{std::string(recipient), total - fee}}, fee};
}

BitcoinTx::Plan selectCoins(const std::vector<BitcoinTx::Input>& coins, std::string_view recipient, std::uint64_t amount,
                            std::uint64_t feeRate, std::string_view changeAddress)
{
    // An amount plus fee beyond 64 bits is more than any coins can hold.
    std::uint64_t total = 0;
    for (std::size_t n = 1; n <= coins.size(); ++n) {
        total = checkedAdd(total, coins[n - 1].value, badInput);
        // The plan's inputs are the n largest coins, copied afresh for each n tried.
        const std::vector<BitcoinTx::Input> taken(coins.begin(), coins.begin() + static_cast<std::ptrdiff_t>(n));

        const auto feeWithChange = checkedMultiply(BitcoinTx::virtualSize(n, 2), feeRate, notEnough);
        const auto neededWithChange =
            checkedAdd(checkedAdd(amount, feeWithChange, notEnough), BitcoinTx::dust, notEnough);
        // Change is added only if it would be at least dust; the change value is total − amount −
        // fee.
        if (total >= neededWithChange)
            return {taken,
                    {{std::string(recipient), amount}, {std::string(changeAddress), total - amount - feeWithChange}},
                    feeWithChange};

        const auto feeWithoutChange = checkedMultiply(BitcoinTx::virtualSize(n, 1), feeRate, notEnough);
        // Without change, everything over the amount becomes fee. Sending 50000 at rate 10 from
        // one coin of 51500: with change it needs 51956, without it 51100, so the fee is 1500.
        if (total >= checkedAdd(amount, feeWithoutChange, notEnough))
            return {taken, {{std::string(recipient), amount}}, total - amount};
    }
    throw BitcoinTx::Problem::bad(notEnough);
}

ByteString outpoint(const BitcoinTx::Input& input)
{
    auto txid = Bytes::fromHex(input.txid);
    if (!txid || txid->size() != 32)
        throw BitcoinTx::Problem::bad(badInput);
    // The txid arrives in display order and is reversed into internal byte order.
    ByteString out(txid->rbegin(), txid->rend());
    appendLE(out, input.vout, 4);
    return out;
}

ByteString serialisedOutputs(const std::vector<BitcoinTx::Output>& outputs)
{
    ByteString out;
    // Each output is its 8-byte value, the script length and the script; the count is written by
    // the caller.
    for (const auto& output : outputs) {
        auto script = BitcoinTx::scriptPubKey(output.address);
        if (!script)
            throw BitcoinTx::Problem::bad(badAddress);
        appendLE(out, output.value, 8);
        appendCompactSize(out, script->size());
        append(out, *script);
    }
    return out;
}

ByteString witness(ByteView signature, ByteView publicKey)
{
    // A P2WPKH witness has two items, the signature and then the public key, each with its length.
    ByteString out{0x02};
    appendCompactSize(out, signature.size());
    append(out, signature);
    appendCompactSize(out, publicKey.size());
    append(out, publicKey);
    return out;
}

} // namespace

std::optional<BitcoinTx::WitnessProgram> BitcoinTx::decodeSegwit(std::string_view address)
{
    Bech32::Decoded decoded;
    ByteString program;
    try {
        decoded = Bech32::decode(address);
        // The first 5-bit group is the witness version; an address with no data is rejected before
        // it is read.
        if (decoded.hrp != mainnetHRP || decoded.data.empty())
            return std::nullopt;
        // The remaining groups are regrouped into bytes without padding; a malformed padding
        // throws and yields no value.
        program = Bech32::convertBits(ByteView(decoded.data).subspan(1), 5, 8, false);
    } catch (const Bech32::Error&) {
        return std::nullopt;
    }
    // Version 0 is checksummed with Bech32, every later version with Bech32m.
    const int version = decoded.data[0];
    // The version must be at most 16, and the checksum variant must match it.
    if (version > 16 || (version == 0) != (decoded.variant == Bech32::Variant::bech32))
        return std::nullopt;
    if (program.size() < 2 || program.size() > 40)
        return std::nullopt;
    // Version 0 allows only the 20-byte key hash or the 32-byte script hash.
    if (version == 0 && program.size() != 20 && program.size() != 32)
        return std::nullopt;
    return WitnessProgram{version, std::move(program)};
}

std::optional<ByteString> BitcoinTx::scriptPubKey(std::string_view address)
{
    if (auto segwit = decodeSegwit(address)) {
        // Version 0 is OP_0 (0x00); versions 1 to 16 are OP_1 to OP_16 (0x51 to 0x60). A push of
        // the program's length follows, so version 1 with 32 bytes starts 51 20.
        ByteString script{static_cast<std::uint8_t>(segwit->version == 0 ? 0x00 : 0x50 + segwit->version),
                          static_cast<std::uint8_t>(segwit->program.size())};
        append(script, segwit->program);
        return script;
    }
    // Anything that is not a mainnet SegWit address is tried as Base58 P2PKH or P2SH.
    return legacyScript(address);
}

bool BitcoinTx::isValidAddress(std::string_view address)
{
    return scriptPubKey(address).has_value();
}

std::uint64_t BitcoinTx::virtualSize(std::uint64_t inputs, std::uint64_t outputs)
{
    // A fixed estimate: 68 vbytes per P2WPKH input, 31 per output, 11 for the rest. One input with
    // two outputs gives 141.
    return 68 * inputs + 31 * outputs + 11;
}

BitcoinTx::Plan BitcoinTx::plan(std::vector<Input> coins, std::string_view recipient, std::uint64_t amount,
                                std::uint64_t feeRate, std::string_view changeAddress, bool sendAll)
{
    // Stable, so coins of equal value keep the order they came in.
    std::stable_sort(coins.begin(), coins.end(), [](const Input& a, const Input& b) { return a.value > b.value; });
    if (sendAll)
        return sendAllPlan(std::move(coins), recipient, feeRate);
    return selectCoins(coins, recipient, amount, feeRate, changeAddress);
}

ByteString BitcoinTx::witnessSighash(const SighashParts& tx, std::size_t index, ByteView scriptCode, std::uint64_t value)
{
    ByteString prevouts, sequences;
    for (const auto& input : tx.inputs) {
        append(prevouts, input.outpoint);
        appendLE(sequences, input.sequence, 4);
    }
    ByteString preimage;
    // Its size is known; reserving it also spares GCC 12 at -O3 a false overflow warning.
    preimage.reserve(4 + 32 + 32 + 36 + scriptCode.size() + 8 + 4 + 32 + 4 + 4);
    appendLE(preimage, tx.version, 4);
    append(preimage, Bytes::sha256d(prevouts));
    append(preimage, Bytes::sha256d(sequences));
    // at() throws for an index past the inputs, which makes the indexed reads after it valid.
    append(preimage, tx.inputs.at(index).outpoint);
    append(preimage, scriptCode);
    appendLE(preimage, value, 8);
    appendLE(preimage, tx.inputs[index].sequence, 4);
    append(preimage, Bytes::sha256d(tx.outputs));
    appendLE(preimage, tx.lockTime, 4);
    appendLE(preimage, sighashAll, 4);
    return Bytes::sha256d(preimage);
}

BitcoinTx::Signed BitcoinTx::sign(const std::vector<Input>& inputs, const std::vector<Output>& outputs,
                                  const SecureBytes& privateKey)
{
    // A transaction with no input or no output is refused before any key is used.
    if (inputs.empty() || outputs.empty())
        throw Problem::bad(nothingToSend);
    const EVMKey key(privateKey);
    const ByteString publicKey = key.compressedPublicKeyBytes();
    // The P2WPKH scriptCode is a length byte (25), then the P2PKH script of the key's hash160.
    ByteString scriptCode{0x19, 0x76, 0xa9, 0x14};
    append(scriptCode, Bytes::hash160(publicKey));
    append(scriptCode, ByteString{0x88, 0xac});

    // Inputs are read before outputs, so a plan bad in both is refused as a bad input.
    SighashParts parts{txVersion, {}, {}, 0};
    for (const auto& input : inputs)
        parts.inputs.push_back({outpoint(input), 0xffffffff});
    parts.outputs = serialisedOutputs(outputs);

    ByteString witnesses;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto signature = key.signDER(witnessSighash(parts, i, scriptCode, inputs[i].value));
        // The sighash type byte follows the DER signature, as each witness signature needs.
        signature.push_back(static_cast<std::uint8_t>(sighashAll));
        append(witnesses, witness(signature, publicKey));
    }

    ByteString body;
    appendCompactSize(body, inputs.size());
    for (const auto& input : parts.inputs) {
        append(body, input.outpoint);
        // Each SegWit input has an empty scriptSig.
        body.push_back(0x00);
        appendLE(body, input.sequence, 4);
    }
    appendCompactSize(body, outputs.size());
    append(body, parts.outputs);

    ByteString version, lockTime;
    appendLE(version, parts.version, 4);
    appendLE(lockTime, parts.lockTime, 4);

    // The txid hashes version, body and lock time only, leaving out the marker, flag and
    // witnesses, and is reversed for display.
    auto txid = Bytes::sha256d(concat({version, body, lockTime}));
    std::reverse(txid.begin(), txid.end());
    const ByteString marker{0x00, 0x01};
    // The raw form puts marker 00 and flag 01 after the version, and the witnesses just before the
    // lock time.
    return {Bytes::hex(concat({version, marker, body, witnesses, lockTime})), Bytes::hex(txid)};
}

nlohmann::json BitcoinTx::Input::toJSON() const
{
    return {{"txid", txid}, {"vout", vout}, {"value", value}};
}

BitcoinTx::Input BitcoinTx::Input::fromJSON(const nlohmann::json& json)
{
    using namespace JSONCoding;
    // The required* readers throw when a field is absent or of the wrong type.
    return {requiredString(json, "txid"), requiredUInt32(json, "vout"), requiredUInt64(json, "value")};
}

nlohmann::json BitcoinTx::Output::toJSON() const
{
    return {{"address", address}, {"value", value}};
}

BitcoinTx::Output BitcoinTx::Output::fromJSON(const nlohmann::json& json)
{
    using namespace JSONCoding;
    return {requiredString(json, "address"), requiredUInt64(json, "value")};
}

} // namespace tarvel
