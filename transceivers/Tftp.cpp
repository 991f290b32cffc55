/*
 * A TFTP server and client over UDP. TftpStartServer opens the socket and TftpPoll then runs until
 * TftpStopServer. The loop hands each packet to a handler chosen by its opcode and feeds whole
 * elapsed seconds to TimerStep. Each transfer lives in one of a fixed number of slots. Reads come
 * from the root folder. Writes go only to the policy's folder, under a temporary name that is
 * renamed, never over an existing file, once the last block arrives. Writes are bounded per file,
 * per folder and per sender address. TftpPutFile runs one client transfer on its own socket, and
 * ClientTransfer decides each step.
 */
#include "transceivers/Tftp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// One transfer's state. A free slot holds only the defaults, because FreeSlot resets it to Slot{};
// a busy slot owns fd and directory until FreeSlot closes them.
struct CTftp::Slot
{
    enum State { Free = 0, Reading = 1, Writing = 2 };
    int state = Free;
    SocketAddress peer;
    int fd = -1;
    // OpenBeneath also leaves a read file's folder open here, and FreeSlot closes it for both
    // kinds of transfer.
    int directory = -1;  // the folder a written file is named in
    std::string tempName;
    std::string finalName;
    // Seconds until TimerStep resends last; when retriesLeft reaches 0 on an expiry, the slot is
    // freed instead.
    int timeLeft = 0;
    int retriesLeft = 0;
    // The last block number sent or written, as a 16-bit count: it wraps, so every comparison
    // casts back to 16 bits.
    std::uint16_t block = 0;
    std::uint64_t written = 0;       // bytes of a received file so far
    // The bounds below are copied from the write policy when the request is taken, so a later
    // SetWritePolicy does not change a transfer in progress.
    std::uint64_t maxBytes = 0;      // the most it may hold
    std::uint64_t folderBytes = 0;   // the most the write folder may hold
    std::uint64_t addressBytes = 0;  // the most the peer's address may have sent
    std::string takenPath;           // where a received file is named
    bool finished = false;           // last block sent or written: only repeats are answered
    std::uint64_t request = 0;       // the transfer's number in the order asked
    int age = 0;                     // seconds since the request
    bool answered = false;           // the peer acknowledged a block, or sent one
    // The exact packet last sent, resent unchanged on a timeout or a repeated packet from the
    // peer.
    std::vector<std::uint8_t> last;
};

namespace {

struct ErrorRow
{
    CTftp::ErrorKind kind;
    std::uint16_t code;
    const char* message;
};

// ErrorPacket looks a kind up here and falls back to the last row when no row matches it.
constexpr std::array<ErrorRow, 9> kErrors{{
    {CTftp::ErrorKind::IllegalOperation, 4, "<illegal TFTP operation>"},
    {CTftp::ErrorKind::FileNotFound, 2, "<file not found>"},
    {CTftp::ErrorKind::DiskFull, 3, "<file system full>"},
    {CTftp::ErrorKind::Network, 0, "<server network ERRDRU>"},
    {CTftp::ErrorKind::TimedOut, 0, "<operation timed out>"},
    {CTftp::ErrorKind::ReadError, 3, "<server read ERRDRU>"},
    {CTftp::ErrorKind::WriteError, 3, "<server write ERRDRU>"},
    {CTftp::ErrorKind::FileExists, 6, "<file already exists>"},
    {CTftp::ErrorKind::Other, 0, "< unknown ERRDRU on server >"},
}};

// Reads a 16-bit word in network order, e.g. bytes 00 03 give 3; the caller checks that two bytes
// are there.
std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Opcode, block number, then the data. A data part shorter than a full block tells the peer that
// this block is the last.
std::vector<std::uint8_t> DataPacket(std::uint16_t block, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(4 + size);
    PutWord(out, CTftp::Data);
    PutWord(out, block);
    out.insert(out.end(), data, data + size);
    return out;
}

std::vector<std::uint8_t> AckPacket(std::uint16_t block)
{
    std::vector<std::uint8_t> out;
    PutWord(out, CTftp::Ack);
    PutWord(out, block);
    return out;
}

// A zero-terminated text of a request starting at at; false when the packet
// ends before its terminator.
bool TakeText(const std::uint8_t* packet, std::size_t length, std::size_t& at, std::string& out)
{
    // The search for the terminator stays inside the packet. Example: after the opcode,
    // "f\0octet\0" with at 2 yields "f" and at 4, then "octet" and at 10.
    if (at >= length)
        return false;
    const void* end = std::memchr(packet + at, 0, length - at);
    if (end == nullptr)
        return false;
    const auto* stop = static_cast<const std::uint8_t*>(end);
    out.assign(reinterpret_cast<const char*>(packet + at), static_cast<std::size_t>(stop - (packet + at)));
    at = static_cast<std::size_t>(stop - packet) + 1;
    return true;
}

// A byte-wise comparison that ignores case, used for modes and path components.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits on either kind of slash and drops empty parts, so "/a//b\c" gives a, b, c. "." and ".."
// are kept here so that ResolveName can refuse them.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> out;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty())
                out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        out.push_back(part);
    return out;
}

// True for a drive prefix such as "C:", which the name and root comparisons strip before
// splitting.
bool HasDrive(const std::string& text)
{
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// Reads up to one block from fd; the count, or -1 on a read error.
int ReadBlock(int fd, std::uint8_t* buffer)
{
    // Keeps reading until a block is full or the file ends, so a short count means only the end of
    // the file. An interrupted read is retried.
    std::size_t got = 0;
    while (got < CTftp::kBlock) {
        const ssize_t n = read(fd, buffer + got, CTftp::kBlock - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<int>(got);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    // Loops over partial writes; a write of zero bytes counts as a failure rather than spinning.
    // On failure errno is left for the caller, which tells a full disk apart from other errors.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CTftp::CTftp() : CTftp(Timing{}) {}

// The slots are allocated once and never resized, so Slot pointers held during a call stay valid.
CTftp::CTftp(const Timing& timing) : m_timing(timing), m_slots(kSlots) {}

// Frees every slot without committing, which unlinks the temporary file of any unfinished write.
CTftp::~CTftp()
{
    for (Slot& slot : m_slots)
        FreeSlot(slot, false);
}

std::vector<std::uint8_t> CTftp::ErrorPacket(ErrorKind kind)
{
    const ErrorRow* row = &kErrors.back();
    for (const ErrorRow& r : kErrors)
        if (r.kind == kind)
            row = &r;
    const std::size_t message = std::strlen(row->message);
    // The packet length is the message length + 5 rounded down to a multiple
    // of 4, plus 4: the message and its terminator always fit, zero padded.
    const std::size_t size = (message + 5) / 4 * 4 + 4;
    std::vector<std::uint8_t> out;
    PutWord(out, Error);
    PutWord(out, row->code);
    out.insert(out.end(), row->message, row->message + message);
    out.resize(size, 0);
    return out;
}

// Example: root "C:\tftp\boot" and request "/TFTP/boot/unit/fw.bin" lose their drives, "tftp" and
// "boot" are passed over, and the result is unit, fw.bin. The result is false when nothing remains
// or when any remaining part is "." or "..", so a name cannot climb above the folder.
bool CTftp::ResolveName(const std::string& root, const std::string& request, std::vector<std::string>& components)
{
    components.clear();
    std::string name = request;
    if (HasDrive(name))
        name.erase(0, 2);
    std::vector<std::string> asked = Components(name);
    std::string rootText = root;
    if (HasDrive(rootText))
        rootText.erase(0, 2);
    // A full path the BOOTP reply handed out names the served folder's own
    // folders first: each that matches the folder's path, in order, is
    // passed over, so that only the part beneath the folder remains.
    std::size_t at = 0;
    for (const std::string& part : Components(rootText))
        if (at < asked.size() && EqualNoCase(asked[at], part))
            ++at;
    for (; at < asked.size(); ++at) {
        if (asked[at] == "." || asked[at] == "..")
            return false;
        components.push_back(asked[at]);
    }
    return !components.empty();
}

void CTftp::SetRoot(const std::string& rootFolder)
{
    // Read by later read requests only; a transfer already open keeps its file.
    m_root = rootFolder;
}

void CTftp::SetWritePolicy(WritePolicy policy)
{
    // maxBytes is capped at kWrapBytes before the policy is stored. Storing under m_policyLock,
    // which AdmitsWrite also takes, means a request sees either the old policy or the new one
    // whole.
    policy.maxBytes = std::min(policy.maxBytes, kWrapBytes);
    const std::lock_guard<std::mutex> lock(m_policyLock);
    m_writePolicy = std::move(policy);
}

// Refuses when the policy names no folder, has no admits test, or the test rejects ip; otherwise
// it copies the policy out so that the request works on one consistent snapshot.
bool CTftp::AdmitsWrite(std::uint32_t ip, WritePolicy& policy) const
{
    const std::lock_guard<std::mutex> lock(m_policyLock);
    if (m_writePolicy.folder.empty() || !m_writePolicy.admits || !m_writePolicy.admits(ip))
        return false;
    policy = m_writePolicy;
    return true;
}

// Counts the regular files under the folder without following links. Writes in progress are then
// subtracted, because their temporary files are in the walk and FolderUse adds them back. Entries
// of m_taken whose file is no longer a regular file are dropped, which frees that address's share.
void CTftp::MeasureWrites(const std::string& folder)
{
    namespace fs = std::filesystem;
    ++m_counters.measured;
    // Taken first: a change while the folder is walked is seen at the next
    // look.
    std::error_code none;
    m_measuredChange = fs::last_write_time(folder, none);
    m_measuredAt = Clock::now();
    SUse total;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular) {
            ++total.files;
            const std::uintmax_t size = it->file_size(ignored);
            if (!ignored)
                total.bytes += size;
        }
    }
    // The files of the writes in progress are counted by their slots.
    SUse writing;
    for (const Slot& slot : m_slots)
        if (slot.state == Slot::Writing && !slot.finished) {
            writing.bytes += slot.written;
            ++writing.files;
        }
    // The min keeps the subtraction from going below zero when the walk saw less than the slots
    // report.
    m_folder.bytes = total.bytes - std::min(total.bytes, writing.bytes);
    m_folder.files = total.files - std::min(total.files, writing.files);
    m_measuredFolder = folder;
    std::erase_if(m_taken, [](const STaken& taken) {
        std::error_code ignored;
        return fs::symlink_status(taken.path, ignored).type() != fs::file_type::regular;
    });
}

// The last measurement plus every unfinished write, so a bound check counts data not yet measured.
CTftp::SUse CTftp::FolderUse() const
{
    SUse use = m_folder;
    for (const Slot& slot : m_slots)
        if (slot.state == Slot::Writing && !slot.finished) {
            use.bytes += slot.written;
            ++use.files;
        }
    return use;
}

// Completed files still recorded for ip plus its unfinished writes; peers on different ports of
// one address share these totals.
CTftp::SUse CTftp::AddressUse(std::uint32_t ip) const
{
    SUse use;
    for (const STaken& taken : m_taken)
        if (taken.ip == ip) {
            use.bytes += taken.bytes;
            ++use.files;
        }
    for (const Slot& slot : m_slots)
        if (slot.state == Slot::Writing && !slot.finished && slot.peer.ip == ip) {
            use.bytes += slot.written;
            ++use.files;
        }
    return use;
}

// A new walk is due once a second has passed since the last one, or when the folder's own change
// time differs from the one taken then.
bool CTftp::MayHaveChanged(const std::string& folder) const
{
    std::error_code error;
    return Clock::now() - m_measuredAt >= m_timing.second ||
           std::filesystem::last_write_time(folder, error) != m_measuredChange;
}

// True when any of the four totals has reached its bound. Example: with folderFiles 100 and 100
// files counted, every new write is refused.
bool CTftp::AtWriteBound(std::uint32_t ip, const WritePolicy& policy) const
{
    const SUse folder = FolderUse();
    const SUse address = AddressUse(ip);
    return folder.bytes >= policy.folderBytes || folder.files >= policy.folderFiles ||
           address.bytes >= policy.addressBytes || address.files >= policy.addressFiles;
}

// Prefers the first free slot. Otherwise it picks, among slots that never got an answer and are at
// least transferTimeout seconds old, the one requested earliest; null when there is none, and the
// request is then ignored without a reply.
CTftp::Slot* CTftp::FreeOrStaleSlot()
{
    Slot* stale = nullptr;
    for (Slot& slot : m_slots) {
        if (slot.state == Slot::Free)
            return &slot;
        if (!slot.answered && slot.age >= m_timing.transferTimeout && (!stale || slot.request < stale->request))
            stale = &slot;
    }
    return stale;
}

// Returns -1 when the socket cannot be created, bound or given its buffer, and 1 when broadcast
// cannot be enabled; the socket is closed in both cases. It returns 0 when ready. With port 0 the
// system picks a port, which is read back into m_port.
int CTftp::TftpStartServer(const std::string& rootFolder, std::uint16_t port)
{
    for (Slot& slot : m_slots)
        FreeSlot(slot, false);
    m_active = 0;
    m_stop = false;
    if (!rootFolder.empty())
        m_root = rootFolder;
    m_socket.Close();
    m_socket.ResetStop();
    if (!m_socket.Create(CSocket::Udp) || !m_socket.SetReuseAddress(true) || !m_socket.Bind(SocketAddress(0, port)) ||
        !m_socket.SetReceiveBufferSize(32768)) {
        m_socket.Close();
        return -1;
    }
    if (!m_socket.SetBroadcast(true)) {
        m_socket.Close();
        return 1;
    }
    m_port = m_socket.LocalAddress().port;
    return 0;
}

std::uint16_t CTftp::ServerPort() const
{
    return m_port.load();
}

// The flag and the socket's stop together make a ReceiveFrom that is waiting return, so TftpPoll
// leaves its loop, frees the slots and closes the socket.
void CTftp::TftpStopServer()
{
    m_stop = true;
    m_socket.Stop();
}

void CTftp::TftpPoll()
{
    if (!m_socket.IsOpen())
        return;
    auto tick = Clock::now();
    // One byte larger than the biggest valid packet, so an oversized datagram shows as longer than
    // kPacket instead of fitting exactly.
    std::array<std::uint8_t, kPacket + 1> packet{};
    while (!m_stop) {
        // With no transfer active the wait is unbounded, since no timer needs to run; otherwise
        // the loop wakes often enough to keep the per-slot timers going.
        const auto wait = m_active > 0 ? m_timing.second * m_timing.activeWait : std::chrono::milliseconds(-1);
        SocketAddress from;
        const int n = m_socket.ReceiveFrom(packet.data(), packet.size(), &from, static_cast<int>(wait.count()));
        const auto now = Clock::now();
        // Only whole seconds are handed on, and tick advances by exactly that much: after 2.5 s
        // TimerStep gets 2 and the remaining half second carries into the next round.
        const auto seconds = static_cast<int>((now - tick) / m_timing.second);
        if (seconds > 0) {
            tick += m_timing.second * seconds;
            TimerStep(seconds);
        }
        if (n == CSocket::kStopped || m_stop)
            break;
        if (n < 0)
            continue;
        HandlePacket(packet.data(), static_cast<std::size_t>(n), from);
    }
    for (Slot& slot : m_slots)
        FreeSlot(slot, false);
    m_socket.Close();
}

void CTftp::HandlePacket(const std::uint8_t* packet, std::size_t length, const SocketAddress& from)
{
    if (length > kPacket) {
        ++m_counters.dropped;
        SendError(ErrorKind::IllegalOperation, from);
        return;
    }
    // A packet shorter than two bytes gets opcode 0, which reaches the default branch and an
    // illegal-operation reply.
    const std::uint16_t opcode = length >= 2 ? Word(packet) : 0;
    switch (opcode) {
    case ReadRequest:
    case WriteRequest:
        HandleRequest(packet, length, from, opcode == WriteRequest);
        break;
    case Data:
        HandleData(packet, length, from);
        break;
    case Ack:
        HandleAck(packet, length, from);
        break;
    case Error: {
        // The peer gave its transfer up: it ends here, and a file it was
        // writing is not kept. An error is never answered.
        ++m_counters.peerErrors;
        Slot* slot = FindSlot(from, Slot::Reading);
        if (slot == nullptr)
            slot = FindSlot(from, Slot::Writing);
        if (slot != nullptr)
            FreeSlot(*slot, false);
        break;
    }
    default:
        ++m_counters.dropped;
        SendError(ErrorKind::IllegalOperation, from);
        break;
    }
}

CTftp::Slot* CTftp::FindSlot(const SocketAddress& peer, int state)
{
    // Both the address and the port must match, so each peer port is a separate transfer.
    for (Slot& slot : m_slots)
        if (slot.state == state && slot.peer == peer)
            return &slot;
    return nullptr;
}

void CTftp::SendError(ErrorKind kind, const SocketAddress& to)
{
    const auto packet = ErrorPacket(kind);
    m_socket.SendTo(packet.data(), packet.size(), to, 0);
}

void CTftp::SendSlot(Slot& slot)
{
    m_socket.SendTo(slot.last.data(), slot.last.size(), slot.peer, 0);
}

// With commit, the temporary file is renamed to its final name only if no file of that name
// exists. Otherwise, or when the rename fails, it is unlinked. A write that HandleData has already
// named has an empty tempName, so its file stays. Freeing a free slot does nothing, so double
// frees are harmless.
void CTftp::FreeSlot(Slot& slot, bool commit)
{
    if (slot.state == Slot::Free)
        return;
    if (slot.fd >= 0)
        close(slot.fd);
    if (slot.directory >= 0) {
        bool named = false;
        if (commit && !slot.tempName.empty())
            named = renameat2(slot.directory, slot.tempName.c_str(), slot.directory, slot.finalName.c_str(),
                              RENAME_NOREPLACE) == 0;
        if (!named && !slot.tempName.empty())
            unlinkat(slot.directory, slot.tempName.c_str(), 0);
        close(slot.directory);
    }
    if (commit)
        ++m_counters.served;
    slot = Slot{};
    --m_active;
}

// Opens the root, then each folder on the way down one component at a time with O_NOFOLLOW, so no
// link in the path is followed. On success directory holds the last folder for the caller. For a
// write it stops there and returns -1 with errno 0, and the caller checks directory instead.
int CTftp::OpenBeneath(const std::string& root, const std::vector<std::string>& components, bool forWrite,
                       int& directory) const
{
    directory = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return -1;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const int next = openat(directory, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(directory);
        directory = next;
        if (directory < 0)
            return -1;
    }
    const std::string& name = components.back();
    if (forWrite) {
        errno = 0;
        return -1;  // the caller creates the file under a temporary name
    }
    // Opened non-blocking so that opening a special file cannot stall the loop. It is kept only if
    // fstat shows a regular file, and then blocking mode is restored for ReadBlock.
    const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info
    {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        fcntl(fd, F_SETFL, 0);
        return fd;
    }
    if (fd >= 0)
        close(fd);
    // On a read failure the folder is closed too, so the caller holds nothing open.
    close(directory);
    directory = -1;
    return -1;
}

// The steps run in order: parse, check the mode, check the write policy, end the peer's earlier
// transfers, check the bounds, find a slot, resolve the name, open the file. Each refusal sends an
// error and counts it, except a missing slot, which is dropped silently.
void CTftp::HandleRequest(const std::uint8_t* packet, std::size_t length, const SocketAddress& from, bool write)
{
    std::size_t at = 2;
    std::string name;
    std::string mode;
    if (!TakeText(packet, length, at, name) || !TakeText(packet, length, at, mode) || name.empty()) {
        ++m_counters.dropped;
        SendError(ErrorKind::IllegalOperation, from);
        return;
    }
    // Files travel as they are stored, in either of the modes a client may
    // ask for them in: a netascii client gets them unconverted, as the units'
    // binary transfers do. Any other mode is not served.
    if (!EqualNoCase(mode, "octet") && !EqualNoCase(mode, "netascii")) {
        ++m_counters.refused;
        SendError(ErrorKind::IllegalOperation, from);
        return;
    }
    WritePolicy policy;
    if (write && !AdmitsWrite(from.ip, policy)) {
        ++m_counters.writesRefused;
        SendError(ErrorKind::FileNotFound, from);
        return;
    }
    const std::string& writeFolder = policy.folder;
    // A peer's repeated request ends its transfer before; another peer's,
    // from another port of the same address too, ends nothing.
    for (Slot& old : m_slots)
        if (old.state != Slot::Free && old.peer == from)
            FreeSlot(old, false);
    if (write) {
        // The folder is re-measured when the policy folder has changed since the last walk, or
        // when a bound is reached and the folder may have changed; the bound is then checked again
        // against the fresh figures.
        if (m_measuredFolder != writeFolder || (AtWriteBound(from.ip, policy) && MayHaveChanged(writeFolder)))
            MeasureWrites(writeFolder);
        if (AtWriteBound(from.ip, policy)) {
            ++m_counters.oversize;
            SendError(ErrorKind::DiskFull, from);
            return;
        }
    }
    Slot* slot = FreeOrStaleSlot();
    if (slot == nullptr) {
        ++m_counters.ignored;
        return;
    }
    // Taken only once the request is served: until then what it would take
    // may still be answered.
    const auto take = [this, slot] {
        if (slot->state != Slot::Free) {
            FreeSlot(*slot, false);
            ++m_counters.evicted;
        }
        slot->request = ++m_requests;
    };
    std::vector<std::string> components;
    if (!ResolveName(write ? writeFolder : m_root, name, components)) {
        ++m_counters.refused;
        SendError(ErrorKind::FileNotFound, from);
        return;
    }
    int directory = -1;
    if (!write) {
        const int fd = OpenBeneath(m_root, components, false, directory);
        if (fd < 0) {
            ++m_counters.refused;
            SendError(ErrorKind::FileNotFound, from);
            return;
        }
        take();
        slot->state = Slot::Reading;
        slot->fd = fd;
        slot->directory = directory;
        slot->peer = from;
        slot->block = 0;
        ++m_active;
        // A read starts at once with block 1. The peer's acknowledgement 0 is never needed, but
        // HandleAck would answer it by resending that block.
        SendNextBlock(*slot);
        return;
    }
    OpenBeneath(writeFolder, components, true, directory);
    if (directory < 0) {
        ++m_counters.refused;
        SendError(ErrorKind::FileNotFound, from);
        return;
    }
    const std::string& target = components.back();
    struct stat info
    {};
    // Any existing entry under the target name, a link included, refuses the write, so a received
    // file never replaces one.
    if (fstatat(directory, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        close(directory);
        ++m_counters.refused;
        SendError(ErrorKind::FileExists, from);
        return;
    }
    static std::atomic<unsigned> serial{0};
    // A hidden name carrying the process id and a counter, opened with O_EXCL, so two writes of
    // the same target never share a temporary file.
    const std::string temp = "." + target + ".part" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const int fd = openat(directory, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        close(directory);
        ++m_counters.refused;
        SendError(ErrorKind::FileNotFound, from);
        return;
    }
    take();
    slot->state = Slot::Writing;
    slot->fd = fd;
    slot->directory = directory;
    slot->tempName = temp;
    slot->finalName = target;
    slot->maxBytes = policy.maxBytes;
    slot->folderBytes = policy.folderBytes;
    slot->addressBytes = policy.addressBytes;
    for (const std::string& component : components)
        slot->takenPath += "/" + component;
    // takenPath becomes the write folder followed by "/" and each component, the path
    // MeasureWrites later checks to see whether the file still exists.
    slot->takenPath.insert(0, writeFolder);
    slot->peer = from;
    slot->block = 0;
    // A write is accepted by acknowledging block 0, and that packet is kept for resending until
    // block 1 arrives.
    slot->last = AckPacket(0);
    slot->timeLeft = m_timing.transferTimeout;
    slot->retriesLeft = m_timing.retries;
    ++m_active;
    SendSlot(*slot);
}

// On a read error the peer is saved before the slot is reset, so that the error still reaches it;
// the result is then false. A file whose size is a whole number of blocks ends with an empty
// block, which is also marked finished.
bool CTftp::SendNextBlock(Slot& slot)
{
    std::array<std::uint8_t, kBlock> data{};
    const int n = ReadBlock(slot.fd, data.data());
    if (n < 0) {
        const SocketAddress peer = slot.peer;
        FreeSlot(slot, false);
        SendError(ErrorKind::ReadError, peer);
        return false;
    }
    ++slot.block;
    slot.last = DataPacket(slot.block, data.data(), static_cast<std::size_t>(n));
    SendSlot(slot);
    if (static_cast<std::size_t>(n) < kBlock) {
        // The last block: waited for a while, never resent.
        slot.finished = true;
        slot.timeLeft = m_timing.linger;
        slot.retriesLeft = 1;
    } else {
        slot.timeLeft = m_timing.transferTimeout;
        slot.retriesLeft = m_timing.retries;
    }
    return true;
}

// The next block in order is bounds-checked and written. A repeat of the current block gets the
// last acknowledgement again, and any other number is dropped without a reply. A packet from a
// peer with no write slot is answered with a timed-out error.
void CTftp::HandleData(const std::uint8_t* packet, std::size_t length, const SocketAddress& from)
{
    Slot* slot = FindSlot(from, Slot::Writing);
    if (length < 4 || slot == nullptr) {
        ++m_counters.dropped;
        SendError(length < 4 ? ErrorKind::IllegalOperation : ErrorKind::TimedOut, from);
        return;
    }
    const std::uint16_t block = Word(packet + 2);
    if (block == static_cast<std::uint16_t>(slot->block + 1) && !slot->finished) {
        // Beyond a bound, or where the block number would wrap onto 0, the
        // file is given up: nothing of it stays.
        const std::uint64_t bytes = length - 4;
        const std::uint64_t size = slot->written + bytes;
        if (size > slot->maxBytes || block == 0 || FolderUse().bytes + bytes > slot->folderBytes ||
            AddressUse(from.ip).bytes + bytes > slot->addressBytes) {
            ++m_counters.oversize;
            FreeSlot(*slot, false);
            SendError(ErrorKind::DiskFull, from);
            return;
        }
        if (!WriteAll(slot->fd, packet + 4, length - 4)) {
            // errno still holds WriteAll's failure here, which picks a full-disk or a write error
            // for the reply.
            const bool full = errno == ENOSPC || errno == EDQUOT;
            FreeSlot(*slot, false);
            SendError(full ? ErrorKind::DiskFull : ErrorKind::WriteError, from);
            return;
        }
        slot->block = block;
        slot->written = size;
        slot->answered = true;
        slot->last = AckPacket(block);
        if (length < kPacket) {
            close(slot->fd);
            slot->fd = -1;
            // Complete: named before the last acknowledgement, so that the
            // peer finds the file once told; the slot stays to answer a repeat.
            if (renameat2(slot->directory, slot->tempName.c_str(), slot->directory, slot->finalName.c_str(),
                          RENAME_NOREPLACE) != 0) {
                FreeSlot(*slot, false);
                SendError(ErrorKind::FileExists, from);
                return;
            }
            slot->tempName.clear();
            // The totals are raised at once, so FolderUse and AddressUse count the new file
            // without a fresh walk of the folder.
            m_folder.bytes += slot->written;
            ++m_folder.files;
            m_taken.push_back({from.ip, slot->takenPath, slot->written});
            ++m_counters.served;
            SendSlot(*slot);
            slot->finished = true;
            slot->timeLeft = m_timing.linger;
            slot->retriesLeft = 1;
            return;
        }
    } else if (block != slot->block) {
        ++m_counters.dropped;
        return;
    }
    // Reached for a block just written or for a repeat of the current one. A finished slot keeps
    // its linger timer, so only its remaining time is left to answer repeats.
    SendSlot(*slot);
    if (!slot->finished) {
        slot->timeLeft = m_timing.transferTimeout;
        slot->retriesLeft = m_timing.retries;
    }
}

// An acknowledgement of the current block sends the next one, or commits the transfer when the
// last block was acknowledged. One for the block before resends the current block. Any other
// number ends the transfer without a reply.
void CTftp::HandleAck(const std::uint8_t* packet, std::size_t length, const SocketAddress& from)
{
    Slot* slot = FindSlot(from, Slot::Reading);
    if (length < 4 || slot == nullptr) {
        ++m_counters.dropped;
        SendError(length < 4 ? ErrorKind::IllegalOperation : ErrorKind::TimedOut, from);
        return;
    }
    const std::uint16_t block = Word(packet + 2);
    if (block == slot->block) {
        slot->answered = true;
        if (slot->finished) {
            FreeSlot(*slot, true);
            return;
        }
        SendNextBlock(*slot);
    } else if (block == static_cast<std::uint16_t>(slot->block - 1)) {
        SendSlot(*slot);
    } else {
        FreeSlot(*slot, false);
    }
}

// Example with retries 3: the first expiry resends and leaves 2, the second resends and leaves 1,
// the third frees the slot. A finished slot starts at 1, so it is freed after its linger without
// being resent.
void CTftp::TimerStep(int seconds)
{
    for (Slot& slot : m_slots) {
        if (slot.state == Slot::Free)
            continue;
        slot.age += seconds;
        slot.timeLeft -= seconds;
        if (slot.timeLeft > 0)
            continue;
        if (--slot.retriesLeft <= 0) {
            FreeSlot(slot, false);
            continue;
        }
        SendSlot(slot);
        slot.timeLeft = m_timing.transferTimeout;
    }
}

// The request is the opcode, the bare name, NUL, "octet", NUL. m_last always holds the packet to
// send or resend.
CTftp::ClientTransfer::ClientTransfer(bool send, int fd, const std::string& name, const SocketAddress& server)
    : m_send(send), m_fd(fd), m_peer(server)
{
    PutWord(m_last, send ? WriteRequest : ReadRequest);
    m_last.insert(m_last.end(), name.begin(), name.end());
    m_last.push_back(0);
    for (char c : std::string("octet"))
        m_last.push_back(static_cast<std::uint8_t>(c));
    m_last.push_back(0);
}

CTftp::ClientTransfer::Step CTftp::ClientTransfer::Fail(const std::string& why)
{
    m_why = why;
    return Step::Failed;
}

CTftp::ClientTransfer::Step CTftp::ClientTransfer::Take(const std::uint8_t* packet, std::size_t length,
                                                        const SocketAddress& from)
{
    // Only the unit speaks: its address, and from its first answer on, the
    // port it answered from.
    if (from.ip != m_peer.ip || (m_locked && from.port != m_peer.port))
        return Step::Wait;
    // The length is checked before the port is locked, so a malformed packet cannot claim the
    // transfer's port.
    if (length < 4 || length > kPacket)
        return Step::RefuseSender;
    if (!m_locked) {
        m_peer = from;
        m_locked = true;
    }
    const std::uint16_t opcode = Word(packet);
    const std::uint16_t number = Word(packet + 2);
    // An error packet from the unit ends the transfer, with its message kept for Why.
    if (opcode == Error) {
        // The message up to its terminator, or to the packet's end.
        const auto* text = reinterpret_cast<const char*>(packet + 4);
        const std::size_t size = length - 4;
        const void* end = std::memchr(text, 0, size);
        const std::string message(text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size);
        return Fail("unit refused: " + message);
    }
    if (m_send && opcode == Ack) {
        // Only an acknowledgement numbered m_block moves a send on; after the last block has been
        // acknowledged the transfer is done.
        if (number != m_block)
            return Step::Wait;  // a stale acknowledgement; the timer resends
        if (m_lastBlock)
            return Step::Done;
        std::array<std::uint8_t, kBlock> data{};
        const int got = ReadBlock(m_fd, data.data());
        if (got < 0)
            return Fail("cannot read the file sent");
        ++m_block;
        m_last = DataPacket(m_block, data.data(), static_cast<std::size_t>(got));
        m_lastBlock = static_cast<std::size_t>(got) < kBlock;
        return Step::Send;
    }
    if (!m_send && opcode == Data) {
        if (number == static_cast<std::uint16_t>(m_block + 1)) {
            if (!WriteAll(m_fd, packet + 4, length - 4))
                return Fail("cannot write the file fetched");
            m_block = number;
            m_last = AckPacket(m_block);
            // A data part shorter than a full block is the last one: its acknowledgement is sent
            // and the fetch ends.
            return length < kPacket ? Step::SendAndDone : Step::Send;
        }
        // A repeated block is acknowledged again; any other waits.
        return number == m_block ? Step::Send : Step::Wait;
    }
    // Any other opcode, or a packet meant for the other direction, is answered with an error but
    // does not end the transfer.
    return Step::RefuseSender;
}

// With send non-zero, the file at path is uploaded; otherwise the fetch is written to path, which
// is created or truncated first. Only the base name goes into the request. False means failure,
// with the reason in why when given.
bool CTftp::TftpPutFile(const std::string& path, const std::string& peerIp, int send, std::uint16_t port,
                        std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    std::uint32_t ip = 0;
    if (!SocketAddress::ParseIp(peerIp, ip))
        return fail("bad unit address " + peerIp);
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return fail("no file name in " + path);

    int fd = -1;
    if (send) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "Error file %s NOT found!\n", path.c_str());
            return fail("cannot open " + path);
        }
    } else {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail("cannot create " + path);
    }
    // Closes the file on every return path from here on.
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    CSocket socket;
    // m_clientStop can end a wait from outside, and the loop then fails with "socket failure".
    socket.SetStopEvent(m_clientStop);
    if (!socket.Create(CSocket::Udp) || !socket.SetReuseAddress(true) || !socket.Bind(SocketAddress(0, 0)) ||
        !socket.SetReceiveBufferSize(32768))
        return fail("cannot open a socket");

    ClientTransfer transfer(send != 0, fd, name, SocketAddress(ip, port));
    int timeLeft = m_timing.transferTimeout;
    int retries = m_timing.retries;
    // The request is sent once here. Until the unit first answers, m_last is still the request, so
    // the timer resends it.
    socket.SendTo(transfer.Packet().data(), transfer.Packet().size(), transfer.Peer(), 1000);
    auto tick = Clock::now();
    std::array<std::uint8_t, kPacket + 1> packet{};
    for (;;) {
        SocketAddress from;
        const int n = socket.ReceiveFrom(packet.data(), packet.size(), &from,
                                         static_cast<int>((m_timing.second * m_timing.activeWait).count()));
        // Whole seconds count down timeLeft as in TftpPoll. Each expiry uses a retry, and the
        // transfer fails when the retries run out.
        const auto seconds = static_cast<int>((Clock::now() - tick) / m_timing.second);
        if (seconds > 0) {
            tick += m_timing.second * seconds;
            timeLeft -= seconds;
            if (timeLeft <= 0) {
                if (--retries <= 0)
                    return fail("no answer from " + peerIp);
                socket.SendTo(transfer.Packet().data(), transfer.Packet().size(), transfer.Peer(), 1000);
                timeLeft = m_timing.transferTimeout;
            }
        }
        if (n == CSocket::kError || n == CSocket::kStopped)
            return fail("socket failure");
        if (n < 0)
            continue;
        switch (transfer.Take(packet.data(), static_cast<std::size_t>(n), from)) {
        case ClientTransfer::Step::Wait:
            break;
        // A packet the transfer cannot use is answered with an illegal-operation error, and the
        // transfer keeps waiting.
        case ClientTransfer::Step::RefuseSender: {
            const auto error = ErrorPacket(ErrorKind::IllegalOperation);
            socket.SendTo(error.data(), error.size(), from, 1000);
            break;
        }
        case ClientTransfer::Step::Send:
            socket.SendTo(transfer.Packet().data(), transfer.Packet().size(), transfer.Peer(), 1000);
            // Each step forward gives the full timeout and the full retry count again.
            timeLeft = m_timing.transferTimeout;
            retries = m_timing.retries;
            break;
        case ClientTransfer::Step::SendAndDone:
            socket.SendTo(transfer.Packet().data(), transfer.Packet().size(), transfer.Peer(), 1000);
            return true;
        case ClientTransfer::Step::Done:
            return true;
        case ClientTransfer::Step::Failed:
            return fail(transfer.Why());
        }
    }
}
