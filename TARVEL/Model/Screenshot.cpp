/*
 * Produces screenshot mode's fixed data: sample transaction JSON with times set relative to a
 * given now, an account decoded from those samples, the page stack a page name selects, and the
 * lines of the text file. sampleAccount feeds the samples through NetTx::fromJSON, so a picture
 * shows only what the real decoder accepts. pageChoice only parses the name; setting the choice on
 * the model is left to the caller.
 */
#include "TARVEL/Model/Screenshot.hpp"

#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"

#include <charconv>
#include <system_error>
#include <utility>

namespace tarvel::Screenshot {

namespace {

using Kind = WalletModel::Page::Kind;

// The fixed other party of the sample payment in and the sample payment out.
constexpr std::string_view counterparty = "0x7a2f4c3b1d9e8f6a5b4c3d2e1f0a9b8c7d6e5f41";
constexpr std::string_view mintAddress = "0x0000000000000000000000000000000000000000";

// Milliseconds since 1970, as the API writes its times.
JSONValue timeBefore(std::chrono::system_clock::time_point now, double hours)
{
    // Subtracts the offset in milliseconds. For example, 2 hours is 7,200,000 ms before now.
    // Keeping it a double keeps the clock's fractional milliseconds.
    const double milliseconds = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count()
                                - hours * 3600.0 * 1000.0;
    char text[64];
    // Fixed format keeps the text free of an exponent. If to_chars fails, the time becomes 0.
    const auto written = std::to_chars(text, text + sizeof text, milliseconds, std::chars_format::fixed);
    if (written.ec != std::errc())
        return JSONValue(0);
    // If JSONValue::number rejects the text, the time also falls back to 0.
    return JSONValue::number(std::string_view(text, static_cast<std::size_t>(written.ptr - text))).value_or(JSONValue(0));
}

// The extra keys go in first, so a standard key of the same name overwrites one given in extra.
// Every sample has the same fee and status.
JSONValue sample(const char* hash, const char* type, std::string_view from, std::string_view to, const char* amount,
                 JSONValue time, JSONValue::Object extra = {})
{
    JSONValue::Object object = std::move(extra);
    object["hash"] = hash;
    object["type"] = type;
    object["from"] = from;
    object["to"] = to;
    object["amount"] = amount;
    object["time"] = std::move(time);
    object["fee"] = "0.01";
    object["status"] = "ok";
    return object;
}

} // namespace

std::vector<JSONValue> sampleTransactions(std::string_view me, std::string_view bridge,
                                          std::chrono::system_clock::time_point now)
{
    // The offsets of 2, 5, 26, 50 and 75 hours keep the list newest first. The withdrawal's memo
    // has the form "out:tron:<address>", and the deposit names its source chain in a nested
    // object.
    return {
        sample("0xa1", "transfer", counterparty, me, "250", timeBefore(now, 2), {{"memo", "Invoice 1042"}}),
        sample("0xa2", "transfer", me, counterparty, "42.5", timeBefore(now, 5)),
        sample("0xa3", "bridge_in", bridge, me, "1000", timeBefore(now, 26),
               {{"source", JSONValue::Object{{"chain", "solana"}}}}),
        sample("0xa4", "transfer", me, bridge, "100", timeBefore(now, 50),
               {{"memo", "out:tron:TQrY8tryqsYVCYS3MFbtffiPp2ccyn4STm"}}),
        sample("0xa5", "mint", mintAddress, me, "143", timeBefore(now, 75)),
    };
}

NetAccount sampleAccount(std::string_view me, std::string_view bridge, std::chrono::system_clock::time_point now)
{
    NetAccount account;
    // The literal is fixed, so the parse result is dereferenced without a check.
    account.balance = *Decimal::parse("1250.5");
    account.nonce = 4;
    account.frozen = false;
    // A sample that the decoder rejects is skipped without notice, so the account may hold fewer
    // than five transactions.
    for (const JSONValue& object : sampleTransactions(me, bridge, now))
        if (auto tx = NetTx::fromJSON(object))
            account.transactions.push_back(std::move(*tx));
    return account;
}

PageChoice pageChoice(std::string_view name)
{
    // Leading colons give empty parts, which are dropped.
    const auto start = name.find_first_not_of(':');
    // For example, "::send:usdt" becomes "send:usdt". A name made only of colons becomes empty and
    // opens home.
    name = start == std::string_view::npos ? std::string_view() : name.substr(start);
    const auto colon = name.find(':');
    const std::string_view first = name.substr(0, colon);
    // rest is none when there is no colon or the colon is the last character. So "send:" gets the
    // own coin, and "token:a:b" gets the rest "a:b".
    const std::optional<std::string> rest = colon == std::string_view::npos || colon + 1 == name.size()
                                                ? std::nullopt
                                                : std::optional<std::string>(name.substr(colon + 1));

    PageChoice choice;
    if (first == "receive") {
        // Any rest text at all selects tab 1; no rest selects tab 0.
        choice.receiveTab = rest ? 1 : 0;
        choice.stack = {Kind::receive};
    } else if (first == "send") {
        choice.sendAsset = rest.value_or(std::string(Asset::ownCoinID));
        choice.stack = {Kind::send};
    } else if (first == "token") {
        choice.stack = {WalletModel::Page::token(rest.value_or(std::string(Asset::ownCoinID)))};
    } else if (first == "swap") {
        choice.stack = {Kind::swap};
    } else if (first == "activity") {
        choice.stack = {Kind::activity};
    } else if (first == "settings") {
        choice.stack = {Kind::settings};
    } else if (first == "contacts") {
        choice.stack = {Kind::contacts};
    }
    // An unknown or empty first part matches no branch and returns the default choice: an empty
    // stack, no tab and no asset.
    return choice;
}

std::string textLines(const SignerStatus& status, const std::optional<QString>& error)
{
    std::string text;
    // The line is written only when all three addresses are present. With one or two missing, no
    // ADDRS line appears at all.
    if (status.evm && status.tron && status.solana)
        text += "ADDRS " + *status.evm + " " + *status.tron + " " + *status.solana + "\n";
    // toStdString converts the error to UTF-8.
    if (error)
        text += "ERROR " + error->toStdString() + "\n";
    return text;
}

} // namespace tarvel::Screenshot
