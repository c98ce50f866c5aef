/*
 * Builds Solana legacy messages byte by byte. instructions turns a sponsored SPL token send into a
 * list of instructions. compile gathers their accounts into one deduplicated, ordered table and
 * writes the header, account keys, blockhash and instructions that name accounts by one-byte
 * index. message chains the two with the sponsor as payer. Associated token accounts come from the
 * program-derived address search, the native transfer and signed-transaction helpers write fixed
 * layouts, and failures surface as SolanaTx::Problem carrying one of the sentences below.
 */
#include "TarvelKit/Solana/SolanaTx.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Crypto/Ed25519Point.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tarvel {
namespace {

constexpr const char* badAddress = "Bad Solana address.";
constexpr const char* noTokenAccount = "No token account address.";
constexpr const char* unsupportedToken = "Unsupported token.";
constexpr const char* badAmount = "Bad amount.";
// Accounts are referred to by one-byte indices and the header counts are single bytes.
constexpr const char* tooManyAccounts = "Too many accounts in one Solana message.";

// The first data byte of each instruction below is its tag; the system transfer tag is instead
// written as four little-endian bytes.
constexpr std::uint8_t transferCheckedTag = 0x0c;
constexpr std::uint8_t createIdempotentTag = 0x01;
constexpr std::uint8_t setComputeUnitLimitTag = 0x02;
constexpr std::uint8_t setComputeUnitPriceTag = 0x03;
constexpr std::uint32_t systemTransferTag = 2;

// Decimal digits with an optional leading plus sign, within 64 bits.
std::optional<std::uint64_t> parseUInt64(std::string_view text)
{
    // A leading plus is dropped before the decimal parse, so "+5" and "5" both give 5; the rest is
    // left to ASCII::decimalUInt64.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    return ASCII::decimalUInt64(text);
}

// Each helper fills Meta in the order key, signer, writable.
SolanaTx::Meta signerWritable(std::string key)
{
    return {std::move(key), true, true};
}

SolanaTx::Meta writable(std::string key)
{
    return {std::move(key), false, true};
}

SolanaTx::Meta readOnly(std::string key)
{
    return {std::move(key), false, false};
}

SolanaTx::Meta signerReadOnly(std::string key)
{
    return {std::move(key), true, false};
}

SolanaTx::Ix transferChecked(const std::string& source, const std::string& mint, const std::string& destination,
                             const std::string& owner, std::uint64_t amount, std::uint8_t decimals)
{
    // The data is the tag, the amount as eight little-endian bytes and the decimals byte, ten
    // bytes in all; the accounts are source, mint, destination and owner, and only the owner
    // signs.
    ByteString data{transferCheckedTag};
    const auto amountBytes = SolanaTx::littleEndian64(amount);
    data.insert(data.end(), amountBytes.begin(), amountBytes.end());
    data.push_back(decimals);
    return {std::string(SolanaTx::tokenProgram),
            {writable(source), readOnly(mint), writable(destination), signerReadOnly(owner)},
            std::move(data)};
}

// Signer and writable, signer read-only, writable, read-only: the order a legacy message lists.
int accountClass(const SolanaTx::Meta& meta)
{
    // For a token send, the payer is class 0, the token owner 1, the source account 2 and the mint
    // 3.
    if (meta.signer)
        return meta.writable ? 0 : 1;
    return meta.writable ? 2 : 3;
}

// Every account of the message once, flags OR-ed over all its uses, in first-use order.
std::vector<SolanaTx::Meta> collectAccounts(std::string_view payer, const std::vector<SolanaTx::Ix>& instructions)
{
    // The payer goes in first as signer and writable, so it stays at index 0 after the stable
    // sort.
    std::vector<SolanaTx::Meta> accounts{signerWritable(std::string(payer))};
    std::unordered_map<std::string, std::size_t> position{{std::string(payer), 0}};
    auto note = [&](const SolanaTx::Meta& meta) {
        // A key's position is recorded only on first sight; a repeat keeps its slot and only gains
        // flags. The mint, read-only in both create and transfer, stays read-only, while the
        // source stays writable.
        auto [it, isNew] = position.try_emplace(meta.key, accounts.size());
        if (isNew) {
            accounts.push_back(meta);
            return;
        }
        accounts[it->second].signer |= meta.signer;
        accounts[it->second].writable |= meta.writable;
    };
    for (const auto& ix : instructions) {
        for (const auto& meta : ix.keys)
            note(meta);
        // Each program id counts as a read-only non-signer, noted after the instruction's own
        // keys; a program already listed keeps the flags it has.
        note(readOnly(ix.program));
    }
    return accounts;
}

ByteString header(const std::vector<SolanaTx::Meta>& accounts)
{
    std::size_t signers = 0, readOnlySigners = 0, readOnlyNonSigners = 0;
    for (const auto& meta : accounts) {
        signers += meta.signer;
        readOnlySigners += meta.signer && !meta.writable;
        readOnlyNonSigners += !meta.signer && !meta.writable;
    }
    // Read-only signers are a subset of signers, so they need no check of their own; 256 accounts
    // is the most that one-byte indices 0 to 255 can reach.
    if (accounts.size() > 256 || signers > 255 || readOnlyNonSigners > 255)
        throw SolanaTx::Problem::bad(tooManyAccounts);
    return {std::uint8_t(signers), std::uint8_t(readOnlySigners), std::uint8_t(readOnlyNonSigners)};
}

ByteString compactLength(std::size_t length)
{
    // Past 65535 nothing fits in compact-u16, and the too-many-accounts sentence is used even when
    // the length belongs to instruction data.
    if (length > std::numeric_limits<std::uint16_t>::max())
        throw SolanaTx::Problem::bad(tooManyAccounts);
    return SolanaTx::compactU16(std::uint16_t(length));
}

} // namespace

const std::map<std::string, SolanaTx::KnownMint, std::less<>>& SolanaTx::knownMints()
{
    // Both known tokens use 6 decimals, so an amount of "1500000" moves 1.5 tokens.
    static const std::map<std::string, KnownMint, std::less<>> mints{
        {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", {"USDC", 6}},
        {"Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB", {"USDT", 6}},
    };
    return mints;
}

bool SolanaTx::isValidAddress(std::string_view text)
{
    const auto bytes = Base58::decode(text, 32);
    // The size must be exactly 32 and the bytes a curve point, so program-derived addresses such
    // as associated token accounts fail here although addressBytes accepts them.
    return bytes && bytes->size() == 32 && Ed25519Point::isOnCurve(*bytes);
}

ByteString SolanaTx::addressBytes(std::string_view text)
{
    auto bytes = Base58::decode(text, 32);
    if (!bytes || bytes->size() != 32)
        throw Problem::bad(badAddress);
    return std::move(*bytes);
}

std::string SolanaTx::associatedTokenAccount(std::string_view owner, std::string_view mint)
{
    // The seeds are owner, token program and mint in that order; the tail is the associated token
    // program id and the fixed marker text.
    const ByteString seeds = concat({addressBytes(owner), addressBytes(tokenProgram), addressBytes(mint)});
    const ByteString tail = concat({addressBytes(associatedTokenProgram), asBytes("ProgramDerivedAddress")});
    // Bumps are tried from 255 down, and the first hash that is not a curve point is the address,
    // so it has no private key; if all 256 land on the curve the call throws.
    for (int bump = 255; bump >= 0; --bump) {
        const ByteString candidate = Bytes::sha256(concat({seeds, ByteString{std::uint8_t(bump)}, tail}));
        if (!Ed25519Point::isOnCurve(candidate))
            return Base58::encode(candidate);
    }
    throw Problem::bad(noTokenAccount);
}

SolanaTx::Ix SolanaTx::createAccountInstruction(const std::string& owner, const std::string& account,
                                                const SPLSend& send)
{
    // The sponsor pays for the new account, so it signs and is writable; the data is the single
    // create-idempotent tag.
    return {std::string(associatedTokenProgram),
            {signerWritable(send.sponsor), writable(account), readOnly(owner), readOnly(send.mint),
             readOnly(std::string(systemProgram)), readOnly(std::string(tokenProgram))},
            {createIdempotentTag}};
}

std::vector<SolanaTx::Ix> SolanaTx::instructions(const SPLSend& send)
{
    // Unknown mints are refused before any parsing, and the decimals come from this table, not
    // from the send.
    const auto mint = knownMints().find(send.mint);
    if (mint == knownMints().end())
        throw Problem::bad(unsupportedToken);
    const auto amount = parseUInt64(send.amount);
    if (!amount)
        throw Problem::bad(badAmount);
    const auto fee = parseUInt64(send.fee);
    if (!fee)
        throw Problem::bad(badAmount);
    const std::uint8_t decimals = mint->second.decimals;

    // All three accounts are for the same mint; the sponsor's account receives the fee.
    const std::string source = associatedTokenAccount(send.from, send.mint);
    const std::string destination = associatedTokenAccount(send.to, send.mint);
    const std::string sponsorAccount = associatedTokenAccount(send.sponsor, send.mint);

    std::vector<Ix> list;
    // The order is fixed: unit limit, unit price, optional creations, the transfer, optional memo,
    // then the fee transfer. A send with fee "0", no memo and no creations gives three
    // instructions.
    list.push_back({std::string(computeBudgetProgram), {},
                    concat({ByteString{setComputeUnitLimitTag}, littleEndian32(send.cuLimit)})});
    list.push_back({std::string(computeBudgetProgram), {},
                    concat({ByteString{setComputeUnitPriceTag}, littleEndian64(send.cuPrice)})});
    if (send.createTo)
        list.push_back(createAccountInstruction(send.to, destination, send));
    if (send.createFee)
        list.push_back(createAccountInstruction(send.sponsor, sponsorAccount, send));
    list.push_back(transferChecked(source, send.mint, destination, send.from, *amount, decimals));
    // An empty memo counts as none; the text goes in as raw bytes with no accounts.
    if (send.memo && !send.memo->empty())
        list.push_back({std::string(memoProgram), {}, ByteString(send.memo->begin(), send.memo->end())});
    // A zero fee adds no second transfer.
    if (*fee != 0)
        list.push_back(transferChecked(source, send.mint, sponsorAccount, send.from, *fee, decimals));
    return list;
}

ByteString SolanaTx::compile(std::string_view payer, std::string_view blockhash, const std::vector<Ix>& instructions)
{
    auto accounts = collectAccounts(payer, instructions);
    // The payer is signer and writable and came first, so a stable sort keeps it in front.
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const Meta& a, const Meta& b) { return accountClass(a) < accountClass(b); });

    // The layout is three header bytes, a compact count and 32-byte keys, the 32-byte blockhash,
    // then each instruction as program index, compact key count, key indices, compact data length
    // and data.
    ByteString out = header(accounts);
    append(out, compactLength(accounts.size()));
    std::unordered_map<std::string, std::uint8_t> index;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        append(out, addressBytes(accounts[i].key));
        // Indices are taken after the sort, so they match the key table. Every program and key was
        // collected above, so each at() lookup below finds its entry.
        index.emplace(accounts[i].key, std::uint8_t(i));
    }
    // The blockhash is Base58 of 32 bytes and decodes like an address.
    append(out, addressBytes(blockhash));

    append(out, compactLength(instructions.size()));
    for (const auto& ix : instructions) {
        out.push_back(index.at(ix.program));
        append(out, compactLength(ix.keys.size()));
        for (const auto& meta : ix.keys)
            out.push_back(index.at(meta.key));
        append(out, compactLength(ix.data.size()));
        append(out, ix.data);
    }
    return out;
}

ByteString SolanaTx::message(const SPLSend& send)
{
    // The sponsor is the payer, so it takes the first signer slot, while the sender signs only as
    // token owner.
    return compile(send.sponsor, send.blockhash, instructions(send));
}

ByteString SolanaTx::nativeTransferMessage(std::string_view from, std::string_view to, std::uint64_t lamports,
                                           std::string_view blockhash)
{
    // Unlike compile, this writes a fixed layout for exactly three accounts (sender, recipient,
    // system program) and one instruction. Its data is the tag as four bytes, then the lamports as
    // eight, both little-endian.
    const ByteString fromBytes = addressBytes(from);
    const ByteString toBytes = addressBytes(to);
    const ByteString blockhashBytes = addressBytes(blockhash);
    return concat({
        ByteString{0x01, 0x00, 0x01, 0x03},
        fromBytes,
        toBytes,
        addressBytes(systemProgram),
        blockhashBytes,
        ByteString{0x01, 0x02, 0x02, 0x00, 0x01, 0x0c},
        littleEndian32(systemTransferTag),
        littleEndian64(lamports),
    });
}

ByteString SolanaTx::signedTransaction(ByteView message, ByteView signature)
{
    // The leading byte is a signature count of one, so this suits messages whose header names a
    // single signer, such as nativeTransferMessage.
    return concat({ByteString{0x01}, signature, message});
}

ByteString SolanaTx::compactU16(std::uint16_t value)
{
    ByteString out;
    unsigned rest = value;
    // Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300
    // gives 0xAC then 0x02, and any value under 128 is a single byte.
    while (rest >= 0x80) {
        out.push_back(std::uint8_t((rest & 0x7f) | 0x80));
        rest >>= 7;
    }
    out.push_back(std::uint8_t(rest));
    return out;
}

ByteString SolanaTx::littleEndian32(std::uint32_t value)
{
    ByteString out(4);
    // Byte i holds bits 8i to 8i+7, so 0x01020304 becomes 04 03 02 01.
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
    return out;
}

ByteString SolanaTx::littleEndian64(std::uint64_t value)
{
    ByteString out(8);
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
    return out;
}

nlohmann::json SolanaTx::SPLSend::toJSON() const
{
    nlohmann::json json = {
        {"v", v},
        {"from", from},
        {"to", to},
        {"mint", mint},
        {"amount", amount},
        {"fee", fee},
        {"sponsor", sponsor},
        {"blockhash", blockhash},
        {"createTo", createTo},
        {"createFee", createFee},
        {"cuLimit", cuLimit},
        {"cuPrice", cuPrice},
        {"exp", exp},
    };
    JSONCoding::putOptional(json, "memo", memo);
    return json;
}

SolanaTx::SPLSend SolanaTx::SPLSend::fromJSON(const nlohmann::json& json)
{
    using namespace JSONCoding;
    SPLSend send;
    // Every field but memo is required; cuLimit and cuPrice are read at their exact widths.
    send.v = requiredInt64(json, "v");
    send.from = requiredString(json, "from");
    send.to = requiredString(json, "to");
    send.mint = requiredString(json, "mint");
    send.amount = requiredString(json, "amount");
    send.fee = requiredString(json, "fee");
    send.sponsor = requiredString(json, "sponsor");
    send.blockhash = requiredString(json, "blockhash");
    send.createTo = requiredBool(json, "createTo");
    send.createFee = requiredBool(json, "createFee");
    send.cuLimit = requiredUInt32(json, "cuLimit");
    send.cuPrice = requiredUInt64(json, "cuPrice");
    send.exp = requiredNumber(json, "exp");
    send.memo = optionalString(json, "memo");
    return send;
}

} // namespace tarvel
