/*
 * Reads the bridge's reply into its vaults and its withdrawal address, holds the fixed table of
 * coins that may be deposited, and builds withdrawal memos. info fetches the reply and hands it to
 * accept. accept drops a malformed vault entry quietly, but refuses the whole reply when the
 * address is not an exact EVM address. That address is taken from the reply, or from the network's
 * setting when the reply has none. Apart from the static table, nothing is kept between calls.
 */
#include "TARVEL/Chain/Bridge/Bridge.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"

namespace tarvel {
namespace {

// Upper limit on the length of any text read from the reply.
constexpr std::size_t maxText = 400;

// A missing fees object or fee member reads as a fee of 0.
Decimal feeMember(const JSONValue& vault, std::string_view key)
{
    const auto* fees = jsonObject(vault, "fees");
    return fees ? jsonDecimal(*fees, key).value_or(Decimal(0)) : Decimal(0);
}

bool isExactEVMAddress(std::string_view text)
{
    // 42 is "0x" plus 40 hex digits, so the length check rules out any other length even if
    // AddressCheck would let it through.
    return text.size() == 42 && AddressCheck::isEVM(text);
}

} // namespace

std::optional<Bridge::Vault> Bridge::Vault::fromJSON(const JSONValue& object)
{
    auto chain = jsonString(object, "chain", maxText);
    auto vault = jsonString(object, "vault", maxText);
    if (!chain || !vault)
        return std::nullopt;
    Vault result;
    // Uses *chain before it is moved on the next line; a vault without a label is labelled by its
    // chain key.
    result.label = jsonString(object, "label", maxText).value_or(*chain);
    result.chain = std::move(*chain);
    result.vault = std::move(*vault);
    result.withdrawFee = feeMember(object, "withdraw");
    result.gaslessFee = feeMember(object, "gasless");
    // A missing minOut means a minimum withdrawal of 1.
    result.minOut = jsonDecimal(object, "minOut").value_or(Decimal(1));
    return result;
}

Bridge::Info Bridge::info(const TarvelNetwork& network)
{
    return accept(network, HTTP::json(network.api + "/bridge"));
}

Bridge::Info Bridge::accept(const TarvelNetwork& network, const JSONValue& reply)
{
    if (!reply.isObject())
        throw HTTP::Problem::badJSON();
    Info info;
    const auto* vaults = reply.find("vaults");
    if (vaults && vaults->isArray()) {
        // A vaults member that is missing or not an array leaves the list empty.
        for (const auto& object : *vaults->array())
            if (auto vault = Vault::fromJSON(object))
                info.vaults.push_back(std::move(*vault));
    }
    const std::string address = jsonString(reply, "bridgeAddress", maxText).value_or(network.bridge);
    if (!isExactEVMAddress(address))
        throw ChainSend::Problem::msg("The bridge is unavailable.");
    // Lower-cased, so comparisons against it don't depend on the letter case the server used.
    info.bridgeAddress = ASCII::lowercased(address);
    return info;
}

const std::map<std::string, Bridge::Route, std::less<>>& Bridge::vaultTable()
{
    static const std::map<std::string, Route, std::less<>> table = {
        {"sol:usdc", {"solana", "USDC", true}},   {"sol:usdt", {"solana", "USDT", true}},
        {"eth:usdc", {"ethereum", "USDC", true}}, {"eth:usdt", {"ethereum", "USDT", false}},
        {"tron:usdt", {"tron", "USDT", true}},    {"bsc:usdt", {"bnb", "USDT", false}},
        {"bsc:usdc", {"bnb", "USDC", false}},     {"base:usdc", {"base", "USDC", true}},
        {"arb:usdc", {"arbitrum", "USDC", true}}, {"arb:usdt", {"arbitrum", "USDT", false}},
    };
    return table;
}

std::string Bridge::outMemo(std::string_view chain, std::string_view address, std::string_view token)
{
    std::string memo = "out:" + std::string(chain) + ":";
    // For example, ("ethereum", "0xAB12…", "USDC") gives "out:ethereum:0xab12…:usdc", while
    // ("tron", "TAbc…", "USDT") gives "out:tron:TAbc…".
    memo += chain == "ethereum" ? ASCII::lowercased(address) : std::string(address);
    if (chain != "tron")
        memo += ":" + ASCII::lowercased(token);
    return memo;
}

} // namespace tarvel
