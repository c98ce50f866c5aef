#include "TARVEL/Panel/PanelPages.hpp"

#include "TARVEL/Panel/Kit/Buttons.hpp"
#include "TARVEL/Panel/Kit/Look.hpp"
#include "TARVEL/Panel/Kit/Texts.hpp"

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

QWidget* walletPage(const WalletModel::Page& page, WalletModel&, QWidget* parent)
{
    return placeholder(QString::fromStdString(PanelRoutes::describe(page)), parent);
}

} // namespace

QWidget* make(PanelScreen screen, const WalletModel::Page& page, WalletModel& model, QWidget* parent)
{
    switch (screen) {
    case PanelScreen::loading: return new LoadingPage(parent);
    case PanelScreen::onboard: return placeholder(QStringLiteral("Welcome"), parent);
    case PanelScreen::backup: return placeholder(QStringLiteral("Backup"), parent);
    case PanelScreen::locked: return placeholder(QStringLiteral("Locked"), parent);
    case PanelScreen::page: return walletPage(page, model, parent);
    }
    return placeholder(QString(), parent);
}

QWidget* passwordPrompt(WalletModel& model, QWidget* parent)
{
    // Until the real prompt is in: the reason and a way out, so no operation waits forever.
    auto* prompt = new QWidget(parent);
    prompt->setObjectName(QStringLiteral("passwordPrompt"));
    auto* layout = new QVBoxLayout(prompt);
    layout->addStretch();
    auto* reason = new LineText(model.passwordAsk().value_or(QString()), Look::font(13, Look::Weight::semibold), Look::primary(*prompt), prompt);
    layout->addWidget(reason, 0, Qt::AlignHCenter);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), std::nullopt, prompt);
    QObject::connect(cancel, &QAbstractButton::clicked, &model, [&model] { model.answerPassword(std::nullopt); });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch();
    prompt->setAutoFillBackground(true);
    return prompt;
}

} // namespace tarvel::PanelPages
