#pragma once

// The swap page's route quotes. The page restarts the quoting whenever its pair or amount
// changes; a quote is asked only once the ask has stood unchanged for `debounce`, so typing
// sends one request, not one per keystroke. Restarting forgets what was shown and drops the
// answer of any request still under way, so an offer for an earlier pair or amount never shows.
// Lives on the GUI thread; the request itself runs on a worker. Destroying it (the page went
// away) drops every answer still to come.

// Qt's header first: moc cannot read the standard library's <concepts> unless Qt's own headers
// came before it.
#include <QObject>
#include <QString>

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Model/Timers.hpp"

#ifndef Q_MOC_RUN
#include "TARVEL/Chain/Bridge/Swap.hpp"
#endif

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

class SwapQuotes : public QObject {
    Q_OBJECT

public:
    // Asks for the offers of a swap; blocks, may throw a sentence for the user. Runs on a worker.
    using RouteFunction = std::function<std::vector<SwapRoute>(const Asset& from, const Asset& to,
                                                               const std::string& amount,
                                                               const WalletAddressBook& addresses)>;

    // What to quote: the pair, the amount text ("." as the point) and the wallet's addresses.
    struct Ask {
        Asset from;
        Asset to;
        std::string amount;
        WalletAddressBook addresses;
    };

    static constexpr std::chrono::milliseconds debounce{450};

    // The app's own: the real clock and the aggregator's routes.
    explicit SwapQuotes(QObject* parent = nullptr);
    SwapQuotes(std::shared_ptr<Timers> timers, RouteFunction routes, QObject* parent = nullptr);
    ~SwapQuotes() override;

    // Forgets the routes and the error and drops the wait or request under way; with an ask,
    // asks for it `debounce` from now.
    void restart(std::optional<Ask> ask);
    // Forgets the routes only (the user chose another coin); a request under way still lands.
    void clearRoutes();

    // The offers of the last answer, best first.
    const std::vector<SwapRoute>& routes() const { return routes_; }
    // True from the moment a request is sent until it ends or is dropped.
    bool quoting() const { return quoting_; }
    // The sentence of the last failed request.
    const std::optional<QString>& error() const { return error_; }

signals:
    void changed();

private:
    void send(const Ask& ask, std::uint64_t run);

    std::shared_ptr<Timers> timers_;
    RouteFunction routeFunction_;
    std::unique_ptr<Timers::Pending> wait_;
    // Counts restarts; an answer for an earlier run is dropped.
    std::uint64_t run_ = 0;
    std::vector<SwapRoute> routes_;
    bool quoting_ = false;
    std::optional<QString> error_;
};

} // namespace tarvel
