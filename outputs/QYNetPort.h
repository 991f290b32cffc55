// The receiving UDP socket of the network output. Other programs send it
// sound velocity profiles and NMEA or remote-control telegrams; each
// datagram goes to the profile parser or, when that does not take it, to the
// common telegram decoder with the network source codes.
//
// Profiles in pieces are gathered per sender address, so that another
// host's datagrams (a position feed on the same port among them) neither
// spoil nor end a cast; a cast whose text marks no end is ended once its
// sender has been quiet for a while.
//
// Threads: OnReceive runs on one thread at a time (the port's reader, or the
// caller in tests); the casts being gathered are that thread's alone. Imported
// profiles are stored by the profile queue's worker, never on the reader:
// the port's other telegrams must not wait for a disk.
#pragma once

#include "base/RoleLink.h"
#include "platform/Socket.h"
#include "sensors/NmeaTelegrams.h"
#include "sensors/SensorHost.h"
#include "sensors/SvpCastPieces.h"
#include "sensors/SvpProfile.h"
#include "sensors/SvpProfileImport.h"
#include "sensors/SvpProfileQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What the network output's receiving port feeds; each link outlives the
// port.
struct SQYNetPortLinks
{
    // Whether the program replays, when nothing is taken.
    const TRoleLink<ISensorHost>& replay = NullLink<ISensorHost, CLiveSensorHost>();
    // The decoder, given source codes 2, 1, 2.
    const TRoleLink<INmeaTelegrams>& telegrams = NullLink<INmeaTelegrams, CNoNmeaTelegrams>();
    // Where an imported profile is stored and announced, on the profile
    // queue's worker.
    const TRoleLink<ISvpProfileImport>& profiles = NullLink<ISvpProfileImport, CNoSvpProfileImport>();
};

class CQYNetPort
{
public:
    static constexpr std::size_t kReceiveBuffer = 50000;

    using Links = SQYNetPortLinks;

    // now: the clock of the profile bounds and of the senders' quiet
    // (tests).
    explicit CQYNetPort(const Links& links = {},
                        std::function<CSvpProfileQueue::Clock::time_point()> now = CSvpProfileQueue::Clock::now)
        : m_links(links),
          m_now(now),
          m_profiles([this](const CSvpProfile& profile) { return m_links.profiles->StoreAndAnnounce(profile); },
                     "Network input", std::move(now))
    {}
    ~CQYNetPort();
    CQYNetPort(const CQYNetPort&) = delete;
    CQYNetPort& operator=(const CQYNetPort&) = delete;

    // Binds the local port (0 picks a free one) on the given address.
    bool Create(std::uint16_t port, std::uint32_t address = 0);
    // Starts a reader that calls OnReceive for every datagram.
    void StartReader();
    void Close();
    bool IsOpen() const { return m_socket.IsOpen(); }
    std::uint16_t LocalPort() const { return m_socket.LocalAddress().port; }

    // Takes one waiting datagram (waiting at most timeoutMs); false when
    // there was none.
    bool OnReceive(int timeoutMs = 0);
    // What one datagram received at that time from that sender address
    // does: it is part of a profile, or a telegram for the decoder; nothing
    // while replaying.
    void OnDatagram(const std::string& text, std::uint64_t received, std::uint32_t sender = 0);

    // Gathers the sender's profile text; 1 when this datagram completed a
    // profile that was taken for storing, 0 otherwise (none, or dropped in a
    // flood). A profile counts against its sender's allowance.
    int ParseSvpDatagram(const std::string& text, std::uint32_t sender = 0);
    // Ends the casts whose senders have been quiet long enough (the reader
    // looks while a cast is open, and at every datagram).
    void FinishQuietCasts();
    bool IsGathering() const { return m_casts.IsGathering(); }
    // Waits until every profile taken has been stored.
    void WaitStored() { m_profiles.Drain(); }
    std::uint64_t DroppedProfiles() const { return m_profiles.Dropped(); }

private:
    int Import(int format, const std::string& text, std::uint32_t sender);

    const Links m_links;
    const std::function<CSvpProfileQueue::Clock::time_point()> m_now;
    CSocket m_socket;
    std::thread m_reader;
    std::vector<char> m_receive = std::vector<char>(kReceiveBuffer + 1);
    CSvpProfile m_profile;
    CSvpCastPieces m_casts;
    // Last: its worker ends before the links it calls.
    CSvpProfileQueue m_profiles;
};
