#include "TARVEL/Model/Async.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace tarvel::Async {

QThreadPool& workers()
{
    // Chain work mostly waits on the network, so more workers than cores pay off.
    static QPointer<QThreadPool> pool;
    if (pool == nullptr) {
        Q_ASSERT(QCoreApplication::instance() != nullptr);
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    }
    return *pool;
}

void startOnWorker(std::function<void()> job)
{
    workers().start(std::move(job));
}

} // namespace tarvel::Async
