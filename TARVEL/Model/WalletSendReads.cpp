// Stand-ins for the read side of the wallet model that the send flow needs: the receive
// addresses, a coin's balance and the own chain's API client. The refresh work owns these and
// replaces this file.

#include "TARVEL/Model/WalletModel.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

namespace tarvel {

std::optional<WalletAddressBook> WalletModel::addresses() const
{
    if (!status_.evm || !status_.tron || !status_.solana || !status_.bitcoin)
        return std::nullopt;
    return WalletAddressBook{ASCII::lowercased(*status_.evm), *status_.tron, *status_.solana, *status_.bitcoin};
}

std::optional<Decimal> WalletModel::balance(const Asset& asset) const
{
    if (asset.chain == ChainID::tarvel)
        return account_ ? std::optional<Decimal>(account_->balance) : std::nullopt;
    const auto found = balances_.find(asset.id);
    if (found == balances_.end())
        return std::nullopt;
    return found->second;
}

std::shared_ptr<TarvelAPI> WalletModel::currentAPI()
{
    const auto own = addresses();
    if (!own)
        return nullptr;
    if (!api_ || api_->network() != network_ || api_->address() != own->evm)
        api_ = std::make_shared<TarvelAPI>(network_, own->evm, *services_.signer);
    return api_;
}

} // namespace tarvel
