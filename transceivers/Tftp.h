// A small TFTP server and client (binary transfers only).
//
// The server lets network units that booted by BOOTP load their boot file
// from one folder of the PC; the client sends a file to a unit or fetches
// one from it (the wide-band unit's filters and firmware). Each object owns
// its socket and its transfer table, so one owner runs one server and tests
// run several side by side.
//
// Packets, all numbers 16-bit network order:
//   read request  00 01 "name" 00 "octet" 00
//   write request 00 02 "name" 00 "octet" 00
//   data          00 03 <block> <0..512 bytes>
//   ack           00 04 <block>
//   error         00 05 <code> "message" 00
//
// Requests in the mode "octet" or "netascii" (in any case) are served, the
// files as they are stored; others are refused.
//
// The server serves the folder it was started on and nothing outside it: a
// name with a "." or ".." component is refused, every component is opened
// beneath the folder without following a link, only regular files are read,
// and a received file is written under a temporary name and given its own
// name only when complete and only when no file of that name exists.
//
// Writes are confined further, since anyone on the network can send one:
// they are taken only from the addresses the write policy admits, land in
// the policy's folder of their own (never the folder served, from which
// units boot and firmware is offered), and end with the disk-full error
// once a file would grow beyond the policy's size bound, which lies below
// the size at which the 16-bit block number would wrap, or the folder
// beyond its bounds of bytes and of files, or the files one address sent
// in this run beyond the address's bounds of bytes and of files. Files are
// bounded as well as bytes, since an empty file costs no byte but a
// directory entry and an inode. What the folder holds is measured once, at
// the first write request, and counted on from there. A request that meets
// a bound has it measured again when the folder changed since (its time of
// change, one look) or a second has passed: files taken away make room
// again, while a peer that keeps asking at a bound never has the folder
// walked at each of its requests.
//
// A peer (address and port) holds one transfer: its new request ends the one
// before; a request of another peer, another port of the same address too,
// ends nothing. With every slot busy, a new request takes the slot of the
// oldest transfer whose peer never answered its first block within the
// first time-out, so that peers that ask and never acknowledge hold the
// table for one time-out at most; a transfer its peer has answered is never
// taken, and with none to take the request gets no answer.
#pragma once

#include "platform/Socket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTftp
{
public:
    static constexpr std::uint16_t kPort = 69;
    static constexpr int kSlots = 8;
    static constexpr std::size_t kBlock = 512;
    static constexpr std::size_t kPacket = kBlock + 4;

    enum Opcode : std::uint16_t { ReadRequest = 1, WriteRequest = 2, Data = 3, Ack = 4, Error = 5 };

    // The server's error kinds; each has its code and message on the wire.
    enum class ErrorKind {
        IllegalOperation,
        FileNotFound,
        DiskFull,
        Network,
        TimedOut,
        ReadError,
        WriteError,
        FileExists,
        Other
    };

    // Times of the protocol in whole "seconds"; tests shorten the second.
    struct Timing
    {
        std::chrono::milliseconds second{1000};
        int transferTimeout = 5;  // seconds before a packet is sent again
        int retries = 5;          // resends before a transfer is given up
        int linger = 10;          // seconds a finished transfer stays to answer repeats
        int activeWait = 3;       // longest wait for a packet while transfers run
    };

    // The most a received file may hold: 16 MiB, below the 65,535 full
    // blocks at which the block number would wrap.
    static constexpr std::uint64_t kMaxWriteBytes = 16u * 1024 * 1024;
    // The most the received files' folder may hold, and the most the files
    // that one address sent in this run may hold there; in bytes and in
    // files.
    static constexpr std::uint64_t kMaxFolderBytes = 64u * 1024 * 1024;
    static constexpr std::uint64_t kMaxAddressBytes = 32u * 1024 * 1024;
    static constexpr std::uint64_t kMaxFolderFiles = 512;
    static constexpr std::uint64_t kMaxAddressFiles = 128;
    static constexpr std::uint64_t kWrapBytes = 65535u * kBlock;

    // Whose files the server takes, where and how large. Without a folder or
    // an admitting test every write request is refused.
    struct WritePolicy
    {
        std::string folder;
        // Called on the server's thread with the sender's address (host
        // order).
        std::function<bool(std::uint32_t ip)> admits;
        std::uint64_t maxBytes = kMaxWriteBytes;  // taken at most up to kWrapBytes
        std::uint64_t folderBytes = kMaxFolderBytes;
        std::uint64_t addressBytes = kMaxAddressBytes;
        std::uint64_t folderFiles = kMaxFolderFiles;
        std::uint64_t addressFiles = kMaxAddressFiles;
    };

    struct Counters
    {
        std::atomic<int> served{0};         // transfers completed
        std::atomic<int> refused{0};        // requests answered with an error
        std::atomic<int> dropped{0};        // malformed or unexpected packets
        std::atomic<int> ignored{0};        // requests with no free slot
        std::atomic<int> peerErrors{0};     // error packets of peers, each ending its transfer
        std::atomic<int> writesRefused{0};  // write requests of addresses not admitted
        std::atomic<int> oversize{0};       // writes refused or ended at a bound
        std::atomic<int> evicted{0};        // transfers never answered whose slot a request took
        std::atomic<int> measured{0};       // walks of the write folder
    };

    CTftp();
    explicit CTftp(const Timing& timing);
    ~CTftp();
    CTftp(const CTftp&) = delete;
    CTftp& operator=(const CTftp&) = delete;

    // Server. Opens the socket on any address at port (69 unless given),
    // serving rootFolder. 0 on success; -1 when the socket cannot be made,
    // bound or sized; 1 when broadcast cannot be enabled (not running then).
    int TftpStartServer(const std::string& rootFolder, std::uint16_t port = kPort);
    // The server loop; returns once TftpStopServer was called (from any
    // thread) or the server was never started.
    void TftpPoll();
    void TftpStopServer();
    // The port the server is bound to (for a server started on port 0).
    std::uint16_t ServerPort() const;
    const Counters& GetCounters() const { return m_counters; }
    // The folder served (TftpStartServer sets it too).
    void SetRoot(const std::string& rootFolder);
    // Whose writes are taken, where and how large (from any thread).
    void SetWritePolicy(WritePolicy policy);
    // One packet as the poll hands it over: dispatched by its opcode.
    void HandlePacket(const std::uint8_t* packet, std::size_t length, const SocketAddress& from);
    // The timer of the transfers, as the poll runs it when seconds passed.
    void TimerStep(int seconds);
    int ActiveTransfers() const { return m_active.load(); }

    // Client: one transfer with the unit at peerIp (dotted text). send
    // non-zero writes the file at path to the unit under its own name (the
    // part after the last '/' or '\'); zero fetches that name from the unit
    // into path. True only when the last block was acknowledged (sending)
    // or written (fetching); an error packet, a time-out or a local failure
    // give false with the reason in *why.
    bool TftpPutFile(const std::string& path, const std::string& peerIp, int send, std::uint16_t port = kPort,
                     std::string* why = nullptr);

    // Ends a client transfer in progress and every later one (from any
    // thread): they fail at once.
    void CancelTransfers() { m_clientStop->Set(); }

    // What the client makes of each reply of one transfer, between its
    // request and its end; TftpPutFile runs it over its socket.
    class ClientTransfer
    {
    public:
        enum class Step {
            Wait,          // nothing to send: not the unit's, stale or a repeat
            Send,          // Packet() goes to Peer(), the timer starts again
            RefuseSender,  // the sender is told of an illegal operation
            SendAndDone,   // Packet() goes to Peer(), and the transfer succeeded
            Done,          // the transfer succeeded
            Failed         // the transfer failed, Why() tells why
        };
        // send: the file open at fd goes to the unit as name, else what the
        // unit sends of name is written to fd (neither owned). server: the
        // unit's TFTP port, where the request goes.
        ClientTransfer(bool send, int fd, const std::string& name, const SocketAddress& server);
        // The request first, then the last block or acknowledgement, which
        // the timer sends again.
        const std::vector<std::uint8_t>& Packet() const { return m_last; }
        // The unit's own port once it answered.
        const SocketAddress& Peer() const { return m_peer; }
        Step Take(const std::uint8_t* packet, std::size_t length, const SocketAddress& from);
        const std::string& Why() const { return m_why; }

    private:
        Step Fail(const std::string& why);

        bool m_send;
        int m_fd;
        SocketAddress m_peer;
        bool m_locked = false;
        std::uint16_t m_block = 0;
        bool m_lastBlock = false;
        std::vector<std::uint8_t> m_last;
        std::string m_why;
    };

    // The wire form of one error packet (code, message, zero padding).
    static std::vector<std::uint8_t> ErrorPacket(ErrorKind kind);
    // The file a request names, as components beneath the served folder,
    // or false when it names none there.
    static bool ResolveName(const std::string& root, const std::string& request, std::vector<std::string>& components);

private:
    struct Slot;
    using Clock = std::chrono::steady_clock;

    void HandleRequest(const std::uint8_t* packet, std::size_t length, const SocketAddress& from, bool write);
    void HandleData(const std::uint8_t* packet, std::size_t length, const SocketAddress& from);
    void HandleAck(const std::uint8_t* packet, std::size_t length, const SocketAddress& from);
    void SendError(ErrorKind kind, const SocketAddress& to);
    void SendSlot(Slot& slot);
    bool SendNextBlock(Slot& slot);
    void FreeSlot(Slot& slot, bool commit);
    Slot* FindSlot(const SocketAddress& peer, int state);
    // A free slot, else the oldest one whose peer never answered within the
    // first time-out; null when there is neither.
    Slot* FreeOrStaleSlot();
    bool AdmitsWrite(std::uint32_t ip, WritePolicy& policy) const;
    // Walks the write folder: what it holds apart from the writes in
    // progress, and which of the files taken in this run are still there.
    void MeasureWrites(const std::string& folder);
    // What the write folder holds, and what one address's files taken in
    // this run hold, the writes in progress included.
    struct SUse
    {
        std::uint64_t bytes = 0;
        std::uint64_t files = 0;
    };
    SUse FolderUse() const;
    SUse AddressUse(std::uint32_t ip) const;
    // A write request of the address meets a bound of the policy.
    bool AtWriteBound(std::uint32_t ip, const WritePolicy& policy) const;
    // A walk of the folder may find what the counts miss: it changed since
    // it was walked, or a second has passed.
    bool MayHaveChanged(const std::string& folder) const;
    int OpenBeneath(const std::string& root, const std::vector<std::string>& components, bool forWrite,
                    int& directory) const;

    Timing m_timing;
    CSocket m_socket;
    std::string m_root;
    mutable std::mutex m_policyLock;
    WritePolicy m_writePolicy;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_active{0};
    // Kept when bound: the poll closes its socket when it ends.
    std::atomic<std::uint16_t> m_port{0};
    Counters m_counters;
    std::vector<Slot> m_slots;
    std::uint64_t m_requests = 0;  // numbers the transfers in the order asked
    // A file taken in this run, while it is there.
    struct STaken
    {
        std::uint32_t ip;
        std::string path;
        std::uint64_t bytes;
    };
    std::vector<STaken> m_taken;
    SUse m_folder;                                     // the write folder, less the writes in progress
    std::string m_measuredFolder;                      // the folder m_folder counts, once it was walked
    Clock::time_point m_measuredAt;                    // when it was walked last
    std::filesystem::file_time_type m_measuredChange;  // the folder's time of change then
    std::shared_ptr<CStopEvent> m_clientStop = std::make_shared<CStopEvent>();
};
