/*
 * Talks to one own-chain network's REST API for one lower-cased wallet address. request is the
 * only route to the network: it prefixes the network's api base, adds the read pass header when
 * asked, and requires a JSON object in reply. account, transfer and depositAddress build their
 * paths on it. transfer also reads its nonce through account(1) and gets a signature from the
 * Signer before posting. readPass keeps one signed pass under passLock_, and forgetPass clears it
 * so the next authorised request signs a new one.
 */
#include "TARVEL/Chain/Tarvel/TarvelAPI.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"

#include <algorithm>
#include <chrono>

namespace tarvel {

std::uint64_t TarvelAPI::systemClock()
{
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Truncated to whole milliseconds, the unit passLifetime and renewBefore are counted in.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

// The address is lower-cased once here, so every path, signed text and request body uses the same
// form.
TarvelAPI::TarvelAPI(TarvelNetwork network, std::string address, SignerClient& signer, Clock clock)
    : network_(std::move(network)), address_(Unicode::lowercased(address)), signer_(signer), clock_(std::move(clock))
{
}

std::string TarvelAPI::readPass()
{
    // The clock is read once, before locking, so the same value decides both whether the cached
    // pass is still good and when a new one expires.
    std::uint64_t now = clock_();
    {
        std::lock_guard guard(passLock_);
        // Example with renewBefore 60000: a pass with until = 1000000 is reused while now <
        // 940000; at now = 940000 a new one is signed.
        if (pass_ && now + renewBefore < pass_->until)
            return pass_->value;
    }
    // Example with passLifetime 600000: a pass signed at now = 940000 runs until 1540000.
    std::uint64_t until = now + passLifetime;
    auto text = TarvelMessages::read(network_.chain, address_, until);
    // The lock is not held while signing, so a slow Signer blocks no other reader, and a throwing
    // Signer leaves pass_ as it was.
    auto signature = signer_.sign(std::move(text), SignIntent("tarvel-read"));
    // The pass joins address, expiry and signature with dots; its expiry is the same number that
    // went into the signed text.
    Pass pass{address_ + "." + std::to_string(until) + "." + signature, until};
    std::lock_guard guard(passLock_);
    // Stored unconditionally: if two reads signed at once, whichever stores last wins.
    pass_ = pass;
    return pass.value;
}

void TarvelAPI::forgetPass()
{
    std::lock_guard guard(passLock_);
    pass_.reset();
}

JSONValue::Object TarvelAPI::request(const std::string& path, const std::optional<JSONValue>& body, bool auth)
{
    HTTP::Headers headers;
    // Only authorised requests can cause a signing; transfer posts with auth false.
    if (auth)
        headers["x-tarvel-read"] = readPass();
    // The path is appended as it is, so it must begin with "/".
    auto reply = HTTP::json(network_.api + path, body, headers);
    const auto* object = reply.object();
    // A reply that parses but is an array, string or number fails the same way as malformed JSON.
    if (!object)
        throw HTTP::Problem::badJSON();
    return *object;
}

NetAccount TarvelAPI::account(int limit)
{
    auto reply = request("/address/" + address_ + "?limit=" + std::to_string(limit), std::nullopt, true);
    return NetAccount::fromJSON(JSONValue(std::move(reply)));
}

NetTx TarvelAPI::transfer(const std::string& recipient, const std::string& amount, const std::string& memoText)
{
    auto to = Unicode::lowercased(recipient);
    // Only the nonce is needed, so the account read asks for the fewest transactions.
    auto nonce = account(1).nonce;
    // An empty memo becomes none, so it is left out of both the signed text and the posted body.
    auto memo = memoText.empty() ? std::nullopt : std::optional<std::string>(memoText);
    // The fee comes from TarvelPolicy, not from the server; recipient, amount, nonce and memo in
    // the body must match what is signed here.
    auto text = TarvelMessages::transfer(network_.chain, address_, to, amount, TarvelPolicy::fee, nonce, memo);
    auto signature = signer_.sign(std::move(text), SignIntent("tarvel-transfer", to, amount, memo));

    JSONValue::Object body = {
        {"from", address_}, {"to", to}, {"amount", amount}, {"nonce", nonce}, {"sig", signature},
    };
    if (memo)
        body.emplace("memo", *memo);
    // Posted without a read pass; a reply lacking hash, from or to fails as badJSON, like a
    // non-object reply.
    auto tx = NetTx::fromJSON(JSONValue(request("/tx", JSONValue(std::move(body)), false)));
    if (!tx)
        throw HTTP::Problem::badJSON();
    return std::move(*tx);
}

TarvelAPI::DepositAddress TarvelAPI::depositAddress(const std::string& chainKey)
{
    JSONValue reply(request("/bridge/address/" + chainKey + "/" + address_, std::nullopt, true));
    // Only the address is required; min and arrives fall back to empty text.
    auto address = jsonString(reply, "address", 100);
    if (!address)
        throw HTTP::Problem::badJSON();
    DepositAddress deposit{*address, "", jsonString(reply, "min", 20).value_or(""),
                           jsonString(reply, "arrives", 60).value_or("")};
    const auto* assets = reply.find("assets");
    const auto* items = assets ? assets->array() : nullptr;
    // assets is used only when every element is a string, so a single non-string leaves coins
    // empty. Example: ["USDT","USDC"] gives "USDT or USDC".
    if (items && std::all_of(items->begin(), items->end(), [](const auto& item) { return item.isString(); })) {
        for (std::size_t i = 0; i < items->size(); ++i)
            deposit.coins += (i == 0 ? "" : " or ") + *(*items)[i].string();
    }
    return deposit;
}

} // namespace tarvel
