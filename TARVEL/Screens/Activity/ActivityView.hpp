#pragma once

// The own chain's account activity: the model's transactions by day, with a filter by kind, a
// free-text search, receipts behind every line and the CSV export. Only the filter and the
// search text are the page's own; everything else is redrawn from the model when it changes.

// Qt's header first: moc cannot read the standard library's <concepts> unless Qt's own headers
// came before it.
#include <QWidget>

#include "TARVEL/Screens/Activity/ActivityRules.hpp"

class QVBoxLayout;

namespace tarvel {

class PageScroll;
class WalletModel;

class ActivityView : public QWidget {
    Q_OBJECT

public:
    // The file dialog by default; tests hand in their own chooser.
    ActivityView(WalletModel& model, QWidget* parent = nullptr, Activity::FileChooser choose = nullptr);

    Activity::Kind kind() const { return kind_; }
    QString query() const { return q_; }
    void setKind(Activity::Kind kind);
    void setQuery(const QString& q);
    // The "Export" button's action.
    void exportCSV();

private:
    void rebuildList();
    void refreshExport();
    QWidget* section(const DaySection<Activity::Line>& day);
    void showReceiptMenu(const NetTx& t, const QPoint& where);

    WalletModel& model_;
    Activity::FileChooser choose_;
    Activity::Kind kind_ = Activity::Kind::all;
    QString q_;
    PageScroll* scroll_;
    QWidget* exportButton_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
};

} // namespace tarvel
