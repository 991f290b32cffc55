// The simulated DRU ISA card with its driver: it serves the device
// "\\.\DruDev" as the socket DruDev in the device folder, answers the
// driver's control codes (card id, status words) and takes the card's
// commands. Started by the service manager, it also serves its control
// socket, where the unload request ends it.
//
// The card (sim/dru/DruCard.h) streams sample blocks once started; a read
// of n x 604 bytes is answered once n blocks are there and waits until
// then, one read at a time on a connection, which a connection that closes
// takes with it. Reads and writes can be made to fail on demand, through
// the card's faults.
//
// The card sits at an I/O base address like any ISA card: a driver whose
// parameters name another address finds no card (id 4095) and refuses
// reads. "No card" and "in use by the sounder" can also be asked for
// outright.
#pragma once

#include "platform/Socket.h"
#include "platform/WinTypes.h"
#include "sim/dru/DruCard.h"
#include "sim/dru/DruCodec.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class CDruSimulator
{
public:
    static constexpr const char* kDeviceName = "DruDev";
    static constexpr DWORD kCardIoBase = 0x210;

    // The card's settings, and the driver's.
    struct Settings : CDruCard::Settings
    {
        std::string deviceFolder;    // the device socket goes here
        std::string controlPath;     // the driver's control socket; empty for none
        DWORD ioBase = kCardIoBase;  // the driver's IoBaseAddress parameter
        // The card's id word: its low 8 bits the id, their two low bits the
        // market (1 hydrography, 0 fishery, 2 science).
        WORD cardId = 0x0001;
        bool noCard = false;
        bool inUse = false;
        // Where the count of blocks lost to overrun (CDruCard::
        // GetBlocksOverrun) is written as it grows, before the blocks after
        // them are answered: whoever sees their counters missing finds it
        // there. Empty for none.
        std::string overrunPath;
    };

    explicit CDruSimulator(Settings settings);
    ~CDruSimulator();
    CDruSimulator(const CDruSimulator&) = delete;
    CDruSimulator& operator=(const CDruSimulator&) = delete;

    // Makes the device and control sockets. False with the reason when one
    // cannot be made or another driver already serves the name.
    bool Open(std::string& error);

    // Serves until unloaded, stopped, or until its control socket (else its
    // device socket) is removed or taken by another; then removes its
    // sockets.
    void Run();

    // From any thread, or a signal handler.
    void Stop() { m_stop.Set(); }

    // Opens and serves on a thread of its own, which the simulator stops and
    // joins when it goes: the card of a test or benchmark in its process.
    bool Start(std::string& error);

    // The answer to one request; unload is set for an accepted unload. Empty
    // for a read that waits for its blocks: Run answers it once they are
    // there.
    std::vector<BYTE> Serve(const CDruCodec::Request& request, bool fromControl, bool& unload);

    std::string DevicePath() const;

    // The card, for its counters and faults, from any thread.
    CDruCard& Card() { return m_card; }
    const CDruCard& Card() const { return m_card; }
    // Reads that wait for their blocks.
    int GetPendingReads() const { return m_pendingReads.load(); }

private:
    struct Listener
    {
        int fd = -1;
        std::string path;
        ino_t inode = 0;
    };
    struct Client
    {
        int fd = -1;
        bool control = false;
        CDruCodec codec;
        DWORD pendingRead = 0;  // bytes of a read that waits; 0 for none
    };

    bool Listen(Listener& listener, const std::string& path, mode_t mode, std::string& error);
    bool StillOurs(const Listener& listener) const;
    void Accept(const Listener& listener, bool control);
    // False when the client is to be dropped; unload set when it asked to.
    bool ServeClient(Client& client, bool& unload);
    // Answers the requests that have come, up to one that has to wait.
    bool ServeRequests(Client& client, bool& unload);
    // The answer to a read of so many bytes once its blocks are there;
    // empty until then.
    std::vector<BYTE> ReadAnswer(DWORD bytes);
    bool AnswerPendingRead(Client& client, bool& unload);
    void Drop(Client& client);
    // How long Run may sleep: until the next block when a read waits.
    timespec PollTimeout() const;
    void Close();
    bool CardPresent() const;
    void ReportOverrun();

    Settings m_settings;
    CDruCard m_card;
    std::atomic<int> m_pendingReads{0};
    CStopEvent m_stop;
    std::thread m_thread;
    Listener m_device;
    Listener m_control;
    std::vector<Client> m_clients;
    std::uint64_t m_overrunReported = 0;
};
