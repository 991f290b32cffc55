/*
 * Runs the BOOTP and TFTP servers of CBootp. The constructor loads the address table, checks the
 * boot path, binds the BOOTP socket and starts the TFTP server, then starts a thread only for each
 * server that started. The BOOTP thread passes each datagram to Answer. Answer lets the static
 * HandleRequest judge it and build the reply, sends the reply through SendReply, and logs each
 * lasting fault once. The destructor raises the stop flag and wakes both servers before joining
 * them.
 */
#include "transceivers/Bootp.h"

#include "base/AppIds.h"
#include "platform/EventLog.h"
#include "platform/NetworkAdapters.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kEventSource = "Ostrival";

// Registers, writes one record and deregisters on each call; when registration fails the text is
// dropped.
void LogEvent(WORD type, const std::string& text)
{
    if (HEVENTSOURCE log = RegisterEventSource(kEventSource)) {
        ReportEvent(log, type, 0, 0, {text});
        DeregisterEventSource(log);
    }
}

std::string RangeText()
{
    return SocketAddress::IpText(CIpAddressTable::kFirstAddress) + "-" +
           SocketAddress::IpText(CIpAddressTable::kLastAddress);
}

}  // namespace

// Joins with exactly one slash: "/srv/boot" and "/srv/boot/" both give
// "/srv/boot/ppc_code_nvu.mcs", and an empty folder gives the bare file name.
std::string CBootp::BootPathOf(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder + kBootFileName;
    return folder + "/" + kBootFileName;
}

CBootp::CBootp(Settings settings)
    : m_settings(std::move(settings)),
      m_table(m_settings.tableFolder),
      m_bootPath(BootPathOf(m_settings.bootFolder)),
      m_tftp(m_settings.tftpTiming)
{
    if (!m_table.Load())
        LogEvent(EVENTLOG_WARNING_TYPE,
                 "BOOTP server: the address table " + m_table.Path() + " cannot be read; it starts empty");
    if (m_bootPath.size() >= kFileSize) {
        LogEvent(EVENTLOG_ERROR_TYPE, "BOOTP server: the boot file path " + m_bootPath + " is longer than the " +
                                          std::to_string(kFileSize - 1) +
                                          " characters a reply holds; no wide-band unit can boot from this PC");
        // Answer logs PathTooLong only when it differs from m_reported, so recording it here keeps
        // the first unit that asks from writing a second record.
        m_reported = Outcome::PathTooLong;
    }

    // Both sockets are bound here, so that a port this program may not use
    // is known at once, and reported, rather than ending a thread unseen.
    const Network& network = m_settings.network;
    if (m_socket.Create(CSocket::Udp) && m_socket.SetReuseAddress(true) &&
        m_socket.Bind(SocketAddress(0, network.serverPort))) {
        // Read back from the socket so that a requested port of 0 yields the port the system
        // chose.
        m_bootpPort = m_socket.LocalAddress().port;
    } else {
        const int error = m_socket.LastError();
        LogEvent(EVENTLOG_ERROR_TYPE, "BOOTP server: UDP port " + std::to_string(network.serverPort) +
                                          " cannot be opened (" + std::strerror(error) +
                                          "); wide-band units cannot boot from this PC." +
                                          (error == EACCES ? " The program needs the capability "
                                                             "cap_net_bind_service to bind it."
                                                           : ""));
        m_socket.Close();
        m_startFailures.push_back(app::ids::BOOTP_PORT_UNAVAILABLE);
    }
    if (!m_settings.receiveFolder.empty()) {
        std::error_code error;
        // The error_code overload reports failure instead of throwing.
        std::filesystem::create_directories(m_settings.receiveFolder, error);
        if (error)
            LogEvent(EVENTLOG_WARNING_TYPE, "TFTP server: the folder " + m_settings.receiveFolder +
                                                " cannot be made (" + error.message() + "); no file sent is taken");
    }
    // Files are taken only from the units installed, into a folder of their
    // own: a file sent by anyone into the boot folder would be booted or
    // offered as firmware. An address of the table is no such unit: anyone
    // who asked under a hardware address of its own, and answered as its
    // unit, has one.
    m_tftp.SetWritePolicy({m_settings.receiveFolder, [this](std::uint32_t ip) { return IsKnownUnit(ip); }});
    // 0 when started; negative when the port cannot be opened, otherwise broadcasts could not be
    // enabled.
    const int tftp = m_tftp.TftpStartServer(m_settings.bootFolder, network.tftpPort);
    if (tftp != 0) {
        LogEvent(EVENTLOG_ERROR_TYPE, "TFTP server: UDP port " + std::to_string(network.tftpPort) +
                                          (tftp < 0 ? " cannot be opened" : " cannot send broadcasts") +
                                          "; wide-band units cannot load their boot file from this PC. Another "
                                          "program holds the port, or this one lacks the capability "
                                          "cap_net_bind_service to bind it.");
        m_startFailures.push_back(app::ids::TFTP_PORT_UNAVAILABLE);
    }

    if (m_socket.IsOpen()) {
        // Set before the thread starts, so the running flag is already true when the constructor
        // returns.
        m_bootpRunning = true;
        m_bootpThread = std::thread([this] {
            SetCurrentThreadName("bootp");
            ServerThread();
        });
    }
    if (tftp == 0) {
        m_tftpRunning = true;
        m_tftpThread = std::thread([this] {
            SetCurrentThreadName("tftp");
            TftpServerThread();
        });
    }
}

CBootp::~CBootp()
{
    // Set before Stop, so a thread woken by it sees the flag and leaves instead of waiting again.
    m_stop = true;
    m_socket.Stop();
    m_tftp.TftpStopServer();
    if (m_bootpThread.joinable())
        m_bootpThread.join();
    if (m_tftpThread.joinable())
        m_tftpThread.join();
}

void CBootp::SetInstalledUnits(std::vector<std::uint32_t> addresses)
{
    const std::lock_guard<std::mutex> lock(m_unitsLock);
    m_installedUnits = std::move(addresses);
}

bool CBootp::IsKnownUnit(std::uint32_t ip) const
{
    const std::lock_guard<std::mutex> lock(m_unitsLock);
    return std::find(m_installedUnits.begin(), m_installedUnits.end(), ip) != m_installedUnits.end();
}

void CBootp::TftpServerThread()
{
    m_tftp.TftpPoll();
    m_tftpRunning = false;
}

void CBootp::ServerThread()
{
    std::vector<std::uint8_t> buffer(kReceiveSize);
    while (!m_stop) {
        const int n = m_socket.ReceiveFrom(buffer.data(), buffer.size(), nullptr, m_settings.waitMs);
        // Checked again after the receive: a datagram that arrives together with the stop is
        // dropped.
        if (n == CSocket::kStopped || m_stop)
            break;
        if (n == CSocket::kTimeout)
            continue;
        // Any other receive error ends the thread for good; the server is not restarted.
        if (n < 0) {
            LogEvent(EVENTLOG_ERROR_TYPE, std::string("BOOTP server: receiving failed (") +
                                              std::strerror(m_socket.LastError()) + "); the server has stopped");
            break;
        }
        Answer(buffer.data(), static_cast<std::size_t>(n));
        // Counted after Answer returns, so a rise in the count means that datagram's reply was
        // already sent.
        ++m_handled;
    }
    m_bootpRunning = false;
}

CIpAddressTable::Clock::time_point CBootp::Now() const
{
    return m_settings.clock ? m_settings.clock() : CIpAddressTable::Clock::now();
}

CBootp::Outcome CBootp::HandleRequest(const std::uint8_t* data, std::size_t length, CIpAddressTable& table,
                                      const std::string& bootPath, std::vector<std::uint8_t>* reply,
                                      CIpAddressTable::Clock::time_point now)
{
    // Shorter than a message without its vendor area, the fields asked for
    // are not all there.
    if (length < kMinimumSize || data[kOp] != kRequest || data[kHardwareType] != kEthernet)
        return Outcome::Ignored;
    // The terminator is compared too, so the field must be exactly "NVU": "NVU2" differs at its
    // fourth byte.
    static constexpr std::uint8_t kUnitFile[] = {'N', 'V', 'U', 0};
    if (std::memcmp(data + kFile, kUnitFile, sizeof kUnitFile) != 0)
        return Outcome::Ignored;
    // A group address (broadcast too) or none at all names no one unit: an
    // address given to it could never be loaded from, only held.
    const std::uint8_t* hardware = data + kHardwareAddress;
    // The low bit of the first byte marks a group: 01:00:5e:00:00:01 and ff:ff:ff:ff:ff:ff are
    // ignored.
    if ((hardware[0] & 0x01) != 0 || std::all_of(hardware, hardware + 6, [](std::uint8_t b) { return b == 0; }))
        return Outcome::Ignored;
    // Checked only after the request is known to be a unit's, so other traffic never reports
    // PathTooLong.
    if (bootPath.size() >= kFileSize)
        return Outcome::PathTooLong;
    const auto ip = table.GiveAddress(CIpAddressTable::HardwareAddressText(hardware), now);
    std::uint32_t address = 0;
    // No address, or one that does not parse, both count as RangeFull.
    if (!ip || !SocketAddress::ParseIp(*ip, address))
        return Outcome::RangeFull;
    if (reply) {
        // Zeroed to 300 bytes, then filled with as much of the request as fits: a 236-byte request
        // leaves the vendor area zero, and a longer one is cut at 300.
        reply->assign(kMessageSize, 0);
        std::copy_n(data, std::min(length, kMessageSize), reply->begin());
        std::uint8_t* message = reply->data();
        message[kOp] = kReply;
        for (int i = 0; i < 4; ++i) {
            message[kYourAddress + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
            message[kServerAddress + i] = 0;
        }
        // Clearing the field first removes the request's "NVU", and because the path is under 128
        // bytes it leaves a terminating zero.
        std::memset(message + kFile, 0, kFileSize);
        std::memcpy(message + kFile, bootPath.data(), bootPath.size());
    }
    return Outcome::Answered;
}

void CBootp::Answer(const std::uint8_t* data, std::size_t length)
{
    // Only the BOOTP thread calls Answer, so the report flags need no lock.
    std::vector<std::uint8_t> reply;
    const auto now = Now();
    const Outcome outcome = HandleRequest(data, length, m_table, m_bootPath, &reply, now);
    if (outcome == Outcome::Answered) {
        SendReply(reply);
        ++m_answered;
        // Resetting it lets a later path fault be logged again.
        m_reported = outcome;
        // A free address seen after a full range lets the next full range be logged again.
        if (m_fullReported && m_table.HasFreeAddress(now))
            m_fullReported = false;
        return;
    }
    if (outcome == Outcome::Ignored)
        return;
    if (outcome == Outcome::PathTooLong) {
        if (m_reported == outcome)
            return;
        m_reported = outcome;
        LogEvent(EVENTLOG_ERROR_TYPE, "BOOTP server: a wide-band unit is not answered: the boot file path " +
                                          m_bootPath + " does not fit the reply's file field of " +
                                          std::to_string(kFileSize) + " bytes");
        return;
    }
    // What is left is RangeFull, logged once until a free address is seen again.
    if (m_fullReported)
        return;
    m_fullReported = true;
    LogEvent(EVENTLOG_ERROR_TYPE, "BOOTP server: every address of " + RangeText() +
                                      " is taken or held for a unit that has not yet answered from it; "
                                      "the wide-band unit " +
                                      CIpAddressTable::HardwareAddressText(data + kHardwareAddress) +
                                      " is not answered");
}

void CBootp::ConfirmUnit(std::uint32_t ip, const std::string& hardwareAddress)
{
    bool held = false;
    // A failed Confirm with held set means a held address could not be written; exchange keeps it
    // to one record for the program's life, whichever thread confirms.
    if (!m_table.Confirm(ip, hardwareAddress, &held) && held && !m_unsavedReported.exchange(true))
        LogEvent(EVENTLOG_ERROR_TYPE, "BOOTP server: the address table " + m_table.Path() +
                                          " cannot be written; the address given is kept until the program ends");
}

void CBootp::SendReply(const std::vector<std::uint8_t>& reply)
{
    const SocketAddress to(m_settings.network.replyDestination, m_settings.network.clientPort);
    for (const NetworkAdapter& adapter : CNetworkAdapters::List()) {
        if (adapter.address == 0)
            continue;
        CSocket socket;
        // Bound to the adapter's address and the server port so the reply leaves that adapter from
        // the server port; reuse lets it share the port with the listening socket. An adapter
        // where any step fails is skipped without a report.
        if (!socket.Create(CSocket::Udp) || !socket.SetReuseAddress(true) || !socket.SetBroadcast(true) ||
            !socket.Bind(SocketAddress(adapter.address, m_bootpPort)))
            continue;
        socket.SendTo(reply.data(), reply.size(), to, 100);
    }
}
