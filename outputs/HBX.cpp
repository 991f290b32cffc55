/*
 * Serves a survey program over UDP from a worker thread that runs one cycle per period, or per
 * Step in stepped mode. While the sounder's HBX setting is 1, each cycle broadcasts an
 * announcement, sends a status head once ports are known, drains the receive socket into
 * per-sender queues, and handles one queued command. Commands set the survey address and ports,
 * ask for query and clock replies, change the ping mode, or toggle recording through the host.
 * m_stop, m_running, m_cycles and m_cyclesLet are shared under m_lock between the worker and
 * callers. Without a worker, HandleDatagram handles commands directly.
 */
#include "outputs/HBX.h"

#include "base/ModelTable.h"
#include "platform/EventLog.h"
#include "platform/ThreadName.h"
#include "sounder/EchoSounder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Little-endian: Put16(b, 0, 0x1234) writes 0x34, then 0x12.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}

// Low half first, so 0x11223344 goes out as 44 33 22 11.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Callers must have checked the length; Acts checks kPortsSize before the reads at 20 and 22.
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

struct SCommandRow
{
    std::string_view text;
    CHBX::ECommand command;
};

// Keyed by the three characters at offsets 3 to 5. Two codes map to Known, which is recognised but
// never acted on.
constexpr std::array<SCommandRow, 9> kCommands{{
    {"P00", CHBX::ECommand::Register},
    {"PU0", CHBX::ECommand::Ports},
    {"P03", CHBX::ECommand::Query},
    {"P02", CHBX::ECommand::StopPinging},
    {"P10", CHBX::ECommand::ResumePinging},
    {"P20", CHBX::ECommand::Clock},
    {"S00", CHBX::ECommand::Known},
    {"P30", CHBX::ECommand::Known},
    {"QYL", CHBX::ECommand::Logging},
}};

// The text of a datagram: up to its first NUL.
std::string_view Text(std::span<const std::uint8_t> datagram)
{
    // Without a NUL, find gives npos and the whole datagram is the text.
    std::string_view text(reinterpret_cast<const char*>(datagram.data()), datagram.size());
    return text.substr(0, text.find('\0'));
}

}  // namespace

std::uint16_t CHBX::ModelNumber(SounderModel model)
{
    return ModelRow(model).hbxModelNumber;
}

CHBX::ECommand CHBX::Command(std::span<const std::uint8_t> datagram)
{
    // At least six bytes, so the code at offset 3 exists. The first three bytes are not examined.
    if (datagram.size() < 6)
        return ECommand::None;
    const std::string_view text(reinterpret_cast<const char*>(datagram.data()) + 3, 3);
    for (const SCommandRow& row : kCommands)
        if (row.text == text)
            return row.command;
    return ECommand::None;
}

bool CHBX::Acts(std::span<const std::uint8_t> datagram)
{
    switch (Command(datagram)) {
    case ECommand::None:
    case ECommand::Known:
        return false;
    case ECommand::Ports:
        // A short one would take its ports from nothing, and port 0 is no
        // destination.
        return datagram.size() >= kPortsSize && Get16(datagram, 20) != 0 && Get16(datagram, 22) != 0;
    case ECommand::Logging:
        return LoggingRequest(Text(datagram)) >= 0;
    case ECommand::Register:
    case ECommand::Query:
    case ECommand::StopPinging:
    case ECommand::ResumePinging:
    case ECommand::Clock:
        return true;
    }
    return false;
}

int CHBX::LoggingRequest(std::string_view text)
{
    // "...,LOG=<n>,FIL=<name>,...": the number up to ",FIL=" (the name is
    // not used).
    const auto log = text.find(",LOG=");
    if (log == std::string_view::npos)
        return -1;
    std::string_view field = text.substr(log + 5);
    field = field.substr(0, field.find(",FIL="));
    // A bounded copy of at most 16 characters, so strtol gets a NUL-terminated string.
    // ",LOG=1,FIL=x" gives 1, while ",LOG=7" and ",LOG=,FIL=x" give -1.
    const std::string digits(field.substr(0, 16));
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (end == digits.c_str() || errno != 0)
        return -1;
    // Only 0, 1 and 2 are requests; Logging's switch acts on these alone.
    return value >= 0 && value <= 2 ? static_cast<int>(value) : -1;
}

std::vector<std::uint8_t> CHBX::Head(std::uint8_t type, std::uint16_t model, const std::tm& time, std::size_t size)
{
    // Zero-filled to the type's full size, and only the first 16 bytes are written here.
    std::vector<std::uint8_t> b(size, 0);
    b[0] = kStartByte;
    b[1] = type;
    Put16(b, 2, model);
    Put32(b, 4, static_cast<std::uint32_t>((time.tm_year + 1900) * 10000 + (time.tm_mon + 1) * 100 + time.tm_mday));
    // Milliseconds since midnight: 14:30:05 gives ((14*60+30)*60+5)*1000 = 52205000.
    Put32(b, 8, static_cast<std::uint32_t>(((time.tm_hour * 60 + time.tm_min) * 60 + time.tm_sec) * 1000));
    Put16(b, 12, 1);
    Put16(b, 14, model);
    return b;
}

std::vector<std::uint8_t> CHBX::Announcement(std::uint16_t model, const std::tm& start, std::uint16_t receivePort,
                                             std::uint32_t surveyAddress)
{
    std::vector<std::uint8_t> b = Head(kAnnouncement, model, start, kAnnouncementSize);
    // The receive port goes out as a little-endian 32-bit value, unlike the address after it.
    Put32(b, 16, receivePort);
    // Network order.
    for (int i = 0; i < 4; ++i)
        b[kAddressOffset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(surveyAddress >> (24 - 8 * i));
    return b;
}

std::vector<std::uint8_t> CHBX::QueryReply(std::uint16_t model, const std::tm& now)
{
    std::vector<std::uint8_t> b = Head(kQueryReply, model, now, kQueryReplySize);
    Put16(b, 16, 99);
    Put16(b, 18, 1);
    std::memcpy(b.data() + 20, kQueryResult, sizeof kQueryResult);
    return b;
}

std::vector<std::uint8_t> CHBX::ClockReply(const std::tm& now)
{
    // "CS,hhmmss00,DATE:yyyymmdd\n" and its NUL.
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "CS,%02i%02i%02i00,DATE:%04i%02i%02i\n", now.tm_hour, now.tm_min,
                  now.tm_sec, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    std::vector<std::uint8_t> b(kClockReplySize, 0);
    // Copied without its NUL. The rest of the zero-filled reply supplies it, so 09:05:03 gives
    // "CS,09050300,DATE:..." followed by zeros.
    std::memcpy(b.data(), text.data(), std::strlen(text.data()));
    return b;
}

double CHBX::IntervalSeconds() const
{
    // The whole 100 ns count: cut to 32 bits, intervals above 214 s would
    // come back wrong.
    return static_cast<double>(m_sounder.GetInterval()) / 1e7;
}

std::tm CHBX::LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form writes into local rather than a shared static, because the worker and
    // other threads can both ask for the time.
    localtime_r(&now, &local);
    return local;
}

CHBX::CHBX(IHbxHost& host, const CEchoSounder& sounder, SounderModel model, Options options)
    : m_host(host), m_sounder(sounder), m_model(ModelNumber(model)), m_options(options)
{
    // Set once, so every announcement carries the same start time.
    m_start = LocalNow();
    // With no worker, or with sockets that failed, no thread starts and m_running stays false.
    // Step then returns at once, and HandleDatagram is the only way in.
    if (!m_options.worker || !OpenSockets())
        return;
    m_running = true;
    m_thread = std::thread([this] {
        SetCurrentThreadName("hbx");
        Run();
    });
}

CHBX::~CHBX()
{
    {
        std::lock_guard lock(m_lock);
        // Set under the lock, so Run's wait predicate cannot miss it between its check and its
        // sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    // Stopping the receive socket before the join; Run closes the sockets itself once it leaves
    // its loop.
    m_receive.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool CHBX::IsRunning() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

std::uint64_t CHBX::Cycles() const
{
    std::lock_guard lock(m_lock);
    return m_cycles;
}

bool CHBX::OpenSockets()
{
    if (!m_receive.Create(CSocket::Udp) || !m_send.Create(CSocket::Udp) || !m_announce.Create(CSocket::Udp))
        return false;
    m_send.SetBroadcast(true);
    m_announce.SetBroadcast(true);
    // Bound to any local address on the configured port. The send and announce sockets stay
    // unbound and broadcast-enabled.
    if (!m_receive.Bind(SocketAddress(0, m_options.receivePort))) {
        m_host.StatusText("HBX: cannot receive on port " + std::to_string(m_options.receivePort) + ": " +
                          std::strerror(m_receive.LastError()));
        m_receive.Close();
        m_send.Close();
        m_announce.Close();
        return false;
    }
    return true;
}

void CHBX::Step(std::uint64_t n)
{
    std::unique_lock lock(m_lock);
    if (!m_running || !m_options.stepped)
        return;
    // Lets n cycles beyond whichever is larger, the allowance or the cycles done. With m_cycles 5,
    // m_cyclesLet 3 and n 2, the allowance becomes 7. The caller blocks until 7 cycles have run or
    // the worker stops.
    m_cyclesLet = std::max(m_cyclesLet, m_cycles) + n;
    m_wake.notify_all();
    m_cycleDone.wait(lock, [this] { return m_cycles >= m_cyclesLet || !m_running; });
}

void CHBX::Run()
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            // Stepped, the worker sleeps until a cycle is allowed. Otherwise it runs a cycle every
            // cycleMs and leaves early only on stop.
            if (m_options.stepped)
                m_wake.wait(lock, [this] { return m_stop || m_cycles < m_cyclesLet; });
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(m_options.cycleMs), [this] { return m_stop; });
            if (m_stop)
                break;
        }
        // Run outside the lock, so callers of IsRunning, Cycles and Step are not held up by socket
        // work.
        Cycle();
        {
            std::lock_guard lock(m_lock);
            ++m_cycles;
        }
        m_cycleDone.notify_all();
    }
    // Counts still gathered are reported before the sockets close. m_running is then cleared and
    // waiters woken, so a blocked Step returns.
    ReportDropped();
    m_receive.Close();
    m_send.Close();
    m_announce.Close();
    {
        std::lock_guard lock(m_lock);
        m_running = false;
    }
    m_cycleDone.notify_all();
}

void CHBX::Cycle()
{
    // Any setting other than 1 idles the cycle and arms the switch to single step for when it
    // comes back to 1.
    if (m_sounder.GetHbx() != 1) {
        m_forceSingleStep = true;
        return;
    }
    if (m_forceSingleStep) {
        // The survey program paces the pings from now on. What it sent
        // while the mode was off is out of date: it would run minutes late.
        Discard();
        m_host.RequestPingMode(CEchoSounder::kSingleStep, m_sounder.GetTrigger(), m_sounder.GetSequenceFlag(),
                               IntervalSeconds(), m_sounder.GetHbx());
        m_forceSingleStep = false;
    }
    // Sent every active cycle; Send skips it while the announcement's port is 0.
    Send(m_announce, Announcement(m_model, m_start, m_options.receivePort, m_surveyAddress), m_options.announcement);
    if (m_statusEnabled)
        Send(m_send, Head(kStatus, m_model, LocalNow(), kStatusSize), SocketAddress(m_surveyAddress, m_statusPort));
    // Reading comes before picking, so a command read this cycle can be handled this cycle.
    Receive();
    if (m_senders.empty())
        return;
    // The sender whose turn it is gives its oldest; it waits at the back
    // for its next turn while it has more.
    SSender sender = std::move(m_senders.front());
    m_senders.pop_front();
    const SWaiting next = std::move(sender.waiting.front());
    sender.waiting.pop_front();
    // m_waiting counts the datagrams queued over all senders, and Keep relies on it for its total
    // limit.
    --m_waiting;
    if (!sender.waiting.empty())
        m_senders.push_back(std::move(sender));
    Handle(std::span<const std::uint8_t>(next.datagram.data(), next.datagram.size()), next.from);
}

void CHBX::Receive()
{
    // One command is handled a cycle, but neither a burst nor a steady
    // stream may queue minutes of them in the socket: what waits is read
    // now. What does nothing is dropped here and takes no turn; of the rest,
    // each sender's newest few are kept, so a command sent behind a burst
    // is answered within a few cycles.
    std::size_t idle = 0, overflow = 0;
    std::array<std::uint8_t, kReceiveSize> buffer{};
    for (std::size_t read = 0; read < kMostReadPerCycle; ++read) {
        SocketAddress from;
        const int n = m_receive.ReceiveFrom(buffer.data(), buffer.size(), &from, 0);
        // A negative result ends reading for this cycle.
        if (n < 0)
            break;
        const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(n));
        if (!Acts(datagram))
            ++idle;
        else if (!Keep(datagram, from))
            ++overflow;
    }
    // While anything is dropped, the counts keep growing. The first cycle that drops nothing
    // writes them as one record.
    if (idle + overflow > 0) {
        m_idleInBurst += idle;
        m_overflowInBurst += overflow;
        return;
    }
    ReportDropped();
}

bool CHBX::Keep(std::span<const std::uint8_t> datagram, const SocketAddress& from)
{
    auto sender =
        std::find_if(m_senders.begin(), m_senders.end(), [&](const SSender& s) { return s.address == from.ip; });
    // A new sender goes to the back, so it is served after those already waiting.
    if (sender == m_senders.end()) {
        m_senders.push_back({from.ip, {}});
        sender = std::prev(m_senders.end());
    }
    sender->waiting.push_back({std::vector<std::uint8_t>(datagram.begin(), datagram.end()), from});
    ++m_waiting;
    // True when nothing was lost. False means one datagram was dropped, either this sender's
    // oldest or another's.
    if (sender->waiting.size() <= kBacklog && m_waiting <= kMostWaiting)
        return true;
    // The sender over its share loses its oldest; with all senders within
    // theirs, the one with the most waiting does, so a new sender always
    // gets in.
    if (sender->waiting.size() <= kBacklog)
        sender = std::max_element(m_senders.begin(), m_senders.end(), [](const SSender& a, const SSender& b) {
            return a.waiting.size() < b.waiting.size();
        });
    // A sender left empty is erased, so Cycle never takes from an empty queue.
    sender->waiting.pop_front();
    --m_waiting;
    if (sender->waiting.empty())
        m_senders.erase(sender);
    return false;
}

void CHBX::ReportDropped()
{
    // One record a burst, once it is over, not one a datagram.
    if (m_idleInBurst + m_overflowInBurst == 0)
        return;
    const std::string text = "Survey control: " + std::to_string(m_idleInBurst + m_overflowInBurst) +
                             " datagrams to port " + std::to_string(m_options.receivePort) +
                             " were dropped: " + std::to_string(m_idleInBurst) + " did nothing, " +
                             std::to_string(m_overflowInBurst) + " came faster than one a cycle.";
    m_idleInBurst = 0;
    m_overflowInBurst = 0;
    // One event source is registered and deregistered per record.
    if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
        ReportEvent(log, EVENTLOG_WARNING_TYPE, 0, 0, {text});
        DeregisterEventSource(log);
    }
}

void CHBX::Discard()
{
    // Bounded: a peer that keeps sending cannot hold the worker here.
    m_senders.clear();
    // Cleared together with the queues, so the total stays in step with them.
    m_waiting = 0;
    std::array<std::uint8_t, kReceiveSize> buffer{};
    for (std::size_t read = 0; read < kMostReadPerCycle; ++read)
        if (m_receive.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 0) < 0)
            break;
}

void CHBX::HandleDatagram(std::span<const std::uint8_t> datagram, const SocketAddress& from)
{
    // Only without a worker, so Handle's state is never touched from two threads. The datagram is
    // cut to kReceiveSize, as the worker's buffer would cut it.
    if (!m_thread.joinable())
        Handle(datagram.first(std::min(datagram.size(), kReceiveSize)), from);
}

void CHBX::Handle(std::span<const std::uint8_t> datagram, const SocketAddress& from)
{
    const auto pingMode = [this](int mode) {
        m_host.RequestPingMode(mode, m_sounder.GetTrigger(), m_sounder.GetSequenceFlag(), IntervalSeconds(),
                               m_sounder.GetHbx());
    };
    // Short Ports datagrams and Logging values outside 0 to 2 stop here, so the switch only sees
    // commands that can act.
    if (!Acts(datagram))
        return;
    switch (Command(datagram)) {
    case ECommand::Register:
        m_surveyAddress = from.ip;
        // A new registration turns status off until a Ports command arrives. It also forgets that
        // the survey started the recording.
        m_statusEnabled = false;
        m_surveyStartedRecording = false;
        break;
    case ECommand::Ports:
        // Acts has already ensured that both ports are present and non-zero.
        m_statusPort = Get16(datagram, 20);
        m_replyPort = Get16(datagram, 22);
        m_host.PointNetworkOutput(m_surveyAddress, m_replyPort);
        m_statusEnabled = true;
        break;
    case ECommand::Query:
        // The query reply goes to the status port, while the clock reply below goes to the reply
        // port.
        Send(m_send, QueryReply(m_model, LocalNow()), SocketAddress(m_surveyAddress, m_statusPort));
        break;
    case ECommand::StopPinging:
        pingMode(CEchoSounder::kSingleStep);
        break;
    case ECommand::ResumePinging:
        pingMode(m_host.StoredPingMode());
        break;
    case ECommand::Clock:
        Send(m_send, ClockReply(LocalNow()), SocketAddress(m_surveyAddress, m_replyPort));
        break;
    case ECommand::Logging:
        Logging(Text(datagram));
        break;
    case ECommand::Known:
    case ECommand::None:
        break;
    }
}

void CHBX::Logging(std::string_view text)
{
    const bool recording = m_host.IsRecording();
    // 0 stops a running recording, and 1 starts a stopped one and notes that the survey started
    // it. 2 restarts a running one with two toggles. A stopped recording is left as it is on 0 and
    // 2.
    switch (LoggingRequest(text)) {
    case 0:
        if (recording)
            m_host.PostRecordToggle();
        break;
    case 1:
        if (!recording) {
            m_host.PostRecordToggle();
            m_surveyStartedRecording = true;
        }
        break;
    case 2:
        if (recording) {
            m_host.PostRecordToggle();
            m_host.PostRecordToggle();
        }
        break;
    default:
        break;
    }
}

void CHBX::Send(CSocket& socket, const std::vector<std::uint8_t>& datagram, const SocketAddress& to)
{
    // No port yet: the survey program has not said where.
    if (to.port == 0)
        return;
    const int sent = socket.SendTo(datagram.data(), datagram.size(), to, 100);
    // Only a whole datagram counts as sent. Success forgets the last failure, so the same failure
    // is reported again if it returns.
    if (sent == static_cast<int>(datagram.size())) {
        m_lastFailure.clear();
        return;
    }
    // Told once, not every cycle while it lasts.
    std::string failure =
        "HBX: cannot send to " + to.Text() + ": " +
        (sent < 0 ? std::string(std::strerror(socket.LastError())) : std::string("datagram cut short"));
    // The same text as last time is not repeated.
    if (failure == m_lastFailure)
        return;
    m_lastFailure = failure;
    m_host.StatusText(failure);
}
