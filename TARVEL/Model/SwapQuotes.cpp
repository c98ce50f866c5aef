/*
 * Debounces quote requests with a Timers wait and runs the route function on a worker through
 * Async::run. run_ works as a generation counter: each restart raises it, so answers for earlier
 * asks are dropped. Every visible change emits changed.
 */
#include "TARVEL/Model/SwapQuotes.hpp"

#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/ErrorText.hpp"

#include <string_view>
#include <utility>

namespace tarvel {

SwapQuotes::SwapQuotes(QObject* parent)
    : SwapQuotes(Timers::qt(),
                 [](const Asset& from, const Asset& to, const std::string& amount, const WalletAddressBook& addresses) {
                     return BridgeSwap::routes(from, to, amount, addresses);
                 },
                 parent)
{
}

SwapQuotes::SwapQuotes(std::shared_ptr<Timers> timers, RouteFunction routes, QObject* parent)
    : QObject(parent)
    , timers_(std::move(timers))
    , routeFunction_(std::move(routes))
{
}

SwapQuotes::~SwapQuotes() = default;

void SwapQuotes::restart(std::optional<Ask> ask)
{
    // Raising the counter first makes any answer still in flight stale.
    const std::uint64_t run = ++run_;
    // Destroying the pending wait cancels a debounce that has not fired yet.
    wait_.reset();
    routes_.clear();
    error_.reset();
    quoting_ = false;
    if (ask)
        wait_ = timers_->after(debounce, [this, ask = std::move(*ask), run] { send(ask, run); });
    emit changed();
}

void SwapQuotes::clearRoutes()
{
    if (routes_.empty())
        return;
    routes_.clear();
    emit changed();
}

void SwapQuotes::send(const Ask& ask, std::uint64_t run)
{
    quoting_ = true;
    emit changed();
    // The worker captures a copy of the route function and the ask, so it reads nothing from this
    // object.
    Async::run(this, [routes = routeFunction_, ask] { return routes(ask.from, ask.to, ask.amount, ask.addresses); },
               [this, run](Async::Outcome<std::vector<SwapRoute>> outcome) {
                   // For a stale answer, quoting_ stays as the later restart left it.
                   if (run != run_)
                       return;
                   if (outcome.ok())
                       routes_ = std::move(outcome.get());
                   else
                       error_ = userMessage(outcome.error());
                   quoting_ = false;
                   emit changed();
               });
}

} // namespace tarvel
