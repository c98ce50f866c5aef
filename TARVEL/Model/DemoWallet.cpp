#include "TARVEL/Model/DemoWallet.hpp"

#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"

#include <exception>

namespace tarvel::DemoWallet {

namespace {

std::string derivedAddress()
{
    try {
        BIP39::entropy(phrase); // refuses a phrase whose words or checksum are wrong
        return WalletAddresses::fromWords(SecureString(phrase)).evm;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

const std::string& evmAddress()
{
    static const std::string address = derivedAddress();
    return address;
}

} // namespace tarvel::DemoWallet
