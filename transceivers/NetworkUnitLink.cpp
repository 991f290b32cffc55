/*
 * Starts, runs and stops a network unit's two named threads. The receive loop sizes its buffer and
 * wait through the type's hooks and passes every Receive result to TakeReceived until that, a hook
 * or the stop flag ends it. StopThreads, also run by the destructor, wakes both waits before
 * joining either thread.
 */
#include "transceivers/NetworkUnitLink.h"

#include "platform/ThreadName.h"

#include <vector>

CNetworkUnitLink::CNetworkUnitLink(const InstalledTransceiverInfo& info, ITransceiverServices& services,
                                   const UnitTimings& timings, std::unique_ptr<IDatagramLink> link,
                                   const TransceiverTraits* traits)
    : CTransceiver(services, traits), m_info(info), m_services(services), m_timings(timings), m_link(std::move(link))
{}

CNetworkUnitLink::~CNetworkUnitLink()
{
    StopThreads();
}

void CNetworkUnitLink::StartReceiveThread(const char* name)
{
    // The lambda copies only the pointer, so the name's string must still exist when the new
    // thread reads it.
    m_receiveThread = std::thread([this, name] {
        SetCurrentThreadName(name);
        ReceiveThread();
    });
}

void CNetworkUnitLink::StartWorker(const char* name, std::function<void()> work)
{
    m_worker = std::thread([name, work = std::move(work)] {
        SetCurrentThreadName(name);
        work();
    });
}

void CNetworkUnitLink::StopThreads()
{
    // Wake every wait first, then join: a close of the link alone does not
    // wake a wait on it.
    m_stop = true;
    if (m_link)
        m_link->Stop();
    m_wake.Stop();
    // The joinable checks make a second StopThreads, or one for a thread never started, skip that
    // join.
    if (m_worker.joinable())
        m_worker.join();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
}

void CNetworkUnitLink::ReceiveThread()
{
    if (!ReceiveStarting())
        return;
    std::vector<BYTE> buffer(ReceiveCapacity());
    while (!m_stop.load() && BeforeReceive()) {
        const int n = m_link->Receive(buffer.data(), buffer.size(), ReceiveWaitMs());
        // A time-out is counted and still goes to TakeReceived, so the type sees silent waits as
        // well.
        if (n == IDatagramLink::kTimeout)
            ++m_silentWaits;
        if (!TakeReceived(n, buffer.data()))
            break;
    }
}
