#include "app/ui/QtDispatcherAdapter.h"

#include "platform/MessageDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>

namespace app {

CQtDispatcherAdapter::CQtDispatcherAdapter(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CQtDispatcherAdapter::ProcessNow);
    // The hook runs on any thread: it only queues a call onto ours, once
    // until that call has run.
    ::SetWakeHook([this] {
        if (!m_scheduled.exchange(true))
            QMetaObject::invokeMethod(this, "ProcessNow", Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(this, "ProcessNow", Qt::QueuedConnection);
}

CQtDispatcherAdapter::~CQtDispatcherAdapter()
{
    ::SetWakeHook({});
}

void CQtDispatcherAdapter::ProcessNow()
{
    ++m_passes;
    m_scheduled = false;
    const PendingResult result = ::ProcessPending();
    if (result.quit) {
        QCoreApplication::exit(result.exitCode);
        return;
    }
    if (result.nextTimer) {
        // A pass for a message leaves the wait for the same timer running:
        // set again, it would cost the event loop a timer of its own at
        // every message.
        if (m_timer.isActive() && m_timerDue == *result.nextTimer)
            return;
        m_timerDue = *result.nextTimer;
        // Rounded up: a wait cut down to whole milliseconds fires before the
        // timer is due, finds nothing to deliver and starts a zero wait, again
        // and again, until the sub-millisecond rest has passed.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_timerDue - std::chrono::steady_clock::now());
        m_timer.start(static_cast<int>(std::max<long long>(0, wait.count())));
        ++m_timerStarts;
    } else {
        m_timer.stop();
    }
}

}  // namespace app
