// The TFTP object: our server and client against each other on loopback, the
// server's refusals of names and packets outside what it serves, our server
// against Debian's TFTP clients in a network namespace of the test's own
// (port 69 is privileged), and our client against Debian's TFTP server in
// one as well.
#include "transceivers/Tftp.h"

#include "platform/ChildProcess.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"
#include "transceivers/Bootp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TempFolder
{
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zvtftpXXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

std::string Bytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A server polling on a thread of its own for the life of the object.
struct RunningServer
{
    CTftp tftp;
    std::thread thread;
    RunningServer(const fs::path& root, std::uint16_t port, const CTftp::Timing& timing = {},
                  std::uint64_t maxBytes = CTftp::kMaxWriteBytes)
        : tftp(timing)
    {
        // The object's own tests take files from anyone, beside those served.
        tftp.SetWritePolicy({root.string(), [](std::uint32_t) { return true; }, maxBytes});
        started = tftp.TftpStartServer(root.string(), port);
        if (started == 0)
            thread = std::thread([this] {
                tftp.TftpPoll();
                polled = true;
            });
    }
    ~RunningServer()
    {
        tftp.TftpStopServer();
        if (thread.joinable())
            thread.join();
    }
    int started = -1;
    std::atomic<bool> polled{false};
};

// Packets sent by hand, and the server's answer to them.
struct RawPeer
{
    CSocket socket;
    SocketAddress server;
    // Sent from ip, any of 127.0.0.0/8 (each is the loopback's own).
    explicit RawPeer(std::uint16_t port, std::uint32_t ip = SocketAddress::kLoopback)
        : server(SocketAddress::kLoopback, port)
    {
        socket.Create(CSocket::Udp);
        socket.Bind(SocketAddress(ip, 0));
    }
    void Send(const std::string& bytes) { socket.SendTo(bytes.data(), bytes.size(), server); }
    std::string Answer(int timeoutMs = 20000)
    {
        char buffer[600];
        const int n = socket.ReceiveFrom(buffer, sizeof buffer, nullptr, timeoutMs);
        return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
    }
};

std::string Request(int opcode, const std::string& name, const std::string& mode = "octet")
{
    return std::string{'\0', static_cast<char>(opcode)} + name + std::string(1, '\0') + mode + std::string(1, '\0');
}

std::vector<std::uint8_t> Packet(const std::string& bytes)
{
    return {bytes.begin(), bytes.end()};
}

int ErrorCode(const std::string& packet)
{
    if (packet.size() < 4 || packet[1] != CTftp::Error)
        return -1;
    return (static_cast<unsigned char>(packet[2]) << 8) | static_cast<unsigned char>(packet[3]);
}

const std::vector<std::size_t> kSizes{0, 511, 512, 513, 3 * 1024 * 1024};

TEST(Tftp, OurClientPutsAndFetchesWholeFilesOfEveryEdgeSize)
{
    TempFolder served;
    TempFolder local;
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);
    CTftp client;
    for (std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::string bytes = Bytes(size, static_cast<unsigned>(size));
        const fs::path out = local.path / ("put" + std::to_string(size) + ".bin");
        WriteFile(out, bytes);
        std::string why;
        ASSERT_TRUE(client.TftpPutFile(out.string(), "127.0.0.1", 1, server.tftp.ServerPort(), &why)) << why;
        EXPECT_TRUE(ReadFile(served.path / out.filename()) == bytes);

        const fs::path back = local.path / out.filename();
        fs::remove(back);
        ASSERT_TRUE(client.TftpPutFile(back.string(), "127.0.0.1", 0, server.tftp.ServerPort(), &why)) << why;
        EXPECT_TRUE(ReadFile(back) == bytes);
    }
    // No temporary file is left beside the ones received.
    EXPECT_EQ(std::distance(fs::directory_iterator(served.path), fs::directory_iterator()),
              static_cast<long>(kSizes.size()));
}

TEST(Tftp, ClientFailsOnAnErrorAndOnASilentPeer)
{
    TempFolder served;
    TempFolder local;
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);
    CTftp client;
    std::string why;
    EXPECT_FALSE(
        client.TftpPutFile((local.path / "absent.bin").string(), "127.0.0.1", 0, server.tftp.ServerPort(), &why));
    EXPECT_NE(why.find("<file not found>"), std::string::npos) << why;

    // A file of that name exists already: the server refuses to replace it.
    WriteFile(served.path / "kept.bin", "old");
    WriteFile(local.path / "kept.bin", "new");
    EXPECT_FALSE(client.TftpPutFile((local.path / "kept.bin").string(), "127.0.0.1", 1, server.tftp.ServerPort()));
    EXPECT_EQ(ReadFile(served.path / "kept.bin"), "old");

    // Nobody listens: the retries run out.
    CSocket closed;
    closed.Create(CSocket::Udp);
    closed.Bind(SocketAddress(SocketAddress::kLoopback, 0));
    const std::uint16_t silentPort = closed.LocalAddress().port;
    CTftp::Timing quick;
    quick.second = std::chrono::milliseconds(20);
    CTftp impatient(quick);
    EXPECT_FALSE(impatient.TftpPutFile((local.path / "kept.bin").string(), "127.0.0.1", 1, silentPort, &why));
    EXPECT_NE(why.find("no answer"), std::string::npos) << why;
}

TEST(Tftp, ClientTakesRepliesOnlyFromTheUnitsFirstPort)
{
    TempFolder local;
    const fs::path path = local.path / "fetched.bin";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    using Step = CTftp::ClientTransfer::Step;
    CTftp::ClientTransfer transfer(false, fd, "dir\\file.bin", SocketAddress(SocketAddress::kLoopback, 69));
    EXPECT_EQ(transfer.Packet(), Packet(Request(1, "dir\\file.bin")));
    const auto take = [&](const std::string& packet, std::uint32_t ip, std::uint16_t port) {
        return transfer.Take(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size(),
                             SocketAddress(ip, port));
    };
    const auto data = [](int block, const std::string& bytes) {
        return std::string{'\0', '\3', '\0', static_cast<char>(block)} + bytes;
    };
    const std::string full(512, 'a');
    EXPECT_EQ(take(data(1, full), 0x7F000009, 40000), Step::Wait) << "another address";
    EXPECT_EQ(take(std::string(1, '\3'), SocketAddress::kLoopback, 40000), Step::RefuseSender);
    EXPECT_EQ(take(data(1, full), SocketAddress::kLoopback, 40000), Step::Send);
    EXPECT_EQ(transfer.Peer().port, 40000);
    EXPECT_EQ(transfer.Packet(), Packet(std::string("\0\4\0\1", 4)));
    EXPECT_EQ(take(data(2, "late"), SocketAddress::kLoopback, 40001), Step::Wait) << "another port";
    EXPECT_EQ(take(data(1, full), SocketAddress::kLoopback, 40000), Step::Send) << "a repeat acknowledged again";
    EXPECT_EQ(take(data(3, "ahead"), SocketAddress::kLoopback, 40000), Step::Wait);
    EXPECT_EQ(take(std::string{'\0', '\6', '\0', '\0'}, SocketAddress::kLoopback, 40000), Step::RefuseSender);
    EXPECT_EQ(take(data(2, "end"), SocketAddress::kLoopback, 40000), Step::SendAndDone);
    close(fd);
    EXPECT_EQ(ReadFile(path), full + "end");

    // An error ends the transfer with the unit's text, terminated or not.
    CTftp::ClientTransfer refused(true, -1, "x", SocketAddress(SocketAddress::kLoopback, 69));
    const std::string error = std::string{'\0', '\5', '\0', '\2'} + "Access violation";
    EXPECT_EQ(refused.Take(reinterpret_cast<const std::uint8_t*>(error.data()), error.size(),
                           SocketAddress(SocketAddress::kLoopback, 40002)),
              Step::Failed);
    EXPECT_EQ(refused.Why(), "unit refused: Access violation");
}

TEST(Tftp, ServerRefusesNamesOutsideItsFolderAndMalformedPackets)
{
    TempFolder outside;
    WriteFile(outside.path / "secret.txt", "secret");
    TempFolder served;
    fs::create_directory(served.path / "sub");
    WriteFile(served.path / "sub" / "file.bin", "inside");
    fs::create_symlink(outside.path / "secret.txt", served.path / "link.txt");
    fs::create_directory_symlink(outside.path, served.path / "away");
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);

    struct Row
    {
        const char* legend;
        std::string packet;
        int code;
    };
    const std::string secret = (outside.path / "secret.txt").string();
    const std::vector<Row> rows{
        {"parent folder", Request(1, "../" + outside.path.filename().string() + "/secret.txt"), 2},
        {"parent folder, backslashes", Request(1, "sub\\..\\..\\secret.txt"), 2},
        {"link to a file outside", Request(1, "link.txt"), 2},
        {"through a linked folder", Request(1, "away/secret.txt"), 2},
        {"a folder", Request(1, "sub"), 2},
        {"write through a linked folder", Request(2, "away/new.txt"), 2},
        {"write over a link", Request(2, "link.txt"), 6},
        {"unknown opcode 6", std::string{'\0', '\6', '\0', '\1'}, 4},
        {"one byte", std::string(1, '\1'), 4},
        {"name without terminator", std::string{'\0', '\1', 'a', 'b'}, 4},
        {"mode without terminator", std::string{'\0', '\1', 'a', '\0', 'o'}, 4},
        {"mode mail", Request(2, "new.txt", "mail"), 4},
        {"a mode of no transfer", Request(1, "sub/file.bin", "binary"), 4},
        {"data for no transfer", std::string{'\0', '\3', '\0', '\1', 'x'}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RawPeer peer(server.tftp.ServerPort());
        peer.Send(row.packet);
        const std::string answer = peer.Answer();
        EXPECT_EQ(ErrorCode(answer), row.code);
    }
    RawPeer illegal(server.tftp.ServerPort());
    illegal.Send(std::string{'\0', '\6'});
    const std::string answer = illegal.Answer();
    EXPECT_EQ(answer, std::string("\0\5\0\4<illegal TFTP operation>\0\0\0", 32));
    EXPECT_EQ(ReadFile(outside.path / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside.path / "new.txt"));

    EXPECT_FALSE(fs::exists(served.path / "new.txt"));
    // Either transfer mode of a client, in any case, gets the file as stored.
    for (const char* mode : {"OCTET", "NetAscii"}) {
        RawPeer peer(server.tftp.ServerPort());
        peer.Send(Request(1, "sub/file.bin", mode));
        EXPECT_EQ(peer.Answer(), std::string("\0\3\0\1inside", 10)) << mode;
    }

    // A full path of the served folder itself, as a boot reply names it.
    RawPeer full(server.tftp.ServerPort());
    full.Send(Request(1, "C:\\" + served.path.filename().string() + "\\sub\\file.bin"));
    EXPECT_EQ(full.Answer(), std::string("\0\3\0\1inside", 10));
}

TEST(Tftp, NinthSimultaneousRequestGetsNoAnswer)
{
    TempFolder served;
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Eight addresses: an address holds one transfer.
    for (int i = 0; i < CTftp::kSlots; ++i) {
        peers.push_back(std::make_unique<RawPeer>(server.tftp.ServerPort(), SocketAddress::kLoopback + 1 + i));
        peers.back()->Send(Request(2, "upload" + std::to_string(i)));
        EXPECT_EQ(peers.back()->Answer(), std::string("\0\4\0\0", 4));
    }
    RawPeer ninth(server.tftp.ServerPort());
    ninth.Send(Request(2, "upload8"));
    // An illegal packet after it: its answer comes only once the server has
    // handled the request before it, so what arrives first tells.
    ninth.Send(std::string{'\0', '\6'});
    EXPECT_EQ(ErrorCode(ninth.Answer()), 4);
    EXPECT_EQ(server.tftp.GetCounters().ignored.load(), 1);

    // A repeated data block is acknowledged again and written once.
    RawPeer& first = *peers.front();
    const std::string block = std::string{'\0', '\3', '\0', '\1'} + "abc";
    first.Send(block);
    EXPECT_EQ(first.Answer(), std::string("\0\4\0\1", 4));
    first.Send(block);
    EXPECT_EQ(first.Answer(), std::string("\0\4\0\1", 4));
    EXPECT_TRUE(zv::test::WaitUntil([&] { return ReadFile(served.path / "upload0") == "abc"; }));
}

std::string DataBlock(std::uint16_t block, const std::string& bytes)
{
    return std::string{'\0', '\3', static_cast<char>(block >> 8), static_cast<char>(block & 0xFF)} + bytes;
}

std::string AckOf(std::uint16_t block)
{
    return std::string{'\0', '\4', static_cast<char>(block >> 8), static_cast<char>(block & 0xFF)};
}

// Sends bytes in blocks after the write request's acknowledgement; the
// first answer that is not the acknowledgement of its block, or "" when all
// were acknowledged.
std::string SendBlocks(RawPeer& peer, const std::string& bytes)
{
    std::uint16_t block = 0;
    std::size_t at = 0;
    for (;;) {
        const std::string part = bytes.substr(at, CTftp::kBlock);
        peer.Send(DataBlock(++block, part));
        const std::string answer = peer.Answer();
        if (answer != AckOf(block))
            return answer;
        at += part.size();
        if (part.size() < CTftp::kBlock)
            return {};
    }
}

long Entries(const fs::path& folder)
{
    std::error_code error;
    return std::distance(fs::directory_iterator(folder, error), fs::directory_iterator());
}

TEST(Tftp, TftpWriteEndsAtTheSizeBoundWithNothingKept)
{
    TempFolder served;
    RunningServer server(served.path, 0, {}, 2 * CTftp::kBlock);
    ASSERT_EQ(server.started, 0);
    struct Row
    {
        std::size_t size;
        bool taken;
    };
    for (const Row row : {Row{2 * CTftp::kBlock, true}, Row{2 * CTftp::kBlock + 1, false}}) {
        SCOPED_TRACE(row.size);
        const std::string name = "f" + std::to_string(row.size);
        const std::string bytes = Bytes(row.size, 5);
        RawPeer peer(server.tftp.ServerPort());
        peer.Send(Request(2, name));
        ASSERT_EQ(peer.Answer(), AckOf(0));
        const std::string answer = SendBlocks(peer, bytes);
        if (row.taken) {
            EXPECT_EQ(answer, "");
            EXPECT_TRUE(zv::test::WaitUntil([&] { return ReadFile(served.path / name) == bytes; }));
        } else {
            EXPECT_EQ(ErrorCode(answer), 3);
            EXPECT_FALSE(fs::exists(served.path / name));
        }
    }
    EXPECT_EQ(Entries(served.path), 1) << "no temporary file is left";
    EXPECT_EQ(server.tftp.GetCounters().oversize.load(), 1);
}

// The BOOTP server's TFTP server on its real port, as a unit and a stranger
// on the network reach it.
CBootp::Settings WriteSettings(const fs::path& table, const fs::path& boot, const fs::path& received)
{
    CBootp::Settings settings;
    settings.tableFolder = table.string();
    settings.bootFolder = boot.string();
    settings.receiveFolder = received.string();
    settings.network.serverPort = 0;
    settings.network.tftpPort = CTftp::kPort;
    return settings;
}

constexpr std::uint32_t kStranger = SocketAddress::kLoopback;
constexpr std::uint32_t kTableUnit = SocketAddress::kLoopback + 1;
constexpr std::uint32_t kInstalledUnit = SocketAddress::kLoopback + 2;

// A test body against a BOOTP server: the server, the test's checks, the
// folder of the files it receives and its boot folder.
using BootServerBody = std::function<void(CBootp&, nettest::Checks&, const fs::path& received, const fs::path& boot)>;

// Runs body against the BOOTP server's TFTP server on port 69, in a network
// namespace of the test's own, with folders of the test's own.
void RunAgainstBootServer(const BootServerBody& body)
{
    TempFolder table;
    TempFolder boot;
    TempFolder data;
    const fs::path received = data.path / "received";
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        CBootp server(WriteSettings(table.path, boot.path, received));
        if (check(server.IsTftpThreadRunning(), "TFTP server on port 69"))
            body(server, check, received, boot.path);
        return check.failures;
    });
}

TEST(Tftp, TftpWriteTakenOnlyFromKnownUnitsIntoAFolderOfTheirOwn)
{
    RunAgainstBootServer([](CBootp& server, nettest::Checks& check, const fs::path& received, const fs::path& boot) {
        const std::string firmware = "nvu4_99991231.xsvf";
        const std::string bytes = Bytes(700, 3);

        // A stranger, and a unit of the BOOTP table that is not installed:
        // anyone who asked for an address and answered from it has one.
        check(server.SetAddress("02:00:00:00:1a:2b", SocketAddress::IpText(kTableUnit)), "unit in the table");
        server.SetInstalledUnits({kInstalledUnit});
        for (const std::uint32_t ip : {kStranger, kTableUnit}) {
            RawPeer stranger(CTftp::kPort, ip);
            stranger.Send(Request(2, firmware));
            check.Equal(ErrorCode(stranger.Answer()), 2, SocketAddress::IpText(ip) + ": its write is refused");
            check.Equal(Entries(boot), 0, "and leaves no file");
            check.Equal(Entries(received), 0, "and leaves no file");
        }

        const std::string name = SocketAddress::IpText(kInstalledUnit) + "-" + firmware;
        RawPeer unit(CTftp::kPort, kInstalledUnit);
        unit.Send(Request(2, name));
        check.Equal(unit.Answer(), AckOf(0), name + ": request acknowledged");
        check(SendBlocks(unit, bytes).empty(), name + ": every block acknowledged");
        check(zv::test::WaitUntil([&] { return ReadFile(received / name) == bytes; }), name + " received whole");
        check.Equal(Entries(boot), 0, "nothing written into the boot folder");

        // Nothing is replaced.
        RawPeer again(CTftp::kPort, kInstalledUnit);
        const std::string kept = SocketAddress::IpText(kInstalledUnit) + "-" + firmware;
        again.Send(Request(2, kept));
        check.Equal(ErrorCode(again.Answer()), 6, "an existing file is not written over");
        check.Equal(ReadFile(received / kept), bytes, "and keeps its content");

        // One peer, one transfer: its second request ends its first; a request
        // of another port of the address ends nothing.
        RawPeer first(CTftp::kPort, kInstalledUnit);
        first.Send(Request(2, "part0"));
        check.Equal(first.Answer(), AckOf(0), "the first request acknowledged");
        first.Send(Request(2, "part1"));
        check.Equal(first.Answer(), AckOf(0), "its second request acknowledged");
        RawPeer second(CTftp::kPort, kInstalledUnit);
        second.Send(Request(2, "part2"));
        check.Equal(second.Answer(), AckOf(0), "another port's request acknowledged");
        first.Send(DataBlock(1, "x"));
        check.Equal(first.Answer(), AckOf(1), "the first port's transfer goes on");
        check(zv::test::WaitUntil([&] { return ReadFile(received / "part1") == "x"; }), "as its second request");
        check(!fs::exists(received / "part0"), "its first transfer was ended");
    });
}

TEST(Tftp, TftpWriteEndsWithDiskFullBeforeTheBlockNumberWraps)
{
    RunAgainstBootServer([](CBootp& server, nettest::Checks& check, const fs::path& received, const fs::path&) {
        server.SetInstalledUnits({kInstalledUnit});
        RawPeer unit(CTftp::kPort, kInstalledUnit);
        unit.Send(Request(2, "huge.bin"));
        check.Equal(unit.Answer(), AckOf(0), "request acknowledged");
        // Full blocks, past where the block number would wrap unless
        // stopped: 65,536 blocks and one more.
        const std::string full(CTftp::kBlock, 'w');
        int block = 1;
        std::string answer;
        for (; block <= 65537; ++block) {
            unit.Send(DataBlock(static_cast<std::uint16_t>(block), full));
            answer = unit.Answer();
            if (answer != AckOf(static_cast<std::uint16_t>(block)))
                break;
        }
        const int bound = static_cast<int>(CTftp::kMaxWriteBytes / CTftp::kBlock) + 1;
        check.Equal(ErrorCode(answer), 3, "ended with the disk-full error");
        check.Equal(block, bound, "at block " + std::to_string(block) + ", the bound's " + std::to_string(bound));
        check.Equal(Entries(received), 0, "nothing of it kept");
    });
}

TEST(Tftp, PeersErrorEndsItsTransferAndFreesTheSlot)
{
    TempFolder served;
    WriteFile(served.path / "three.bin", Bytes(3 * 512, 7));
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);
    const std::string error = std::string{'\0', '\5', '\0', '\0'} + "gave up" + std::string(1, '\0');
    // An illegal packet after the error: its answer is the first to come, so
    // the error was not answered.
    const std::string illegal{'\0', '\6'};

    RawPeer reader(server.tftp.ServerPort());
    reader.Send(Request(1, "three.bin"));
    ASSERT_EQ(reader.Answer().substr(0, 4), std::string("\0\3\0\1", 4));
    EXPECT_EQ(server.tftp.ActiveTransfers(), 1);
    reader.Send(error);
    reader.Send(illegal);
    EXPECT_EQ(ErrorCode(reader.Answer()), 4);
    EXPECT_EQ(server.tftp.ActiveTransfers(), 0);
    // What comes for the ended transfer belongs to none.
    reader.Send(std::string{'\0', '\4', '\0', '\1'});
    EXPECT_EQ(ErrorCode(reader.Answer()), 0);

    RawPeer writer(server.tftp.ServerPort());
    writer.Send(Request(2, "half.bin"));
    ASSERT_EQ(writer.Answer(), std::string("\0\4\0\0", 4));
    writer.Send(std::string{'\0', '\3', '\0', '\1'} + std::string(512, 'h'));
    ASSERT_EQ(writer.Answer(), std::string("\0\4\0\1", 4));
    writer.Send(error);
    writer.Send(illegal);
    EXPECT_EQ(ErrorCode(writer.Answer()), 4);
    EXPECT_EQ(server.tftp.ActiveTransfers(), 0);
    EXPECT_FALSE(fs::exists(served.path / "half.bin")) << "a broken write leaves no file";
    EXPECT_EQ(std::distance(fs::directory_iterator(served.path), fs::directory_iterator()), 1)
        << "nor its temporary one";

    // An error of a peer with no transfer is counted too and changes nothing.
    RawPeer stranger(server.tftp.ServerPort());
    stranger.Send(error);
    stranger.Send(illegal);
    EXPECT_EQ(ErrorCode(stranger.Answer()), 4);
    EXPECT_EQ(server.tftp.GetCounters().peerErrors.load(), 3);
    EXPECT_EQ(server.tftp.GetCounters().served.load(), 0);
}

TEST(Tftp, StopWakesAPollWithNoTransfer)
{
    TempFolder served;
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);
    server.tftp.TftpStopServer();
    EXPECT_TRUE(zv::test::WaitUntil([&] { return server.polled.load(); }));
}

// Runs a program, its output discarded; its exit code.
int RunQuiet(const std::vector<std::string>& argv)
{
    return CChildProcess::Run(argv, true);
}

bool Installed(const char* program)
{
    return RunQuiet({"sh", "-c", std::string("command -v ") + program}) == 0;
}

TEST(Tftp, OurServerServesDebiansClients)
{
    for (const char* program : {"tftp", "atftp", "curl"})
        if (!Installed(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup-debian.sh)";
    TempFolder served;
    TempFolder local;
    for (std::size_t size : kSizes)
        WriteFile(served.path / ("f" + std::to_string(size)), Bytes(size, static_cast<unsigned>(size) + 7));
    for (std::size_t size : kSizes)
        WriteFile(local.path / ("up" + std::to_string(size)), Bytes(size, static_cast<unsigned>(size) + 3));
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        RunningServer server(served.path, CTftp::kPort);
        if (!check.Equal(server.started, 0, "server started on port 69"))
            return 1;
        for (std::size_t size : kSizes) {
            const std::string name = "f" + std::to_string(size);
            const std::string expected = ReadFile(served.path / name);
            const std::string out = (local.path / name).string();
            const std::vector<std::vector<std::string>> clients{
                {"tftp", "127.0.0.1", "-m", "binary", "-c", "get", name, out},
                {"atftp", "--get", "-r", name, "-l", out, "127.0.0.1"},
                {"curl", "-s", "-o", out, "tftp://127.0.0.1/" + name},
            };
            for (const auto& argv : clients) {
                fs::remove(out);
                check.Equal(RunQuiet(argv), 0, argv[0] + " get " + name + " succeeds");
                check.Equal(ReadFile(out), expected, argv[0] + " received " + name + " whole");
            }
        }
        // Puts of the same sizes: each client names of its own, since
        // nothing is replaced.
        for (std::size_t size : kSizes) {
            const std::string upload = (local.path / ("up" + std::to_string(size))).string();
            const std::string expected = ReadFile(upload);
            const std::string tail = "-" + std::to_string(size);
            const std::vector<std::pair<std::string, std::vector<std::string>>> clients{
                {"by-tftp" + tail, {"tftp", "127.0.0.1", "-m", "binary", "-c", "put", upload, "by-tftp" + tail}},
                {"by-atftp" + tail, {"atftp", "--put", "-l", upload, "-r", "by-atftp" + tail, "127.0.0.1"}},
                {"by-curl" + tail, {"curl", "-s", "-T", upload, "tftp://127.0.0.1/by-curl" + tail}},
            };
            for (const auto& [name, argv] : clients) {
                check.Equal(RunQuiet(argv), 0, argv[0] + " put " + name + " succeeds");
                // The file is named as the last block comes, before or after
                // its acknowledgement reaches the client.
                check(zv::test::WaitUntil([&] { return ReadFile(served.path / name) == expected; }),
                      name + " arrived whole");
            }
        }
        // The refusals a real client reports as failures.
        fs::remove(local.path / "x");
        check(RunQuiet({"curl", "-s", "-o", (local.path / "x").string(), "tftp://127.0.0.1/../etc/passwd"}) != 0,
              "curl refused a parent folder");
        return check.failures;
    });
}

// Debian's TFTP server beside the test, serving root on a free port of
// 127.0.0.1 as the user running it (in a namespace, its root), until the
// object goes.
class CAtftpd
{
public:
    static std::string Program()
    {
        for (const char* path : {"/usr/sbin/atftpd", "/usr/bin/atftpd"})
            if (access(path, X_OK) == 0)
                return path;
        return {};
    }

    explicit CAtftpd(const fs::path& root)
    {
        const passwd* user = getpwuid(getuid());
        const group* grp = getgrgid(getgid());
        if (Program().empty() || user == nullptr || grp == nullptr)
            return;
        const std::string as = std::string(user->pw_name) + "." + grp->gr_name;
        // A port that was free a moment ago; taken meanwhile, the server
        // ends at once and the next one is tried.
        for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
            CSocket probe;
            probe.Create(CSocket::Udp);
            probe.Bind(SocketAddress(SocketAddress::kLoopback, 0));
            m_port = probe.LocalAddress().port;
            probe.Close();
            std::vector<std::string> words{
                Program(),        "--daemon",  "--no-fork", "--user",    as,           "--port", std::to_string(m_port),
                "--bind-address", "127.0.0.1", "--logfile", "/dev/null", root.string()};
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = -1;
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
                m_pid = pid;
            posix_spawn_file_actions_destroy(&actions);
            // Up once the port is bound: our own bind of it fails then.
            const bool up = m_pid > 0 && zv::test::WaitUntil([&] {
                                int status = 0;
                                if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                                    m_pid = -1;
                                    return true;
                                }
                                CSocket taken;
                                taken.Create(CSocket::Udp);
                                return !taken.Bind(SocketAddress(SocketAddress::kLoopback, m_port));
                            });
            if (!up)
                Stop();
        }
    }
    ~CAtftpd() { Stop(); }
    CAtftpd(const CAtftpd&) = delete;
    CAtftpd& operator=(const CAtftpd&) = delete;

    bool IsRunning() const { return m_pid > 0; }
    std::uint16_t Port() const { return m_port; }

private:
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

// In a user namespace just made: the user outside becomes the namespace's
// root, so that a server told to run as it can switch to it. Where there is
// no user namespace (the test runs as root), nothing needs mapping.
void MapUserToRoot(uid_t uid, gid_t gid)
{
    const auto write = [](const char* path, const std::string& text) {
        std::ofstream out(path);
        out << text;
    };
    write("/proc/self/setgroups", "deny");
    write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

TEST(Tftp, OurClientPutsAndFetchesThroughDebiansServer)
{
    if (CAtftpd::Program().empty())
        GTEST_SKIP() << "atftpd is not installed (scripts/setup-debian.sh)";
    TempFolder served;
    TempFolder local;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // The server runs in the namespace as its root user: the test's own user
    // outside, which it must be able to become.
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        MapUserToRoot(uid, gid);
        CAtftpd server(served.path);
        if (!check(server.IsRunning(), "atftpd started"))
            return 1;
        CTftp client;
        std::string why;
        for (std::size_t size : kSizes) {
            const std::string bytes = Bytes(size, static_cast<unsigned>(size) + 11);
            const std::string name = "sent" + std::to_string(size) + ".bin";
            WriteFile(local.path / name, bytes);
            check(client.TftpPutFile((local.path / name).string(), "127.0.0.1", 1, server.Port(), &why),
                  "put " + name + ": " + why);
            // The server names the file as the last block comes, before or
            // after its acknowledgement.
            check(zv::test::WaitUntil([&] { return ReadFile(served.path / name) == bytes; }), name + " arrived whole");

            const std::string kept = "kept" + std::to_string(size) + ".bin";
            WriteFile(served.path / kept, bytes);
            check(client.TftpPutFile((local.path / kept).string(), "127.0.0.1", 0, server.Port(), &why),
                  "fetch " + kept + ": " + why);
            check.Equal(ReadFile(local.path / kept), bytes, kept + " fetched whole");
        }
        // The server's error packet fails the fetch with its text.
        why.clear();
        check(!client.TftpPutFile((local.path / "absent.bin").string(), "127.0.0.1", 0, server.Port(), &why),
              "fetching an absent file fails");
        check(why.find("unit refused") != std::string::npos, "with the server's refusal: " + why);
        return check.failures;
    });
}

// ---------------------------------------------------------------------------
// What a host on the units' network can still do to the TFTP server

// Peers that ask and then go silent. The slot of a transfer whose peer never
// answered its first block is taken by a new request once the transfer's
// first time-out has passed (seen by its peer as the block sent again);
// a transfer whose peer answered is never taken. Whether the eight peers
// are eight addresses or eight ports of one address makes no difference.
struct SStallRow
{
    const char* legend;
    bool onePortEach;   // eight addresses, else eight ports of one
    bool acknowledged;  // each peer acknowledges its first block, then stops
    bool ninthServed;
};

class TftpHostileTwoStall : public ::testing::TestWithParam<SStallRow>
{};

TEST_P(TftpHostileTwoStall, AStalledSlotIsTakenOnlyWhenItsPeerNeverAnswered)
{
    const SStallRow& row = GetParam();
    TempFolder served;
    const std::string boot = Bytes(3 * CTftp::kBlock + 100, 9);
    WriteFile(served.path / "boot.bin", boot);
    // A short second, and peers never given up within the test.
    CTftp::Timing timing;
    timing.second = std::chrono::milliseconds(20);
    timing.retries = 1000000;
    RunningServer server(served.path, 0, timing);
    ASSERT_EQ(server.started, 0);
    const std::string block1 = DataBlock(1, boot.substr(0, CTftp::kBlock));
    const std::string block2 = DataBlock(2, boot.substr(CTftp::kBlock, CTftp::kBlock));

    // What a peer gets until the packet awaited, which it takes; false when
    // it does not come.
    auto await = [](RawPeer& peer, const std::string& packet) {
        for (std::string answer; !(answer = peer.Answer()).empty();)
            if (answer == packet)
                return true;
        return false;
    };
    std::vector<std::unique_ptr<RawPeer>> peers;
    int answered = 0;
    for (int i = 0; i < CTftp::kSlots; ++i) {
        const std::uint32_t ip = SocketAddress::kLoopback + 1 + (row.onePortEach ? i : 0);
        peers.push_back(std::make_unique<RawPeer>(server.tftp.ServerPort(), ip));
        RawPeer& peer = *peers.back();
        peer.Send(Request(1, "boot.bin"));
        if (!await(peer, block1))
            continue;
        ++answered;
        if (row.acknowledged) {
            peer.Send(AckOf(1));
            answered += await(peer, block2) ? 0 : -1;
        }
    }
    ASSERT_EQ(answered, CTftp::kSlots) << "the eight requests served";
    // Each transfer past its first time-out: its peer gets its block again.
    int timedOut = 0;
    for (auto& peer : peers)
        timedOut += await(*peer, row.acknowledged ? block2 : block1) ? 1 : 0;
    ASSERT_EQ(timedOut, CTftp::kSlots) << "every transfer past its first time-out";

    RawPeer ninth(server.tftp.ServerPort(), SocketAddress::kLoopback + 100);
    ninth.Send(Request(1, "boot.bin"));
    // An illegal packet behind the request: its error comes first when the
    // request went unanswered.
    ninth.Send(std::string{'\0', '\6'});
    const std::string answer = ninth.Answer();
    if (row.ninthServed) {
        EXPECT_TRUE(answer == block1) << ErrorCode(answer);
        EXPECT_EQ(server.tftp.GetCounters().evicted.load(), 1);
        EXPECT_EQ(server.tftp.GetCounters().ignored.load(), 0);
        EXPECT_EQ(ErrorCode(ninth.Answer()), 4) << "the probe's answer";
        // The transfer runs to its end.
        std::string received = answer.substr(4);
        for (std::uint16_t block = 1; received.size() == block * CTftp::kBlock; ++block) {
            ninth.Send(AckOf(block));
            const std::string next = ninth.Answer();
            if (next.substr(0, 4) != DataBlock(static_cast<std::uint16_t>(block + 1), ""))
                break;
            received += next.substr(4);
        }
        EXPECT_EQ(received, boot);
    } else {
        EXPECT_EQ(ErrorCode(answer), 4);
        EXPECT_EQ(server.tftp.GetCounters().evicted.load(), 0);
        EXPECT_EQ(server.tftp.GetCounters().ignored.load(), 1);
    }
    EXPECT_EQ(server.tftp.ActiveTransfers(), CTftp::kSlots);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TftpHostileTwoStall,
    ::testing::Values(SStallRow{"eight addresses that never acknowledge", true, false, true},
                      SStallRow{"eight ports of one address that never acknowledge", false, false, true},
                      SStallRow{"eight addresses that acknowledged once", true, true, false},
                      SStallRow{"eight ports of one address that acknowledged once", false, true, false}),
    [](const ::testing::TestParamInfo<SStallRow>& info) {
        return std::string(info.param.onePortEach ? "EightAddresses" : "EightPortsOfOneAddress") +
               (info.param.acknowledged ? "Acknowledged" : "Silent");
    });

// A read of the unit: a request from another port of its address, made
// while the unit is at block 51, leaves the unit's transfer as it was.
TEST(TftpHostileTwo, ARequestFromAnotherPortOfTheUnitsAddressLeavesItsReadWhole)
{
    TempFolder served;
    const std::string image = Bytes(100 * CTftp::kBlock + 77, 51);
    WriteFile(served.path / "ppc_code_nvu.mcs", image);
    RunningServer server(served.path, 0);
    ASSERT_EQ(server.started, 0);
    constexpr std::uint32_t kUnit = SocketAddress::kLoopback + 7;
    RawPeer unit(server.tftp.ServerPort(), kUnit);
    RawPeer other(server.tftp.ServerPort(), kUnit);
    unit.Send(Request(1, "ppc_code_nvu.mcs"));
    std::string received;
    int blocks = 0;
    for (std::uint16_t block = 1;; ++block) {
        const std::string data = unit.Answer();
        if (data.size() < 4 || data.substr(0, 4) != DataBlock(block, ""))
            break;
        ++blocks;
        received += data.substr(4);
        if (block == 51) {
            other.Send(Request(1, "ppc_code_nvu.mcs"));
            EXPECT_EQ(other.Answer().substr(0, 4), DataBlock(1, ""));
        }
        unit.Send(AckOf(block));
        if (data.size() < CTftp::kPacket)
            break;
    }
    EXPECT_EQ(blocks, 101);
    EXPECT_EQ(received.size(), image.size());
    EXPECT_TRUE(received == image);
    EXPECT_TRUE(zv::test::WaitUntil([&] { return server.tftp.GetCounters().served.load() == 1; }));
}

// An installed unit's address sends file after file of the largest size:
// the server takes what the address's bound and then the folder's allow,
// and refuses the rest with the disk-full error; a file taken away makes
// room again.
TEST(TftpHostileTwo, AnInstalledUnitsFilesStopAtTheAddressAndFolderBounds)
{
    TempFolder table;
    TempFolder boot;
    TempFolder data;
    TempFolder local;
    const fs::path received = data.path / "received";
    // One file of the largest size a unit may send, under twelve names.
    const fs::path largest = local.path / "largest.bin";
    WriteFile(largest, Bytes(CTftp::kMaxWriteBytes, 12));
    std::vector<fs::path> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(local.path / ("nvu4_" + std::to_string(i) + ".xsvf"));
        fs::create_hard_link(largest, names.back());
    }
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        // Units at addresses of their own on the loopback, which each sends
        // from when it sends to itself.
        const std::vector<std::string> units{"192.168.0.2", "192.168.0.3", "192.168.0.4"};
        std::vector<std::uint32_t> addresses;
        for (const std::string& unit : units) {
            addresses.push_back(0);
            SocketAddress::ParseIp(unit, addresses.back());
            if (!check(nettest::AddLoopbackAddress(addresses.back()), unit + " on lo"))
                return check.failures;
        }
        CBootp server(WriteSettings(table.path, boot.path, received));
        if (!check(server.IsTftpThreadRunning(), "TFTP server on port 69"))
            return check.failures;
        server.SetInstalledUnits(addresses);
        // Every file the unit sends; those taken, and the refusals' texts.
        auto send = [&](const std::string& unit, std::size_t count, std::vector<std::string>& refusals) {
            int taken = 0;
            for (std::size_t i = 0; i < count; ++i) {
                CTftp client;
                std::string why;
                const fs::path named = local.path / (unit + "-" + names[i].filename().string());
                fs::remove(named);
                fs::create_hard_link(largest, named);
                if (client.TftpPutFile(named.string(), unit, 1, CTftp::kPort, &why))
                    ++taken;
                else
                    refusals.push_back(why);
            }
            return taken;
        };
        auto held = [&] {
            std::uint64_t bytes = 0;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(received, error))
                bytes += entry.file_size();
            return bytes;
        };
        const std::vector<std::string> full(10, "unit refused: <file system full>");
        std::vector<std::string> refusals;
        check.Equal(send(units[0], 12, refusals), 2, "files taken of the first unit's twelve");
        check(refusals == full, "the other ten refused with the disk-full error");
        check.Equal(held(), CTftp::kMaxAddressBytes, "bytes received");
        refusals.clear();
        check.Equal(send(units[1], 12, refusals), 2, "files taken of the second unit's twelve");
        check(refusals == full, "the other ten refused with the disk-full error");
        check.Equal(held(), CTftp::kMaxFolderBytes, "bytes received");
        refusals.clear();
        check.Equal(send(units[2], 1, refusals), 0, "the third unit's file taken into a full folder");
        check.Equal(Entries(received), 4, "files received");
        // One file taken away: room for one of its size again.
        fs::remove(received / (units[0] + "-nvu4_0.xsvf"));
        refusals.clear();
        check.Equal(send(units[2], 1, refusals), 1, "the third unit's file taken once there is room");
        check.Equal(held(), CTftp::kMaxFolderBytes, "bytes received");
        return check.failures;
    });
}

// Empty files cost no byte but a directory entry each: installed units'
// addresses send them as fast as the server takes them. Each address has
// its files taken up to its bound of files and the folder up to its own,
// the rest refused with the disk-full error; taking them walks the folder
// once, not at each request, and a file taken away makes room again.
TEST(TftpInputEdges, EmptyFilesStopAtTheAddressAndFolderBoundsOfFiles)
{
    RunAgainstBootServer([](CBootp& server, nettest::Checks& check, const fs::path& received, const fs::path&) {
        const std::uint64_t perAddress = CTftp::kMaxAddressFiles;
        const std::uint64_t fullAddresses = CTftp::kMaxFolderFiles / perAddress;
        std::vector<std::uint32_t> units;
        for (std::uint64_t i = 0; i <= fullAddresses; ++i)
            units.push_back(SocketAddress::kLoopback + 10 + static_cast<std::uint32_t>(i));
        server.SetInstalledUnits(units);
        // One empty file: 0 when it was taken, else the error code of the
        // answer that refused it. Each unit sends from one port, whose next
        // request ends its transfer before, so that no slot waits.
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (const std::uint32_t ip : units)
            peers.push_back(std::make_unique<RawPeer>(CTftp::kPort, ip));
        int sent = 0;
        auto putEmpty = [&](std::size_t unit) {
            RawPeer& peer = *peers[unit];
            peer.Send(Request(2, "empty" + std::to_string(++sent)));
            std::string answer = peer.Answer();
            if (answer != AckOf(0))
                return ErrorCode(answer);
            peer.Send(DataBlock(1, ""));
            answer = peer.Answer();
            return answer == AckOf(1) ? 0 : ErrorCode(answer);
        };
        for (std::size_t u = 0; u < fullAddresses; ++u) {
            const std::string unit = SocketAddress::IpText(units[u]);
            std::uint64_t taken = 0;
            for (std::uint64_t i = 0; i < perAddress; ++i)
                taken += putEmpty(u) == 0;
            check.Equal(taken, perAddress, unit + ": files taken up to the address's bound");
            if (u == 0)
                check.Equal(server.Tftp().GetCounters().measured.load(), 1, "the folder walked once for them");
            check.Equal(putEmpty(u), 3, unit + ": the next file refused with the disk-full error");
        }
        check.Equal(Entries(received), static_cast<long>(CTftp::kMaxFolderFiles), "files in the folder");
        const std::size_t last = fullAddresses;
        const std::string lastUnit = SocketAddress::IpText(units[last]);
        check.Equal(putEmpty(last), 3, lastUnit + ": its first file refused, the folder is full");
        fs::remove(received / "empty1");
        check.Equal(putEmpty(last), 0, lastUnit + ": its file taken once one is taken away");
        check.Equal(Entries(received), static_cast<long>(CTftp::kMaxFolderFiles), "files in the folder");
    });
}

}  // namespace
