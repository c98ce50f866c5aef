// The pages as the screenshot mode lays them out. This program's application is started the way
// "tarvel --shot" starts the app, so its pages don't scroll and nothing in them moves, as in the
// mode's picture. Nothing here may make the tests' usual application.

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"
#include "TARVEL/Screens/Home/HomeView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <optional>
#include <string>

namespace tarvel {
namespace {

QApplication& shotApp()
{
    static int argc = 2;
    static char name[] = "ScreenshotPagesTests";
    static char shot[] = "--shot";
    static char* argv[] = {name, shot, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class OfflineModel : public testing::StagedModel {
public:
    using StagedModel::StagedModel;
    using WalletModel::setNetworksUnreachable;
};

struct Ink {
    int top;
    int bottom;
    int left;
    int right;
    int middle() const { return (top + bottom) / 2; }
};

// Where `picture` (a grab of the widget's window) shows pixels of `colour` within `widget`, in the
// window's logical pixels; none when it shows too few to be a glyph.
std::optional<Ink> inkOf(const QImage& picture, const QWidget& widget, const QColor& colour)
{
    const QRect place(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    std::optional<Ink> ink;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            if (testing::pixelsOf(picture, QRect(x, y, 1, 1), colour) == 0)
                continue;
            if (!ink)
                ink = Ink{y, y, x, x};
            ink->top = std::min(ink->top, y);
            ink->bottom = std::max(ink->bottom, y);
            ink->left = std::min(ink->left, x);
            ink->right = std::max(ink->right, x);
        }
    if (ink && ink->bottom - ink->top < 4)
        return std::nullopt;
    return ink;
}

// Offline, home's notice stands under the page only as tall as its content, as in the app: the
// warning sign beside the sentence, on its line, light and dark.
TEST(ScreenshotPages, OfflineHomesSignStandsBesideItsSentence)
{
    shotApp();
    ASSERT_TRUE(isScreenshotMode());
    ASSERT_EQ(PageScroll::processMode(), PageScroll::Mode::still);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PanelSnapshot::PaletteSwap colours(PanelSnapshot::palette(dark));
        testing::TempSettings files;
        OfflineModel model{files, std::make_shared<testing::ManualTimers>()};
        model.openWallet();
        model.setNetworksUnreachable(true);
        PanelView view(model);
        view.show();
        ASSERT_TRUE(testing::settle(view));
        auto* home = dynamic_cast<HomeView*>(view.shownPage());
        ASSERT_NE(home, nullptr);
        QWidget& notice = *home->offlineNotice();
        const QLabel* sentence = testing::labelHolding(notice, QStringLiteral("Couldn't reach the networks."));
        const auto* sign = notice.findChild<SymbolView*>();
        ASSERT_TRUE(sentence != nullptr && sign != nullptr);

        EXPECT_EQ(notice.height(), notice.heightForWidth(notice.width())) << "the notice is as tall as its content";
        const QImage picture = testing::screenGrab(view);
        const auto signInk = inkOf(picture, *sign, Look::orange(notice));
        const auto words = inkOf(picture, *sentence, Look::primary(*sentence));
        if (!signInk || !words || std::abs(signInk->middle() - words->middle()) > 3)
            testing::keepPicture(picture, std::string("offline-shot-") + (dark ? "dark" : "light"));
        ASSERT_TRUE(signInk) << "no sign on screen";
        ASSERT_TRUE(words) << "no sentence on screen";
        EXPECT_LE(std::abs(signInk->middle() - words->middle()), 3)
            << "the sign's middle at " << signInk->middle() << ", the sentence's at " << words->middle();
        EXPECT_GT(words->left, signInk->right);
        EXPECT_LE(words->left - signInk->right, 12) << "the sentence stands beside the sign";
    }
}

} // namespace
} // namespace tarvel
