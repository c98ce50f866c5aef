/*
 * The activity page: a scrolling column holding a fine-print line with an Export button, a search
 * field, filter pills and a list area. The filter and the search only rebuild the list. Five model
 * signals redraw the page, which also shows or hides the Export button. Without an account the
 * list shows an error line or a spinner. When nothing passes, it shows an empty note; otherwise it
 * shows day sections of rows. Each row opens its receipt on click and offers copy and open actions
 * from its context menu. Export hands the model and the chooser to Activity::exportCSV and shows
 * the toast that results.
 */
#include "TARVEL/Screens/Activity/ActivityView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pasteboard.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// Turns while the model is still reading the account.
class WaitingSpinner final : public QWidget {
public:
    explicit WaitingSpinner(QWidget* parent) : QWidget(parent)
    {
        // The widget is 60 high and the spinner's centre sits at y = 50, so spokes reaching radius
        // 9 span 41 to 59.
        setFixedHeight(40 + 20);
        connect(&tick_, &QTimer::timeout, this, [this] {
            // Twelve steps, one per spoke, at 80 ms each: one full turn every 960 ms.
            step_ = (step_ + 1) % 12;
            update();
        });
        tick_.start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, 40 + 10);
        for (int i = 0; i < 12; ++i) {
            QColor spoke = Look::secondary(*this);
            // Alpha runs from 0.15 up to about 0.93 by ((i + 12 − step) % 12) / 12. At step 0,
            // spoke 0 is the faintest and spoke 11 the brightest, so the bright end moves forward
            // one spoke per tick.
            spoke.setAlphaF(0.15f + 0.85f * static_cast<float>((i + 12 - step_) % 12) / 12.0f);
            painter.setPen(QPen(spoke, 2, Qt::SolidLine, Qt::RoundCap));
            // Each spoke is a 4-pixel stroke from radius 5 to 9; twelve 30-degree turns cover the
            // circle.
            painter.drawLine(QPointF(0, -5), QPointF(0, -9));
            painter.rotate(30);
        }
    }

private:
    QTimer tick_;
    int step_ = 0;
};

std::optional<std::filesystem::path> chooseWithDialog(QWidget* parent, const QString& suggestedName)
{
    // The dialog asks before replacing an existing file.
    const QString chosen = QFileDialog::getSaveFileName(parent, QString(), suggestedName,
                                                        QStringLiteral("Comma-separated values (*.csv)"));
    // An empty name is what the dialog returns on cancel, and it becomes the chooser's "no value".
    if (chosen.isEmpty())
        return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

// The explorer's plain page of a transaction, without the receipt's signed fields.
std::string explorerURL(const NetTx& t, const TarvelNetwork& network)
{
    // Only the hash is copied over; every other field of this NetTx keeps its default before
    // receiptURL builds the link.
    NetTx plain;
    plain.hash = t.hash;
    return plain.receiptURL(network);
}

} // namespace

ActivityView::ActivityView(WalletModel& model, QWidget* parent, Activity::FileChooser choose)
    : QWidget(parent), model_(model), choose_(std::move(choose))
{
    // With no chooser handed in, the save dialog is used, parented to this view.
    if (!choose_)
        choose_ = [this](const QString& name) { return chooseWithDialog(this, name); };

    scroll_ = new PageScroll(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->addWidget(
        new FinePrint(QStringLiteral("Only you can see this. Each line opens its receipt, which you can share to prove a payment."),
                      top),
        1, Qt::AlignVCenter);
    auto* exportButton = new SmallButton(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"), top);
    exportButton->setObjectName(QStringLiteral("export"));
    connect(exportButton, &QAbstractButton::clicked, this, &ActivityView::exportCSV);
    // Kept so refreshExport can show or hide the button.
    exportButton_ = exportButton;
    topRow->addWidget(exportButton, 0, Qt::AlignVCenter);
    scroll_->add(top);

    auto* search = new SearchField(QStringLiteral("Search address, note or hash"));
    search->setObjectName(QStringLiteral("search"));
    connect(search, &SearchField::textChanged, this, &ActivityView::setQuery);
    scroll_->add(search);

    std::vector<std::pair<int, QString>> options;
    // FilterPills works in ints, so each Kind goes in as its integer and comes back through the
    // cast in the selected handler.
    for (const auto& [kind, label] : Activity::kindPills())
        options.emplace_back(static_cast<int>(kind), label);
    // Starts on kind_, which is Kind::all.
    auto* pills = new FilterPills(std::move(options), static_cast<int>(kind_));
    pills->setObjectName(QStringLiteral("filter"));
    connect(pills, &FilterPills::selected, this, [this](int value) { setKind(static_cast<Activity::Kind>(value)); });
    scroll_->add(pills);

    list_ = new QWidget;
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(14);
    scroll_->add(list_);
    // The stretch after the list keeps the sections packed at the top when they are short.
    scroll_->column().addStretch();

    // Model changes redraw both the button and the list; calling it once here gives the page its
    // first state.
    auto redraw = [this] {
        refreshExport();
        rebuildList();
    };
    connect(&model_, &WalletModel::accountChanged, this, redraw);
    connect(&model_, &WalletModel::networkChanged, this, redraw);
    connect(&model_, &WalletModel::contactsChanged, this, redraw);
    connect(&model_, &WalletModel::statusChanged, this, redraw);
    connect(&model_, &WalletModel::accountProblemChanged, this, redraw);
    redraw();
}

// The export button depends only on the account's transactions, so a filter change rebuilds just
// the list.
void ActivityView::setKind(Activity::Kind kind)
{
    kind_ = kind;
    rebuildList();
}

void ActivityView::setQuery(const QString& q)
{
    q_ = q;
    rebuildList();
}

void ActivityView::refreshExport()
{
    const auto& account = model_.account();
    // Hidden both without an account and with an account that has no transactions.
    exportButton_->setVisible(account && !account->transactions.empty());
}

void ActivityView::rebuildList()
{
    // Each rebuild starts from an empty column and refills it.
    emptyLayout(*listColumn_);
    const auto& account = model_.account();
    if (!account) {
        // A failure text exists only once the read has failed; otherwise the read is still under
        // way and the spinner shows.
        if (const auto failure = Activity::readFailure(model_.accountProblem())) {
            auto* line = new ErrorLine(list_);
            line->setText(failure);
            listColumn_->addWidget(line);
        } else {
            listColumn_->addWidget(new WaitingSpinner(list_));
        }
        return;
    }
    const auto lines = Activity::lines(model_, kind_, q_);
    if (lines.empty()) {
        // This tells an account with no transactions apart from one whose lines the filter or
        // search hides.
        const bool none = account->transactions.empty();
        listColumn_->addWidget(new EmptyNote(none ? QStringLiteral("No activity yet. Receive dollars to get started.")
                                                  : QStringLiteral("Nothing matches."),
                                             list_));
        return;
    }
    const auto clock = DayClock::current();
    // Sections come newest day first, and within a day newest first, all titled against this one
    // clock.
    const auto days = groupByDay<Activity::Line>(lines, [](const Activity::Line& l) { return l.t.time; }, clock);
    for (const auto& day : days) {
        auto* title = new SectionTitle(day.title, list_);
        title->setContentsMargins(0, 4, 0, 0);
        listColumn_->addWidget(title);
        listColumn_->addWidget(section(day));
    }
}

QWidget* ActivityView::section(const DaySection<Activity::Line>& day)
{
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto clock = DayClock::current();
    for (const auto& line : day.items) {
        auto* row = new TxRow(Activity::row(line, clock), rows);
        // Naming each row by its hash lets it be found by transaction.
        row->setObjectName(QString::fromStdString(line.t.hash));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // Copied by value: the lambdas outlive this loop and the vector the lines came from.
        const NetTx t = line.t;
        // The network is read at click time, so the link follows the current network.
        connect(row, &QAbstractButton::clicked, this, [this, t] { model_.openExternal(t.receiptURL(model_.network())); });
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, t, row](const QPoint& at) { showReceiptMenu(t, row->mapToGlobal(at)); });
        column->addWidget(row);
    }
    return new Card(rows, 10, list_);
}

void ActivityView::showReceiptMenu(const NetTx& t, const QPoint& where)
{
    // exec blocks until an action is chosen or the menu is dismissed, so the menu can live on the
    // stack.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy receipt link"), this, [this, t] {
        copyToPasteboard(QString::fromStdString(t.receiptURL(model_.network())), false);
        model_.showToast(QStringLiteral("Receipt link copied"));
    });
    menu.addAction(QStringLiteral("Copy transaction hash"), this, [this, t] {
        copyToPasteboard(QString::fromStdString(t.hash), false);
        model_.showToast(QStringLiteral("Hash copied"));
    });
    menu.addAction(QStringLiteral("Open in the explorer"), this,
                   [this, t] { model_.openExternal(explorerURL(t, model_.network())); });
    menu.exec(where);
}

void ActivityView::exportCSV()
{
    // A cancelled export gives no toast; written and failed ones each show one.
    if (auto toast = Activity::exportToast(Activity::exportCSV(model_, choose_)))
        model_.showToast(*toast);
}

} // namespace tarvel
