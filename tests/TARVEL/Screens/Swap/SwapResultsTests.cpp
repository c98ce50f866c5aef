/*
 * Tests the swap result widgets against a model whose link opener records each URL it is asked to
 * open. The tests check the submitted card's title and explorer link, the moved card's receipt
 * link on the network in use, and the progress line's status text.
 */
#include "TARVEL/Screens/Swap/SwapResults.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// Exposes the protected setNetwork so a test can switch networks after a card is built.
class ResultsModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setNetwork;
};

// A model whose link opener records what it was asked to open.
class SwapResults : public ::testing::Test {
protected:
    SwapResults()
    {
        testing::widgetApp();
        WalletServices services{files.settings(), std::make_shared<testing::ManualTimers>(),
                                [this](const QUrl& url) { opened.push_back(url.toString().toStdString()); }};
        // The signer client gets a socket path that no test creates; these tests only read the
        // link opener.
        Ipc::Endpoint nowhere;
        nowhere.socket = "/nonexistent/tarvel.signer";
        services.signer = std::make_shared<SignerClient>(nowhere);
        model = std::make_unique<ResultsModel>(std::move(services));
    }

    testing::TempSettings files;
    // Each URL the model was asked to open, in order, as text; a test clears it between steps.
    std::vector<std::string> opened;
    std::unique_ptr<ResultsModel> model;
};

TEST_F(SwapResults, SubmittedCardNamesTheSourceNetworkAndFollowsOnlyAnExplorerPage)
{
    SwapSubmittedCard withPage(*model, SentTx{"0xfeed", "https://basescan.org/tx/0xfeed", ChainID::base});
    EXPECT_EQ(withPage.title(), QStringLiteral("Submitted on Base"));
    ASSERT_NE(withPage.explorerLink(), nullptr);
    EXPECT_EQ(withPage.explorerLink()->text(), QStringLiteral("Follow it on the explorer"));
    QTest::mouseClick(withPage.explorerLink(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://basescan.org/tx/0xfeed"});

    SwapSubmittedCard withoutPage(*model, SentTx{"0xfeed", std::nullopt, ChainID::eth});
    EXPECT_EQ(withoutPage.title(), QStringLiteral("Submitted on Ethereum"));
    // A sent transaction with no URL yields no link widget at all, not a disabled one.
    EXPECT_EQ(withoutPage.explorerLink(), nullptr);

    // The model opens https links only; a relay's odd link goes nowhere.
    opened.clear();
    SwapSubmittedCard plain(*model, SentTx{"0xfeed", "http://explorer.example/tx/0xfeed", ChainID::arb});
    QTest::mouseClick(plain.explorerLink(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SwapResults, MovedCardOpensTheReceiptOnTheNetworkInUseWhenClicked)
{
    NetTx moved;
    moved.hash = "0xowntx";
    SwapMovedCard card(*model, moved);
    EXPECT_EQ(card.title(), QStringLiteral("Moved · the vault releases it in seconds"));
    EXPECT_EQ(card.receiptLink()->text(), QStringLiteral("View receipt"));

    TarvelNetwork testnet = TarvelNetwork::builtIn(TarvelNetwork::ID::testnet);
    testnet.explorer = "https://explorer.example";
    // The network is set after the card exists, so the click must read the network's explorer at
    // that moment; the expected URL is that explorer, then "/tx/", then the hash.
    model->setNetwork(testnet);
    QTest::mouseClick(card.receiptLink(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://explorer.example/tx/0xowntx"});
}

TEST_F(SwapResults, ProgressLineShowsTheLatestStage)
{
    SwapProgressLine line(QStringLiteral("Preparing the swap"));
    EXPECT_EQ(line.status(), QStringLiteral("Preparing the swap"));
    // setStatus replaces the text rather than adding to it, so only the latest stage shows.
    line.setStatus(QStringLiteral("Sending the swap"));
    EXPECT_EQ(line.status(), QStringLiteral("Sending the swap"));
}

} // namespace
} // namespace tarvel
