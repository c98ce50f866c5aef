// The screenshot mode's side of WalletModel: the sample page. (createDemoWallet is with the other
// wallet operations in WalletModel.cpp.)
#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Model/Screenshot.hpp"

#include <chrono>

namespace tarvel {

// Sets the status to unlocked and puts a sample account in place, then opens the page that the
// name picks; ended runs only once that page is open, which may wait on a bridge read.
void WalletModel::openForScreenshot(const std::string& name, std::function<void()> ended)
{
    SignerStatus unlocked = status_;
    unlocked.locked = false;
    setStatus(std::move(unlocked));
    const auto book = addresses();
    // Without a full address book, the sample account is built with an empty address.
    setAccount(Screenshot::sampleAccount(book ? book->evm : std::string(), network_.bridge,
                                         std::chrono::system_clock::now()));

    auto openPage = [this, name, ended = std::move(ended)] {
        Screenshot::PageChoice choice = Screenshot::pageChoice(name);
        if (choice.receiveTab)
            setReceiveTab(*choice.receiveTab);
        if (choice.sendAsset)
            setSendAsset(*choice.sendAsset);
        setStack(std::move(choice.stack));
        if (ended)
            ended();
    };
    // When vaults are already known, the page opens at once with no bridge read.
    if (!bridgeVaults_.empty()) {
        openPage();
        return;
    }
    Async::run(this, [network = network_] { return Bridge::info(network); },
               [this, openPage = std::move(openPage)](Async::Outcome<Bridge::Info> outcome) {
                   // A failed bridge read still opens the page, only without vaults set.
                   if (outcome.ok())
                       setBridgeVaults(std::move(outcome.get().vaults));
                   openPage();
               });
}

} // namespace tarvel
