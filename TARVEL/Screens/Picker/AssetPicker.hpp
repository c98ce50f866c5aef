#pragma once

// The inline coin list the swap page opens under one side's coin button. The page makes a new
// picker each time it opens one (so the search starts empty), tells it the other side's coin to
// leave out and whether to list held coins only (the source side), listens to picked() to set
// its side, and closes the picker itself: the picker has no title, close button or empty note.
// The rows follow the model's balances while the picker is open. picked() comes from inside a
// row's click: close the picker with deleteLater(), not delete.

// Qt's header first: moc cannot read the standard library's <concepts> unless Qt's own headers
// came before it.
#include <QWidget>

#include <string>
#include <vector>

class QVBoxLayout;

namespace tarvel {

class Row;
class SearchField;
class WalletModel;

class AssetPicker : public QWidget {
    Q_OBJECT

public:
    explicit AssetPicker(WalletModel& model, QWidget* parent = nullptr);

    // The coin of the other side, never listed; empty leaves nothing out.
    void setExclude(std::string assetID);
    // Only the own chain's coin and the coins the wallet holds.
    void setOnlyHeld(bool onlyHeld);

    const std::string& exclude() const { return exclude_; }
    bool onlyHeld() const { return onlyHeld_; }
    QString query() const { return q_; }
    SearchField& searchField() const { return *search_; }
    // The listed coins' ids and rows, top to bottom.
    const std::vector<std::string>& listedIDs() const { return listed_; }
    QList<Row*> rows() const;

signals:
    void picked(const std::string& assetID);

private:
    void rebuild();

    WalletModel& model_;
    std::string exclude_;
    bool onlyHeld_ = false;
    QString q_;
    SearchField* search_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listSlot_;
    std::vector<std::string> listed_;
};

} // namespace tarvel
