#include "TARVEL/Panel/PanelPages.hpp"

#include "TARVEL/Panel/Kit/Buttons.hpp"
#include "TARVEL/Panel/Kit/Look.hpp"
#include "TARVEL/Panel/Kit/Texts.hpp"
#include "TARVEL/Panel/Security/BackupView.hpp"
#include "TARVEL/Panel/Security/LockedView.hpp"
#include "TARVEL/Panel/Security/OnboardViews.hpp"
#include "TARVEL/Panel/Security/PasswordPrompt.hpp"
#include "TARVEL/Screens/ReviewView.hpp"
#include "TARVEL/Screens/SendView.hpp"
#include "TARVEL/Screens/SentView.hpp"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvel::PanelPages {

namespace {

// The small spinner shown until the Signer's status is first read.
class LoadingPage final : public QWidget {
public:
    explicit LoadingPage(QWidget* parent) : QWidget(parent)
    {
        connect(&tick_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        tick_.start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        painter.setPen(QPen(Look::secondary(*this), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(square, -angle_ * 16, 270 * 16);
    }

private:
    QTimer tick_;
    int angle_ = 0;
};

// Stands in for a screen that is not built yet: its name, quietly, in the middle.
QWidget* placeholder(const QString& name, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* label = new LineText(name, Look::font(13, Look::Weight::medium), Look::secondary(*page), page);
    label->setObjectName(QStringLiteral("placeholder"));
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget* walletPage(const WalletModel::Page& page, WalletModel& model, QWidget* parent)
{
    switch (page.kind) {
    case WalletModel::Page::Kind::send: return new SendView(model, parent);
    case WalletModel::Page::Kind::review: return new ReviewView(model, parent);
    case WalletModel::Page::Kind::sent: return new SentView(model, parent);
    default: break;
    }
    return placeholder(QString::fromStdString(PanelRoutes::describe(page)), parent);
}

} // namespace

QWidget* make(PanelScreen screen, const WalletModel::Page& page, WalletModel& model, QWidget* parent)
{
    switch (screen) {
    case PanelScreen::loading: return new LoadingPage(parent);
    case PanelScreen::onboard: return new OnboardView(model, parent);
    case PanelScreen::backup: return new BackupView(model, parent);
    case PanelScreen::locked: return new LockedView(model, parent);
    case PanelScreen::page: return walletPage(page, model, parent);
    }
    return placeholder(QString(), parent);
}

QWidget* passwordPrompt(WalletModel& model, QWidget* parent)
{
    return new PasswordPrompt(model, parent);
}

} // namespace tarvel::PanelPages
