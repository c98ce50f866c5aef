#pragma once

// What the swap page shows of a move: the progress line while it runs, and the card it leaves
// behind: "Submitted on …" for a deposit or a swap, "Moved · …" for a withdrawal. Each card opens
// its link through the model, so only https links ever reach the browser.

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#ifndef Q_MOC_RUN
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#endif

#include <QString>
#include <QWidget>

class QLabel;

namespace tarvel {

class LinkButton;
class WalletModel;

// "Submitted on " and the network's name.
QString submittedText(ChainID chain);

// A small spinner and the move's latest stage.
class SwapProgressLine : public QWidget {
    Q_OBJECT

public:
    explicit SwapProgressLine(const QString& status, QWidget* parent = nullptr);

    QString status() const;
    void setStatus(const QString& status);

private:
    QLabel* text_;
};

// A deposit or swap sent on its source network, with its explorer page when there is one.
class SwapSubmittedCard : public QWidget {
    Q_OBJECT

public:
    SwapSubmittedCard(WalletModel& model, SentTx done, QWidget* parent = nullptr);

    QString title() const;
    // None when the transaction has no explorer page.
    LinkButton* explorerLink() const { return link_; }

private:
    QLabel* title_;
    LinkButton* link_ = nullptr;
};

// A withdrawal handed to the bridge, with the receipt of its own-chain transfer.
class SwapMovedCard : public QWidget {
    Q_OBJECT

public:
    SwapMovedCard(WalletModel& model, NetTx movedOut, QWidget* parent = nullptr);

    QString title() const;
    LinkButton* receiptLink() const { return link_; }

private:
    QLabel* title_;
    LinkButton* link_;
};

} // namespace tarvel
