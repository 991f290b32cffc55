// Delivers the message dispatcher's messages and timers of the
// user-interface thread on the Qt event loop: the dispatcher's wake hook
// schedules a pass, and a single-shot timer waits for the next dispatcher
// timer.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace app {

class CQtDispatcherAdapter : public QObject
{
    Q_OBJECT
public:
    // Installs itself as the wake hook of the calling thread.
    explicit CQtDispatcherAdapter(QObject* parent = nullptr);
    ~CQtDispatcherAdapter() override;

    // Delivers what is due now; also run by the wake hook.
    Q_INVOKABLE void ProcessNow();

    // How often ProcessNow has run: each run is a wake of this thread.
    unsigned long long Passes() const { return m_passes; }
    // How often the wait for the dispatcher's next timer was set.
    unsigned long long TimerStarts() const { return m_timerStarts; }

private:
    QTimer m_timer;
    // When the dispatcher's timer that m_timer waits for falls due.
    std::chrono::steady_clock::time_point m_timerDue;
    unsigned long long m_timerStarts = 0;
    std::atomic<bool> m_scheduled{false};
    unsigned long long m_passes = 0;
};

}  // namespace app
