#pragma once

// The receive page: the own chain's address on the first tab; on the second, one row per other
// network that opens (one at a time) to its address and, where the bridge serves the network,
// to the bridge's deposit address, fetched when the user asks for it.

#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Tarvel/TarvelAPI.hpp"
#include "TARVEL/Kit/SegmentedControl.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tarvel {

class ErrorLine;
class FaceButton;
class WalletModel;

// The fetch of a bridge deposit address as blocking work; none when there is no API client.
using DepositJob = std::function<TarvelAPI::DepositAddress()>;
using DepositSource = std::function<std::optional<DepositJob>(const std::string& bridgeKey)>;

// The model's own-chain API client as the source.
DepositSource modelDepositSource(WalletModel& model);

// A row's deposit address: fetched on a worker whenever the bridge segment is chosen and nothing
// was fetched yet; choosing again (or the loader going away) drops a fetch still running.
class DepositLoader : public QObject {
    Q_OBJECT

public:
    DepositLoader(ChainID chain, DepositSource source, QObject* parent = nullptr);

    // The bridge segment was chosen (true) or left (false).
    void setWanted(bool wanted);
    const std::optional<TarvelAPI::DepositAddress>& deposit() const { return deposit_; }
    const std::optional<QString>& error() const { return error_; }
    bool fetching() const { return run_ != nullptr; }

signals:
    void changed();

private:
    void land(const TarvelAPI::DepositAddress& deposit);

    ChainID chain_;
    DepositSource source_;
    QObject* run_ = nullptr; // the context of the fetch in flight; deleting it drops the fetch
    std::optional<TarvelAPI::DepositAddress> deposit_;
    std::optional<QString> error_;
};

// An address with its QR code and a copy button; `label` names it in the copy toast.
class AddressBlock : public QWidget {
    Q_OBJECT

public:
    AddressBlock(WalletModel& model, QString address, QString label, QWidget* parent = nullptr);

    QString address() const { return address_; }
    bool copied() const { return copied_; }
    // The QR code shown; none when the address makes none.
    const std::optional<QImage>& qr() const { return qr_; }
    void copy();

private:
    void showCopied(bool copied);

    WalletModel& model_;
    QString address_;
    QString label_;
    std::optional<QImage> qr_;
    FaceButton* copyButton_;
    bool copied_ = false;
};

// One network of the second tab.
class ReceiveNetworkRow : public QWidget {
    Q_OBJECT

public:
    ReceiveNetworkRow(WalletModel& model, ChainID chain, QString address, DepositSource source,
                      QWidget* parent = nullptr);

    ChainID chain() const { return chain_; }
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    bool deposit() const { return deposit_; }
    void setDeposit(bool deposit);
    bool copied() const { return copied_; }
    void copy();
    // Shown while open on a network the bridge serves.
    SegmentedControl* segments() const { return segments_; }
    const DepositLoader& loader() const { return *loader_; }
    QAbstractButton& mainButton() const { return *main_; }
    QAbstractButton& chevron() const { return *chevron_; }
    QAbstractButton& copyButton() const { return *copyButton_; }
    // What the open part shows: an address block, an error line or the spinner.
    QWidget* content() const { return content_; }

signals:
    void toggle();

private:
    void markOpen();
    void showBridgeChoice();
    void showContent();
    void drawContent();

    WalletModel& model_;
    ChainID chain_;
    QString address_;
    QString name_;
    bool open_ = false;
    bool deposit_ = false;
    bool copied_ = false;
    DepositLoader* loader_;
    QAbstractButton* main_;
    QAbstractButton* copyButton_;
    QAbstractButton* chevron_;
    QWidget* openPart_;
    QVBoxLayout* openColumn_;
    // Holds the content, which changes with the choice of segment.
    QWidget* contentSlot_;
    QVBoxLayout* contentColumn_;
    SegmentedControl* segments_ = nullptr;
    QWidget* content_ = nullptr;
};

class ReceiveView : public QWidget {
    Q_OBJECT

public:
    explicit ReceiveView(WalletModel& model, QWidget* parent = nullptr);
    ReceiveView(WalletModel& model, DepositSource source, QWidget* parent = nullptr);

    SegmentedControl& tabs() const { return *tabs_; }
    std::optional<ChainID> open() const { return open_; }
    void toggle(ChainID chain);
    // The rows of the second tab, in order; none on the first.
    std::vector<ReceiveNetworkRow*> rows() const { return rows_; }
    // The own-chain address block of the first tab.
    AddressBlock* ownBlock() const { return ownBlock_; }

private:
    void rebuild();
    QWidget* ownChainCard(const WalletAddressBook& book);
    QWidget* networkList(const WalletAddressBook& book);

    WalletModel& model_;
    DepositSource source_;
    SegmentedControl* tabs_;
    QWidget* holder_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    std::optional<WalletAddressBook> shown_;
    int shownTab_ = -1;
    std::optional<ChainID> open_;
    std::vector<ReceiveNetworkRow*> rows_;
    AddressBlock* ownBlock_ = nullptr;
};

} // namespace tarvel
