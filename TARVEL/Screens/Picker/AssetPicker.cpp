/*
 * Shows a search field above a list of coins, all inside one card. Each input that affects the
 * list rebuilds the whole list from Picker::listedAssets(): the query, the excluded coin, the
 * held-only switch, and the model's balances and account. listed_ is refilled alongside the rows,
 * in the same order. The old list is taken out of the layout at once but deleted later, because a
 * row's click may still be running.
 */
#include "TARVEL/Screens/Picker/AssetPicker.hpp"

#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"
#include "TARVEL/Screens/Picker/PickerRules.hpp"

#include <QVBoxLayout>

namespace tarvel {

namespace {
constexpr int cardPadding = 10;
constexpr int spacing = 8;
constexpr int iconSize = 26;
} // namespace

AssetPicker::AssetPicker(WalletModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    search_ = new SearchField(QStringLiteral("Search coin or network"), content);
    column->addWidget(search_);
    auto* slot = new QWidget(content);
    listSlot_ = new QVBoxLayout(slot);
    listSlot_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot);
    outer->addWidget(new Card(content, cardPadding, this));

    // The query is stored before the rebuild so the filter reads the new text.
    connect(search_, &SearchField::textChanged, this, [this](const QString& text) {
        q_ = text;
        rebuild();
    });
    // The own chain's balance comes with the account, every other with the balances.
    connect(&model_, &WalletModel::balancesChanged, this, &AssetPicker::rebuild);
    connect(&model_, &WalletModel::accountChanged, this, &AssetPicker::rebuild);
    rebuild();
}

void AssetPicker::setExclude(std::string assetID)
{
    exclude_ = std::move(assetID);
    rebuild();
}

void AssetPicker::setOnlyHeld(bool onlyHeld)
{
    onlyHeld_ = onlyHeld;
    rebuild();
}

QList<Row*> AssetPicker::rows() const
{
    // Rows are direct children of the list widget, so the search goes no deeper. It returns none
    // before the first list exists.
    return list_ ? list_->findChildren<Row*>(Qt::FindDirectChildrenOnly) : QList<Row*>();
}

void AssetPicker::rebuild()
{
    // One balance lookup serves both the filter and each row's amount, so the two always agree.
    const auto balance = [this](const Asset& asset) { return model_.balance(asset); };
    const std::vector<Asset> assets = Picker::listedAssets(exclude_, onlyHeld_, balance, q_);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    listed_.clear();
    for (const Asset& asset : assets) {
        auto* row = new Row(Picker::rowTexts(asset, balance(asset)), true, new TokenIcon(asset, iconSize), list);
        row->setObjectName(QString::fromStdString(asset.id));
        // The id is copied into the lambda, so the signal carries the right coin after the loop
        // ends.
        connect(row, &QAbstractButton::clicked, this, [this, id = asset.id] { emit picked(id); });
        column->addWidget(row);
        listed_.push_back(asset.id);
    }
    if (list_) {
        // Later, not now: a row of the old list may be in the middle of its click.
        listSlot_->removeWidget(list_);
        // Hidden now so the old list vanishes at once, even though it is destroyed only later.
        list_->hide();
        list_->deleteLater();
    }
    list_ = list;
    listSlot_->addWidget(list_);
}

} // namespace tarvel
