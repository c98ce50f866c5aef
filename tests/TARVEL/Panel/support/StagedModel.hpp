#pragma once

#include "TARVEL/Model/UpdateClient.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tarvel::testing {

// A wallet model whose state a test sets directly. Its Signer is unreachable, and its clock only
// moves by hand.
class StagedModel : public WalletModel {
public:
    explicit StagedModel(const TempSettings& files, std::shared_ptr<ManualTimers> timers)
        : WalletModel(services(files, std::move(timers)))
    {
    }

    using WalletModel::setBackupWords;
    using WalletModel::setKeyAsk;
    using WalletModel::setLoaded;
    using WalletModel::setPasswordAsk;
    using WalletModel::setStack;
    using WalletModel::setStatus;
    using WalletModel::setStatusRefused;
    using WalletModel::setToast;

    // The welcome screen's state: a Signer that answered and holds no wallet.
    void answerWithoutWallet()
    {
        setStatus(SignerStatus(false));
        setLoaded(true);
    }

    void openWallet(bool locked = false)
    {
        setLoaded(true);
        setStatus(SignerStatus(locked, std::string("password"), std::string("0x00000000000000000000000000000000000000aa")));
    }

private:
    static WalletServices services(const TempSettings& files, std::shared_ptr<ManualTimers> timers)
    {
        WalletServices services{files.settings(), std::move(timers), [](const QUrl&) {}};
        Ipc::Endpoint nowhere;
        nowhere.socket = "/nonexistent/tarvel.signer";
        nowhere.program = "/nonexistent/tarvel-signer";
        services.signer = std::make_shared<SignerClient>(nowhere);
        return services;
    }
};

// Records what the panel asks of the update client.
class RecordingUpdates final : public UpdateClient {
public:
    void start() override { calls.push_back("start"); }
    void check(bool force) override { calls.push_back(force ? "check forced" : "check"); }
    std::optional<std::string> consumeUpdatedTo() override { return updatedTo; }
    void setPanelOpen(std::function<bool()> answer) override { panelOpen = std::move(answer); }

    std::vector<std::string> calls;
    std::optional<std::string> updatedTo;
    std::function<bool()> panelOpen;
};

} // namespace tarvel::testing
