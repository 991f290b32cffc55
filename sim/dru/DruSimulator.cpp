/*
 * Runs the card's driver over Unix sockets: a device socket and an optional control socket are
 * listened on, each connection gets a Client with its own codec, and Serve answers each decoded
 * request, passing writes and reads to the card and answering the status codes itself. A read
 * whose blocks are not yet made returns an empty answer and is parked on the client as
 * pendingRead; that client serves nothing more until Run, after advancing the card, answers it.
 * Run sleeps in ppoll, waking early for the next block when a read waits, and ends on unload,
 * Stop, or when its watched socket name stops being its own; Close then removes the names and
 * drops the clients.
 */
#include "sim/dru/DruSimulator.h"

#include "platform/ByteWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Enough for any number of sounders and tools at once.
constexpr std::size_t kMaxClients = 32;
// How often the sockets are checked for having been removed.
constexpr int kCheckMs = 1000;

}  // namespace

// m_settings is declared before m_card, so the card is built from the settings already moved in.
CDruSimulator::CDruSimulator(Settings settings) : m_settings(std::move(settings)), m_card(m_settings) {}

// Only Start makes a thread; Close after the join does nothing more if Run already closed, since
// it resets each listener to fd -1 and clears the clients.
CDruSimulator::~CDruSimulator()
{
    if (m_thread.joinable()) {
        Stop();
        m_thread.join();
    }
    Close();
}

bool CDruSimulator::Start(std::string& error)
{
    if (!Open(error))
        return false;
    // The thread uses this; the destructor joins it before any member goes.
    m_thread = std::thread([this] { Run(); });
    return true;
}

std::string CDruSimulator::DevicePath() const
{
    std::string folder = m_settings.deviceFolder;
    // "/tmp/dev" and "/tmp/dev/" both give "/tmp/dev/DruDev"; an empty folder gives the bare name,
    // relative to the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + kDeviceName;
}

bool CDruSimulator::Listen(Listener& listener, const std::string& path, mode_t mode, std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL copied below, hence >=.
    if (path.size() >= sizeof address.sun_path) {
        error = path + ": too long a path for a socket";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // A socket left by a driver that died is taken over; one that answers
    // belongs to a driver still running, and anything else is not ours.
    struct stat st
    {};
    // lstat does not follow a symlink, so a link at the path counts as not a device.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            close(fd);
            error = path + ": exists and is not a device";
            return false;
        }
        // A blocking probe: connect succeeds only while some process still listens on that name.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered =
            probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            close(probe);
        if (answered) {
            close(fd);
            error = path + ": already served by another driver";
            return false;
        }
        // A dead socket file is removed so that bind can make the name anew.
        unlink(path.c_str());
    }
    // chmod after bind sets the mode whatever the umask; the final stat records the inode that
    // StillOurs compares later.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), mode) != 0 ||
        listen(fd, 16) != 0 || stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    listener = Listener{fd, path, st.st_ino};
    return true;
}

bool CDruSimulator::Open(std::string& error)
{
    // Every user's sounder may open the device; only the manager that
    // started the driver may unload it.
    if (!Listen(m_device, DevicePath(), 0666, error))
        return false;
    if (!m_settings.controlPath.empty() && !Listen(m_control, m_settings.controlPath, 0600, error)) {
        Close();
        return false;
    }
    return true;
}

bool CDruSimulator::StillOurs(const Listener& listener) const
{
    struct stat st
    {};
    // False once the name is removed or replaced by another socket, whose inode differs.
    return lstat(listener.path.c_str(), &st) == 0 && st.st_ino == listener.inode;
}

void CDruSimulator::Close()
{
    // The names go before the connections end, so that whoever waited for
    // the end finds the device gone.
    for (Listener* l : {&m_device, &m_control}) {
        if (l->fd < 0)
            continue;
        // A name another driver has since taken is left alone.
        if (StillOurs(*l))
            unlink(l->path.c_str());
        close(l->fd);
        *l = Listener{};
    }
    for (Client& c : m_clients)
        Drop(c);
    m_clients.clear();
}

void CDruSimulator::Accept(const Listener& listener, bool control)
{
    for (;;) {
        // The listener is non-blocking, so the loop drains every waiting connection and stops at
        // the first failure.
        const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Connections past the limit are accepted and closed at once, leaving none in the backlog
        // to keep waking ppoll.
        if (m_clients.size() >= kMaxClients) {
            close(fd);
            continue;
        }
        m_clients.push_back(Client{fd, control, {}});
    }
}

bool CDruSimulator::CardPresent() const
{
    // Any other IoBaseAddress, such as the 0xFFFFFFFF main uses for an unreadable one, finds no
    // card.
    return !m_settings.noCard && m_settings.ioBase == kCardIoBase;
}

std::vector<BYTE> CDruSimulator::Serve(const CDruCodec::Request& request, bool fromControl, bool& unload)
{
    unload = false;
    // Unload is served only on the control socket, and the control socket serves only unload;
    // either mismatch gets ERROR_INVALID_FUNCTION.
    if (fromControl != (request.op == CDruCodec::kUnload))
        return CDruCodec::EncodeAnswer(ERROR_INVALID_FUNCTION, 0);
    switch (request.op) {
    case CDruCodec::kUnload:
        unload = true;
        return CDruCodec::EncodeAnswer(0, 0);
    case CDruCodec::kWrite: {
        // The card takes a CommandBytes as it is, so the length and code range are checked here.
        if (request.in.size() != CDruCodec::kCommandLength || request.in[0] < CDruCodec::kFirstCommand ||
            request.in[0] > CDruCodec::kLastCommand)
            return CDruCodec::EncodeAnswer(ERROR_INVALID_PARAMETER, 0);
        // Without its card the driver takes commands and nothing obeys them.
        if (!CardPresent())
            return CDruCodec::EncodeAnswer(0, CDruCodec::kCommandLength);
        CDruCard::CommandBytes command{};
        std::copy(request.in.begin(), request.in.end(), command.begin());
        // A nonzero rc comes from a FailedWrite fault and is answered with no bytes written.
        if (const DWORD rc = m_card.Execute(command, CDruCard::Clock::now()); rc != 0)
            return CDruCodec::EncodeAnswer(rc, 0);
        return CDruCodec::EncodeAnswer(0, CDruCodec::kCommandLength);
    }
    case CDruCodec::kRead:
        // Whole blocks only, and no more than the card keeps for a reader.
        if (request.outCapacity == 0 || request.outCapacity % CDruBlockEncoder::kBytes != 0 ||
            request.outCapacity / CDruBlockEncoder::kBytes > m_card.QueueBlocks())
            return CDruCodec::EncodeAnswer(ERROR_INVALID_PARAMETER, 0);
        if (!CardPresent())
            return CDruCodec::EncodeAnswer(ERROR_NOT_READY, 0);
        // Checked before ReadAnswer, so a failed read takes no blocks.
        if (m_card.TakeReadFault())
            return CDruCodec::EncodeAnswer(ERROR_GEN_FAILURE, 0);
        return ReadAnswer(request.outCapacity);
    default:
        break;
    }
    // Requests that are neither unload, write nor read are control codes.
    DWORD value = 0;
    DWORD size = 0;
    switch (request.code) {
    case CDruCodec::kReadStatus8:
        value = CardPresent() ? m_card.Status8() : 0;
        size = 1;
        break;
    case CDruCodec::kReadCardId:
        value = CardPresent() ? m_settings.cardId : CDruCodec::kNoCard;
        size = 2;
        break;
    case CDruCodec::kReadStatus32:
        value = (m_settings.inUse ? CDruCodec::kStatus32InUse : 0) | m_card.Status32();
        size = 4;
        break;
    default:
        return CDruCodec::EncodeAnswer(ERROR_INVALID_FUNCTION, 0);
    }
    // The size is known only once the code is: a 1-byte buffer does for status 8 but not for the
    // 2-byte card id.
    if (request.outCapacity < size)
        return CDruCodec::EncodeAnswer(ERROR_INSUFFICIENT_BUFFER, 0);
    BYTE bytes[4] = {};
    // The whole word is encoded, but EncodeAnswer is given only size bytes of it.
    CByteWriter(bytes, sizeof bytes).U32(0, value);
    return CDruCodec::EncodeAnswer(0, size, bytes);
}

std::vector<BYTE> CDruSimulator::ReadAnswer(DWORD bytes)
{
    std::vector<BYTE> blocks;
    // The overrun count is reported even when the read must wait, since taking can have made
    // blocks and lost old ones, and it is written before any blocks after the loss are answered.
    const bool taken = m_card.TakeBlocks(bytes / CDruBlockEncoder::kBytes, CDruCard::Clock::now(), blocks);
    ReportOverrun();
    if (!taken)
        return {};
    return CDruCodec::EncodeAnswer(0, static_cast<DWORD>(blocks.size()), blocks.data());
}

void CDruSimulator::ReportOverrun()
{
    const std::uint64_t overrun = m_card.GetBlocksOverrun();
    // m_overrunReported starts at 0, so nothing is written before the first overrun; a failed
    // write leaves it unchanged, so the next read tries again.
    if (m_settings.overrunPath.empty() || overrun == m_overrunReported)
        return;
    // Whole or not at all for a reader at any moment.
    const std::string temporary = m_settings.overrunPath + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr)
        return;
    const bool written = std::fprintf(file, "%llu\n", static_cast<unsigned long long>(overrun)) > 0;
    if (std::fclose(file) == 0 && written && std::rename(temporary.c_str(), m_settings.overrunPath.c_str()) == 0)
        m_overrunReported = overrun;
}

bool CDruSimulator::ServeClient(Client& client, bool& unload)
{
    BYTE buffer[4096];
    const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
    // Transient failures keep the client; nothing was received.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    // A request before the answer to the waiting read breaks the order of
    // the answers: the connection cannot be served any longer.
    if (n <= 0 || client.pendingRead != 0)
        return false;
    client.codec.Feed(buffer, static_cast<std::size_t>(n));
    return ServeRequests(client, unload);
}

bool CDruSimulator::ServeRequests(Client& client, bool& unload)
{
    CDruCodec::Request request;
    // The loop stops at a parked read, leaving later requests buffered in the codec.
    while (client.pendingRead == 0 && client.codec.Next(request)) {
        const std::vector<BYTE> answer = Serve(request, client.control, unload);
        if (answer.empty()) {
            // The byte count is kept so that Run can retry the same read later.
            client.pendingRead = request.outCapacity;
            ++m_pendingReads;
            return true;
        }
        // One answer at a time goes to a client that waits for it, so the
        // socket takes it whole; one it cannot goes to a client that does
        // not read them.
        if (send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(answer.size()))
            return false;
        // Nothing after an accepted unload is served; Run ends.
        if (unload)
            return true;
    }
    // A codec that cannot decode its bytes gets the client dropped.
    return !client.codec.Broken();
}

bool CDruSimulator::AnswerPendingRead(Client& client, bool& unload)
{
    if (client.pendingRead == 0)
        return true;
    const std::vector<BYTE> answer = ReadAnswer(client.pendingRead);
    // The blocks are still not there; the read stays parked.
    if (answer.empty())
        return true;
    client.pendingRead = 0;
    --m_pendingReads;
    if (send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(answer.size()))
        return false;
    // Requests that arrived behind the read are served now.
    return ServeRequests(client, unload);
}

void CDruSimulator::Drop(Client& client)
{
    // Keeps m_pendingReads equal to the parked reads when a client goes.
    if (client.pendingRead != 0)
        --m_pendingReads;
    close(client.fd);
    client.fd = -1;
}

timespec CDruSimulator::PollTimeout() const
{
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::milliseconds(kCheckMs));
    const bool reading =
        std::any_of(m_clients.begin(), m_clients.end(), [](const Client& c) { return c.pendingRead != 0; });
    // Shortened only while a read waits and a block is due: due in 0.8 ms gives 800000 ns, an
    // overdue block 0, and never more than kCheckMs.
    if (const auto due = m_card.NextBlockDue(); reading && due)
        wait = std::clamp(std::chrono::duration_cast<std::chrono::nanoseconds>(*due - CDruCard::Clock::now()),
                          std::chrono::nanoseconds(0), wait);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(wait.count() % 1000000000);
    return ts;
}

void CDruSimulator::Run()
{
    // The control socket's name decides the end when there is one, else the device's.
    const Listener& watched = m_control.fd >= 0 ? m_control : m_device;
    bool unload = false;
    while (!unload && !m_stop.IsSet() && m_device.fd >= 0 && StillOurs(watched)) {
        std::vector<pollfd> fds;
        // fds[0] is the stop event, [1] the device, [2] the control socket (fd -1, which ppoll
        // skips, when none), and from [3] the clients in m_clients order.
        fds.push_back({m_stop.Fd(), POLLIN, 0});
        fds.push_back({m_device.fd, POLLIN, 0});
        fds.push_back({m_control.fd, POLLIN, 0});
        for (const Client& c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        const timespec timeout = PollTimeout();
        const int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // Clients first, by their place in fds, before accepting moves them;
        // then the reads that waited, as the card made their blocks.
        m_card.Advance(CDruCard::Clock::now());
        std::vector<Client> kept;
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            Client& c = m_clients[i];
            // On a timeout or ppoll error no client is read, yet waiting reads are still answered;
            // once unload is set, remaining clients are kept but not served.
            const bool served = ready <= 0 || fds[3 + i].revents == 0 || unload || ServeClient(c, unload);
            if (!served || (!unload && !AnswerPendingRead(c, unload))) {
                Drop(c);
                continue;
            }
            kept.push_back(std::move(c));
        }
        // Dropped clients, with fd -1, are left out of the new list.
        m_clients = std::move(kept);
        if (ready > 0 && fds[1].revents != 0)
            Accept(m_device, false);
        if (ready > 0 && m_control.fd >= 0 && fds[2].revents != 0)
            Accept(m_control, true);
    }
    // Every way out of the loop removes the sockets and drops the clients.
    Close();
}
