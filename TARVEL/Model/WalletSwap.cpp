#include "TARVEL/Model/WalletModel.hpp"

namespace tarvel {

bool WalletModel::startSwapMove(SwapMove move, QObject* page, SwapMoveWatch watch)
{
    // Not built yet: no move starts.
    (void)move;
    (void)page;
    (void)watch;
    return false;
}

} // namespace tarvel
