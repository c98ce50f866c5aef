/*
 * Turns items from explorer and node replies into TokenTx lines. Each line carries an amount
 * signed from the owner's side (negative when sent), a counterparty, a date, a transaction URL and
 * notes. Parsers read members through the jsonString, jsonInt and jsonObject helpers. They make no
 * line when a required member is missing, and fall back to 0 or the clock's epoch for optional
 * ones. Dates come from seconds, milliseconds or date-time text, bounded to fit the clock. Solana
 * lines compare balances before and after a transaction; Bitcoin lines net the owner's outputs
 * against the owner's spent inputs.
 */
#include "TARVEL/Chain/Reads/HistoryLines.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>
#include <cstdint>

namespace tarvel {
namespace {

using Date = std::chrono::system_clock::time_point;
using namespace HistoryLimits;

// The clock counts nanoseconds in 64 bits, which ends in 2262; a later (or much earlier) moment
// is not a real transaction time and is treated as unreadable.
constexpr std::int64_t latestSeconds = 7'258'118'400; // 2200-01-01 00:00:00 UTC

// Seconds within plus or minus latestSeconds become a date; anything further out gives none.
std::optional<Date> dateFromSeconds(std::int64_t seconds)
{
    if (seconds > latestSeconds || seconds < -latestSeconds)
        return std::nullopt;
    return Date(std::chrono::seconds(seconds));
}

std::optional<Date> dateFromMilliseconds(std::int64_t milliseconds)
{
    // Dividing first compares whole seconds, so the check itself cannot overflow; e.g. 5000 ms is
    // 5 s and passes.
    if (milliseconds / 1000 > latestSeconds || milliseconds / 1000 < -latestSeconds)
        return std::nullopt;
    return Date(std::chrono::milliseconds(milliseconds));
}

// The member's integer value when it is a JSON number (a digit string does not count here).
std::optional<std::int64_t> numberMember(const JSONValue& object, std::string_view key)
{
    const JSONValue* member = object.find(key);
    if (!member || !member->isNumber())
        return std::nullopt;
    return jsonInt(object, key);
}

// The clock's zero point, used wherever a date is missing or unreadable; in a newest-first list
// such lines come last.
Date epoch() { return Date(); }

Date dateFromSecondsMember(const JSONValue& object, std::string_view key)
{
    const auto seconds = numberMember(object, key);
    // Missing, non-number and out-of-range values all give the epoch.
    return seconds ? dateFromSeconds(*seconds).value_or(epoch()) : epoch();
}

Date dateFromMillisecondsMember(const JSONValue& object, std::string_view key)
{
    const auto milliseconds = numberMember(object, key);
    return milliseconds ? dateFromMilliseconds(*milliseconds).value_or(epoch()) : epoch();
}

// The value of `count` ASCII digits at `at`, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    // A field running past the end of the text is unreadable.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        // Example: "07" gives 0*10+0 = 0, then 0*10+7 = 7.
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// False past the end, so callers may probe any position.
bool charAt(std::string_view text, std::size_t at, char expected) { return at < text.size() && text[at] == expected; }

// "YYYY-MM-DDTHH:MM:SS", optional "." and fraction digits, then "Z" or "+HH:MM" / "-HH:MM".
std::optional<Date> readInternetDateTime(std::string_view text)
{
    using namespace std::chrono;
    // Each field sits at a fixed position, so one-digit months or days, or a misplaced separator,
    // are refused.
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !charAt(text, 4, '-') ||
        !charAt(text, 7, '-') || !charAt(text, 10, 'T') || !charAt(text, 13, ':') || !charAt(text, 16, ':'))
        return std::nullopt;
    const year_month_day calendarDay{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    // ok() rejects days the month lacks, such as the 31st of a 30-day month; a seconds value of 60
    // is refused too.
    if (!calendarDay.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    std::size_t at = 19;
    std::int64_t nanoseconds = 0;
    if (charAt(text, at, '.')) {
        const std::size_t first = ++at;
        // All fraction digits are consumed, but only the first nine are kept, as nanoseconds.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            if (at - first < 9)
                nanoseconds = nanoseconds * 10 + (text[at] - '0');
        // A dot with no digit after it is refused.
        if (at == first)
            return std::nullopt;
        // Fewer than nine digits are padded: ".5" gives 5, then 500000000 ns.
        for (std::size_t i = std::min<std::size_t>(at - first, 9); i < 9; ++i)
            nanoseconds *= 10;
    }

    std::int64_t offsetSeconds = 0;
    // Only an upper-case 'Z' is taken as UTC.
    if (charAt(text, at, 'Z')) {
        ++at;
    } else if (charAt(text, at, '+') || charAt(text, at, '-')) {
        const int offsetHours = digitsAt(text, at + 1, 2), offsetMinutes = digitsAt(text, at + 4, 2);
        // The offset needs two digits, a colon and two more digits; e.g. "+05:30" is 5*3600 +
        // 30*60 = 19800 seconds.
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59 ||
            !charAt(text, at + 3, ':'))
            return std::nullopt;
        // Subtracting the offset below turns local time into UTC: +05:30 moves the moment 19800
        // seconds earlier.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Any trailing text makes the whole text unreadable.
    if (at != text.size())
        return std::nullopt;

    // Days since the epoch times 86400, plus the time of day; the same bounds as for numeric times
    // then apply.
    const std::int64_t seconds = static_cast<std::int64_t>(sys_days(calendarDay).time_since_epoch().count()) * 86400 +
                                 hour * 3600 + minute * 60 + second - offsetSeconds;
    const auto date = dateFromSeconds(seconds);
    if (!date)
        return std::nullopt;
    // The fraction is added after the bounds check, converted to the clock's tick.
    return *date + duration_cast<system_clock::duration>(std::chrono::nanoseconds(nanoseconds));
}

// The "hash" member of an address object (Blockscout's "from" and "to"), in lower case; the
// empty text when either is missing.
std::string blockscoutAddress(const JSONValue& item, std::string_view key)
{
    const JSONValue* party = jsonObject(item, key);
    if (!party)
        return "";
    // Lowercasing lets the comparison with the owner's lowercased address ignore mixed-case
    // checksums.
    return ASCII::lowercased(jsonString(*party, "hash", texts).value_or(""));
}

std::optional<TokenTx> tronLine(std::string id, Decimal amount, std::string from, std::string to,
                                std::string_view owner, Date date)
{
    // Sent only when the sender text equals the owner exactly; case is not folded here.
    const bool sent = from == owner;
    TokenTx line;
    // url and hash are made from id before id is moved into line.id.
    line.url = ChainSend::txURL(ChainID::tron, id);
    line.hash = id;
    line.id = std::move(id);
    line.date = date;
    line.amount = sent ? -amount : amount;
    line.counterparty = sent ? std::move(to) : std::move(from);
    return line;
}

// The integer of one array element, read like a member.
std::optional<std::int64_t> elementInt(const JSONValue& element)
{
    // Wrapping the element in a one-member object lets jsonInt apply its usual rules to it.
    return jsonInt(JSONValue(JSONValue::Object{{"n", element}}), "n");
}

// The lamports at `index` of a balance list in meta, 0 when the list is missing or shorter.
std::int64_t lamportsAt(const JSONValue& meta, std::string_view key, std::size_t index)
{
    const JSONValue* list = meta.find(key);
    const JSONValue::Array* items = list ? list->array() : nullptr;
    // A missing list, an index out of range or a non-number entry counts as 0 lamports.
    if (!items || index >= items->size() || !(*items)[index].isNumber())
        return 0;
    return elementInt((*items)[index]).value_or(0);
}

std::vector<std::string> solanaAccountKeys(const JSONValue& result)
{
    const JSONValue* transaction = jsonObject(result, "transaction");
    const JSONValue* message = transaction ? jsonObject(*transaction, "message") : nullptr;
    const JSONValue* keys = message ? message->find("accountKeys") : nullptr;
    std::vector<std::string> out;
    if (const JSONValue::Array* entries = keys ? keys->array() : nullptr)
        for (const JSONValue& entry : *entries)
            out.push_back(jsonString(entry, "pubkey", texts).value_or(""));
    return out;
}

std::optional<Decimal> solChange(const JSONValue& result, const JSONValue& meta, std::string_view owner)
{
    const auto keys = solanaAccountKeys(result);
    const auto found = std::find(keys.begin(), keys.end(), owner);
    // An owner absent from the account keys gives no change, and so no line.
    if (found == keys.end())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(found - keys.begin());
    // Exact decimal arithmetic: a hostile pair of balances cannot overflow the difference.
    const Decimal change = Decimal(lamportsAt(meta, "postBalances", index)) - Decimal(lamportsAt(meta, "preBalances", index));
    // Example: pre 2000000000 and post 1500000000 lamports give -500000000, scaled by -9 to -0.5
    // SOL.
    return change.timesPowerOfTen(-solDecimals);
}

// The satoshis an explorer entry (a "vout" entry, or the "prevout" of a "vin" entry) pays to owner.
Decimal satoshisTo(const JSONValue* output, std::string_view owner)
{
    // An output to another address, or a missing one, adds 0.
    if (!output || jsonString(*output, "scriptpubkey_address", texts) != owner)
        return Decimal();
    return Decimal(jsonInt(*output, "value").value_or(0));
}

} // namespace

const JSONValue::Array* arrayOfObjects(const JSONValue* value)
{
    const JSONValue::Array* items = value ? value->array() : nullptr;
    if (!items || !std::all_of(items->begin(), items->end(), [](const JSONValue& item) { return item.isObject(); }))
        return nullptr;
    return items;
}

std::chrono::system_clock::time_point parseISODate(const std::optional<std::string>& text)
{
    // No text and unreadable text both give the epoch.
    if (!text)
        return epoch();
    return readInternetDateTime(*text).value_or(epoch());
}

std::optional<TokenTx> parseEVMTokenTransfer(const JSONValue& item, const Asset& asset, std::string_view own)
{
    auto hash = jsonString(item, "transaction_hash", ids);
    const JSONValue* total = jsonObject(item, "total");
    const auto value = total ? jsonString(*total, "value", ids) : std::nullopt;
    // The hash and the total's value are both required; without either no line is made.
    if (!hash || !value)
        return std::nullopt;
    std::string from = blockscoutAddress(item, "from");
    std::string to = blockscoutAddress(item, "to");
    const bool sent = from == ASCII::lowercased(own);
    const Decimal amount = decimalFromBaseUnits(*value, asset.decimals);

    TokenTx line;
    // The log index is appended so that several transfers in one transaction get distinct ids:
    // hash "0xab" and index "3" give "0xab3".
    line.id = *hash + jsonString(item, "log_index", texts).value_or("");
    line.date = parseISODate(jsonString(item, "timestamp", texts));
    line.amount = sent ? -amount : amount;
    line.counterparty = sent ? std::move(to) : std::move(from);
    line.url = ChainSend::txURL(asset.chain, *hash);
    line.hash = std::move(*hash);
    return line;
}

std::optional<TokenTx> parseEVMTransaction(const JSONValue& item, const Asset& asset, std::string_view own)
{
    auto hash = jsonString(item, "hash", ids);
    if (!hash)
        return std::nullopt;
    std::string from = blockscoutAddress(item, "from");
    std::string to = blockscoutAddress(item, "to");
    const bool sent = from == ASCII::lowercased(own);
    const Decimal value = decimalFromBaseUnits(jsonString(item, "value", ids).value_or("0"), evmNativeDecimals);
    const JSONValue* feeObject = jsonObject(item, "fee");
    const Decimal fee = decimalFromBaseUnits(feeObject ? jsonString(*feeObject, "value", ids).value_or("0") : "0",
                                             evmNativeDecimals);
    // An incoming transaction of value zero is dropped; an outgoing one is kept because its fee
    // still counts.
    if (!sent && value.isZero())
        return std::nullopt;
    const bool failed = jsonString(item, "status", texts) == "error";

    TokenTx line;
    line.id = *hash;
    line.date = parseISODate(jsonString(item, "timestamp", texts));
    // A failed transaction moved no coin; its sender still paid the fee.
    const Decimal moved = failed ? Decimal() : value;
    // Sending 1 with a fee of 0.001 gives -1.001; a failed send gives -0.001; a failed receipt
    // gives 0.
    line.amount = sent ? -(moved + fee) : moved;
    line.counterparty = sent ? std::move(to) : std::move(from);
    line.url = ChainSend::txURL(asset.chain, *hash);
    line.hash = std::move(*hash);
    line.failed = failed;
    // The note depends on the value, not on whether the transaction failed.
    if (value.isZero())
        line.note = "Contract call";
    return line;
}

std::optional<TokenTx> parseTronTokenTransfer(const JSONValue& item, std::string_view owner)
{
    auto id = jsonString(item, "transaction_id", ids);
    const auto value = jsonString(item, "value", ids);
    // Id and value are required; the parties may be empty text and a missing time gives the epoch.
    if (!id || !value)
        return std::nullopt;
    return tronLine(std::move(*id), decimalFromBaseUnits(*value, tronDecimals),
                    jsonString(item, "from", texts).value_or(""), jsonString(item, "to", texts).value_or(""), owner,
                    dateFromMillisecondsMember(item, "block_timestamp"));
}

std::optional<TokenTx> parseTronTransfer(const JSONValue& item, std::string_view owner)
{
    auto id = jsonString(item, "txID", ids);
    const JSONValue* raw = jsonObject(item, "raw_data");
    const JSONValue::Array* contracts = raw ? arrayOfObjects(raw->find("contract")) : nullptr;
    // Only the first contract of the transaction is looked at, and any type other than
    // TransferContract gives no line.
    if (!id || !contracts || contracts->empty())
        return std::nullopt;
    const JSONValue& contract = contracts->front();
    if (jsonString(contract, "type", texts) != "TransferContract")
        return std::nullopt;
    const JSONValue* parameter = jsonObject(contract, "parameter");
    const JSONValue* value = parameter ? jsonObject(*parameter, "value") : nullptr;
    if (!value)
        return std::nullopt;
    // A missing amount reads as 0.
    return tronLine(std::move(*id), decimalFromBaseUnits(jsonString(*value, "amount", texts).value_or("0"), tronDecimals),
                    jsonString(*value, "owner_address", texts).value_or(""),
                    jsonString(*value, "to_address", texts).value_or(""), owner,
                    dateFromMillisecondsMember(item, "block_timestamp"));
}

std::vector<SolanaSignature> solanaSignatures(const JSONValue::Array& entries)
{
    std::vector<SolanaSignature> out;
    // At most solanaTransactions entries are looked at; those without a signature are skipped.
    const std::size_t count = std::min(entries.size(), solanaTransactions);
    for (std::size_t i = 0; i < count; ++i) {
        const JSONValue& entry = entries[i];
        auto signature = jsonString(entry, "signature", signatures);
        if (!signature)
            continue;
        const JSONValue* error = entry.find("err");
        // Failed when "err" is present and not null; a missing blockTime gives the epoch.
        out.push_back({std::move(*signature), error && !error->isNull(), dateFromSecondsMember(entry, "blockTime")});
    }
    return out;
}

Decimal solanaTokenBalance(const JSONValue& meta, std::string_view key, std::string_view owner, std::string_view mint,
                           const Asset& asset)
{
    Decimal sum;
    const JSONValue::Array* entries = arrayOfObjects(meta.find(key));
    if (!entries)
        return sum;
    for (const JSONValue& entry : *entries) {
        const auto entryOwner = jsonString(entry, "owner", texts);
        const auto entryMint = jsonString(entry, "mint", texts);
        // Only entries whose owner and mint both match count; several matching entries are summed.
        if (!entryOwner || !entryMint || *entryOwner != owner || *entryMint != mint)
            continue;
        const JSONValue* amount = jsonObject(entry, "uiTokenAmount");
        // A missing uiTokenAmount or amount adds 0.
        sum += decimalFromBaseUnits(amount ? jsonString(*amount, "amount", texts).value_or("0") : "0", asset.decimals);
    }
    return sum;
}

std::optional<TokenTx> solanaLineFromTransaction(const JSONValue& result, const SolanaSignature& entry,
                                                 const Asset& asset, std::string_view owner)
{
    const JSONValue* meta = jsonObject(result, "meta");
    if (!meta)
        return std::nullopt;
    std::optional<Decimal> change;
    if (asset.contract)
        change = solanaTokenBalance(*meta, "postTokenBalances", owner, *asset.contract, asset) -
                 solanaTokenBalance(*meta, "preTokenBalances", owner, *asset.contract, asset);
    else
        change = solChange(result, *meta, owner);
    // A transaction that changed nothing for the owner is dropped unless it failed, so failed
    // attempts still show.
    if (!change || (change->isZero() && !entry.failed))
        return std::nullopt;

    TokenTx line;
    line.id = entry.signature;
    line.hash = entry.signature;
    line.date = entry.date;
    line.amount = *change;
    // Solana lines get no counterparty.
    line.url = ChainSend::txURL(ChainID::sol, entry.signature);
    line.failed = entry.failed;
    return line;
}

std::optional<TokenTx> parseBitcoinTx(const JSONValue& item, std::string_view owner,
                                      std::chrono::system_clock::time_point now)
{
    auto id = jsonString(item, "txid", ids);
    if (!id)
        return std::nullopt;
    // Sums in exact decimals: satoshi figures from a hostile reply cannot overflow them.
    Decimal spent, received;
    // Inputs whose prevout paid the owner count as spent; a missing or non-array list adds
    // nothing.
    if (const JSONValue* inputs = item.find("vin"); inputs && inputs->array())
        for (const JSONValue& input : *inputs->array())
            spent += satoshisTo(jsonObject(input, "prevout"), owner);
    // Outputs that pay the owner count as received; a non-object output adds 0.
    if (const JSONValue* outputs = item.find("vout"); outputs && outputs->array())
        for (const JSONValue& output : *outputs->array())
            received += satoshisTo(output.isObject() ? &output : nullptr, owner);

    const JSONValue* status = jsonObject(item, "status");
    const auto blockTime = status ? numberMember(*status, "block_time") : std::nullopt;
    const JSONValue* confirmed = status ? status->find("confirmed") : nullptr;

    TokenTx line;
    line.url = ChainSend::txURL(ChainID::btc, *id);
    line.hash = *id;
    line.id = std::move(*id);
    // A transaction without a block time, or with one out of range, takes the time of the read.
    line.date = blockTime ? dateFromSeconds(*blockTime).value_or(now) : now;
    // Example: the owner spends an input of 100000 and gets 69000 back as change, so 69000 -
    // 100000 = -31000 satoshis, or -0.00031 BTC, fee included.
    line.amount = (received - spent).timesPowerOfTen(-btcDecimals);
    // Only a "confirmed" member that is boolean true counts; a missing, false or non-boolean one
    // gives the note.
    if (!(confirmed && confirmed->boolean() == true))
        line.note = "Unconfirmed";
    return line;
}

} // namespace tarvel
