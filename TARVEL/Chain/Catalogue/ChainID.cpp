/*
 * Maps each ChainID to its raw key and display name, parses raw keys back, builds block-explorer
 * links from the endpoint settings, and sorts an address into fits, wrong family or EVM checksum
 * typo. explorerPage joins base, path and id, and keeps the result only if it is HTTPS; addressURL
 * supplies the per-chain path. addressFit is the core test, and both addressFits and
 * addressProblem go through it. The JSON hooks write and read the raw key, so stored chains
 * round-trip through rawValue and fromRaw.
 */
#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/URLText.hpp"
#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"

#include <nlohmann/json.hpp>

namespace tarvel::Chains {

// Every catalogue id starts with one of these keys followed by a colon. The trailing return covers
// only a value outside the enumerators.
std::string_view rawValue(ChainID chain)
{
    switch (chain) {
    case ChainID::tarvel: return "tarvel";
    case ChainID::sol: return "sol";
    case ChainID::eth: return "eth";
    case ChainID::tron: return "tron";
    case ChainID::bsc: return "bsc";
    case ChainID::btc: return "btc";
    case ChainID::base: return "base";
    case ChainID::arb: return "arb";
    }
    return "";
}

std::string_view name(ChainID chain)
{
    switch (chain) {
    case ChainID::tarvel: return "Tarvel";
    case ChainID::sol: return "Solana";
    case ChainID::eth: return "Ethereum";
    case ChainID::tron: return "Tron";
    case ChainID::bsc: return "BNB Chain";
    case ChainID::btc: return "Bitcoin";
    case ChainID::base: return "Base";
    case ChainID::arb: return "Arbitrum";
    }
    return "";
}

// Tries the eight chains in allCases order. "SOL" or "sol " gives no value, since matching is
// exact.
std::optional<ChainID> fromRaw(std::string_view raw)
{
    for (auto chain : allCases)
        if (rawValue(chain) == raw)
            return chain;
    return std::nullopt;
}

namespace {

// Example: Solana gives base + "/account/" + address, and Tron gives base + "/#/address/". Every
// other chain uses "/address/".
std::string_view addressPath(ChainID chain)
{
    switch (chain) {
    case ChainID::sol: return "/account/";
    case ChainID::tron: return "/#/address/";
    default: return "/address/";
    }
}

// Bitcoin reads its own setting. Other chains are looked up in the explorerBases map, and a chain
// missing from it gets none.
std::optional<std::string> explorerBase(ChainID chain)
{
    const auto& settings = Endpoints::settings();
    if (chain == ChainID::btc)
        return settings.bitcoinExplorerBase;
    const auto found = settings.explorerBases.find(chain);
    if (found == settings.explorerBases.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// The HTTPS check runs on the joined text. A base whose scheme is not https therefore yields none
// rather than a link.
std::optional<std::string> explorerPage(ChainID chain, std::string_view path, std::string_view id)
{
    if (chain == ChainID::tarvel)
        return std::nullopt;
    const auto base = explorerBase(chain);
    if (!base)
        return std::nullopt;
    std::string url = *base + std::string(path) + std::string(id);
    if (!URLText::isHTTPS(url))
        return std::nullopt;
    return url;
}

std::optional<std::string> addressURL(ChainID chain, std::string_view address)
{
    return explorerPage(chain, addressPath(chain), address);
}

// Every enumerator is listed and there is no default. The final return covers only values outside
// the enumerators.
bool takesEVMAddress(ChainID chain)
{
    switch (chain) {
    case ChainID::tarvel:
    case ChainID::eth:
    case ChainID::bsc:
    case ChainID::base:
    case ChainID::arb: return true;
    case ChainID::sol:
    case ChainID::tron:
    case ChainID::btc: return false;
    }
    return false;
}

AddressFit addressFit(std::string_view address, ChainID chain)
{
    // Syntax is tested first. A string that is not EVM-shaped is notOnNetwork, and only a
    // well-formed one can be a typo, when its capitals fail the checksum.
    if (takesEVMAddress(chain)) {
        if (!AddressCheck::isEVM(address))
            return AddressFit::notOnNetwork;
        return AddressCheck::evmCapitalsMatch(address) ? AddressFit::fits : AddressFit::typo;
    }
    // The other families have no typo case. EVM chains never reach the default branch, because the
    // branch above already returned.
    bool fits = false;
    switch (chain) {
    case ChainID::sol: fits = SolanaTx::isValidAddress(address); break;
    case ChainID::tron: fits = TronTx::isValidAddress(address); break;
    case ChainID::btc: fits = BitcoinTx::isValidAddress(address); break;
    default: break;
    }
    return fits ? AddressFit::fits : AddressFit::notOnNetwork;
}

bool addressFits(std::string_view address, ChainID chain)
{
    return addressFit(address, chain) == AddressFit::fits;
}

std::optional<std::string> addressProblem(std::string_view address, ChainID chain)
{
    // Example: an address that fails the Tron test gives "That isn't a Tron address." The typo
    // sentence arises only on EVM chains.
    switch (addressFit(address, chain)) {
    case AddressFit::fits: return std::nullopt;
    case AddressFit::notOnNetwork: break;
    case AddressFit::typo: return "That address has a typo: its capital letters don't match its checksum.";
    }
    return "That isn't a " + std::string(name(chain)) + " address.";
}

} // namespace tarvel::Chains

namespace tarvel {

void to_json(nlohmann::json& json, ChainID chain)
{
    json = std::string(Chains::rawValue(chain));
}

// A string that is not a raw value throws nlohmann's other_error with id 501. A non-string value
// throws from get<std::string> before fromRaw is reached.
void from_json(const nlohmann::json& json, ChainID& chain)
{
    const auto decoded = Chains::fromRaw(json.get<std::string>());
    if (!decoded)
        throw nlohmann::json::other_error::create(501, "unknown chain id", &json);
    chain = *decoded;
}

} // namespace tarvel
