// What every network unit shares, whatever it does with the unit's data:
// the datagram link to the unit, the receive thread that waits on it and
// hands each result to the type, a worker thread of the type's own, and the
// stop and wake of both. The units with a sample ring build on it further
// (CNetworkUnit); the GEO and HXU units take their data their own way.
//
// Both threads call the type, so the type's destructor calls StopThreads
// before its own members go.
#pragma once

#include "transceivers/DatagramLink.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/UnitTelegrams.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/UnitWake.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CNetworkUnitLink : public CTransceiver
{
public:
    ~CNetworkUnitLink() override;

    // What the receive thread does with one result of the link's Receive
    // (a datagram's length, or a time-out, stop or error); false ends the
    // thread.
    virtual bool TakeReceived(int result, const BYTE* data) = 0;

    // How often the receive thread waited in silence, and how often the
    // worker came out of its wait for work.
    std::uint64_t GetSilentWaits() const { return m_silentWaits.load(); }
    std::uint64_t GetDataThreadWaits() const { return m_wake.GetWorkWaits(); }

protected:
    using Clock = CUnitWake::Clock;

    // traits: those of the type table's row that made the unit; null: its
    // type's standard ones.
    CNetworkUnitLink(const InstalledTransceiverInfo& info, ITransceiverServices& services, const UnitTimings& timings,
                     std::unique_ptr<IDatagramLink> link, const TransceiverTraits* traits = nullptr);

    // The receive thread's buffer and wait.
    virtual std::size_t ReceiveCapacity() const { return netunit::kMaxReceived + 1; }
    virtual int ReceiveWaitMs() const { return m_timings.receiveWaitMs; }
    // Once, as the receive thread starts; false ends it.
    virtual bool ReceiveStarting() { return true; }
    // Before each wait; false ends the thread.
    virtual bool BeforeReceive() { return true; }

    // Each thread under its name, as the system's tools show it.
    void StartReceiveThread(const char* name);
    void StartWorker(const char* name, std::function<void()> work);
    // Stops the link and every wait, and joins the worker, then the receive
    // thread; the link stays for a parting telegram.
    void StopThreads();

    InstalledTransceiverInfo m_info;
    ITransceiverServices& m_services;
    const UnitTimings m_timings;
    std::unique_ptr<IDatagramLink> m_link;
    std::atomic<bool> m_stop{false};
    CUnitWake m_wake;

private:
    void ReceiveThread();

    std::thread m_receiveThread;
    std::thread m_worker;
    std::atomic<std::uint64_t> m_silentWaits{0};
};
