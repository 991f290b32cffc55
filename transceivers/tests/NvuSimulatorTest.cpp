// The simulated wide-band unit on loopback, spoken to by hand and through the
// program's TFTP client: its answers to the connect sequence, its filter and
// firmware transfers, a ping on every channel in both sample formats, and
// its answer to a unit search's broadcast in a network namespace.
#include "sim/nvu/NvuSimulator.h"

#include "platform/ByteReader.h"
#include "testsupport/NetNamespace.h"
#include "transceivers/Tftp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays out a command: the length as a host-order uint32 at bytes 0 to 3, up to four code
// characters at 4 to 7 with zero padding, and the word at 8 to 11 when there is room.
// Command("VR", 12, 77) gives twelve bytes: 12, 'V', 'R', two zeros, 77.
Bytes Command(const char* code, std::size_t length, std::uint32_t word = 0)
{
    Bytes b(length, 0);
    const auto size = static_cast<std::uint32_t>(length);
    std::memcpy(b.data(), &size, 4);
    std::memcpy(b.data() + 4, code, std::min<std::size_t>(std::strlen(code), 4));
    if (length >= 12)
        std::memcpy(b.data() + 8, &word, 4);
    return b;
}

// Reads bytes 4 to 7 and strips trailing zero bytes, so "RC#" keeps its '#'; the datagram must
// hold at least 8 bytes.
std::string Code(const Bytes& d)
{
    std::string code(reinterpret_cast<const char*>(d.data() + 4), 4);
    code.erase(code.find_last_not_of('\0') + 1);
    return code;
}

// Runs one simulator on loopback and speaks to it from a UDP socket bound to a loopback port the
// system picks.
struct Unit
{
    CNvuSimulator sim;
    CSocket socket;
    SocketAddress address;
    // The simulator is built from Patch(s) before the body runs, and its port is read only after
    // Start.
    explicit Unit(CNvuSimulator::Settings s) : sim(Patch(s))
    {
        started = sim.Start();
        socket.Create(CSocket::Udp);
        socket.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        address = SocketAddress(SocketAddress::kLoopback, sim.GetPort());
    }
    // Pins the address to loopback and sets both ports to 0, so each test gets free ports and runs
    // cannot collide.
    static CNvuSimulator::Settings Patch(CNvuSimulator::Settings s)
    {
        s.address = SocketAddress::kLoopback;
        s.port = 0;
        s.tftpPort = 0;
        return s;
    }
    void Send(const Bytes& d) { socket.SendTo(d.data(), d.size(), address); }
    // Waits for one datagram with a timeout of 20000; on a timeout or error it returns an empty
    // vector.
    Bytes Next()
    {
        Bytes b(4096);
        const int n = socket.ReceiveFrom(b.data(), b.size(), nullptr, 20000);
        b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return b;
    }
    // Returns the text from offset 16 up to its first zero byte, or "?" when the datagram is
    // shorter than 17 bytes or is not "INFO".
    std::string NextInfo()
    {
        const Bytes d = Next();
        if (d.size() < 17 || Code(d) != "INFO")
            return "?";
        return reinterpret_cast<const char*>(d.data() + 16);
    }
    bool started = false;
};

TEST(NvuSimulator, AnswersTheConnectSequenceAndAcknowledgesFiltersByTftp)
{
    Unit unit({});
    ASSERT_TRUE(unit.started);
    unit.Send(Command("VR", 12, 77));
    const Bytes va = unit.Next();
    ASSERT_EQ(Code(va), "VA");
    // The version text starts at offset 44.
    const std::string text(reinterpret_cast<const char*>(va.data() + 44));
    EXPECT_NE(text.find("Serial no.6699\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Firmware Filename: nvu4_main_05032024_v101.xsvf"), std::string::npos) << text;

    unit.Send(Command("HD", 8));
    EXPECT_EQ(unit.NextInfo(), "HD");
    unit.Send(Command("HC", 16));
    EXPECT_EQ(unit.NextInfo(), "HC");
    unit.Send(Command("RC#", 52));
    EXPECT_EQ(unit.NextInfo(), "RC#");

    // The folder name carries the process id, so parallel runs use separate folders.
    const fs::path folder = fs::temp_directory_path() / ("zvnvusim" + std::to_string(getpid()));
    fs::create_directories(folder);
    CTftp client;
    for (int c = 0; c < 4; ++c) {
        const fs::path file = folder / ("rx" + std::to_string(c) + "filter.txt");
        // Each file holds 11 bytes of header plus 700 bytes of '1', 711 in all, the size checked
        // below.
        std::ofstream(file) << "64 0 1 1.0\n" << std::string(700, '1');
        std::string why;
        ASSERT_TRUE(client.TftpPutFile(file.string(), "127.0.0.1", 1, unit.sim.GetTftpPort(), &why)) << why;
        // Every stored file is acknowledged by an INFO datagram carrying its file name.
        EXPECT_EQ(unit.NextInfo(), file.filename().string());
    }
    EXPECT_EQ(unit.sim.GetFiles().at("rx2filter.txt").size(), 711u);
    fs::remove_all(folder);

    unit.Send(Command("SYNC", 8));
    EXPECT_EQ(unit.NextInfo(), "SYNC");
    unit.Send(Command("TC", 28));
    EXPECT_EQ(unit.NextInfo(), "TC");
    unit.Send(Command("DCSR", 8));
    // DCSR is answered with its own code rather than an INFO.
    EXPECT_EQ(Code(unit.Next()), "DCSA");
}

TEST(NvuSimulator, UnitsAnswerTheSearchBroadcastFromTheirOwnAddresses)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        // Broadcasts are routed to loopback so they reach units bound to loopback addresses.
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        // Two units on the machine, each on the unit port of its own address.
        std::map<std::uint32_t, std::uint32_t> serialOf{{0x7F000002, 0x1A2B}, {0x7F000003, 0x00C0FFEE}};
        std::vector<std::unique_ptr<CNvuSimulator>> units;
        for (const auto& [address, serial] : serialOf) {
            CNvuSimulator::Settings s;
            s.address = address;
            s.tftpPort = 0;
            // Both units share the discovery port; each binds it on its own address.
            s.discoveryPort = 12346;
            s.serial = serial;
            units.push_back(std::make_unique<CNvuSimulator>(s));
            if (!check(units.back()->Start(), "unit started"))
                return 1;
        }
        // The search asks from the adapter's address and its own port.
        CSocket search;
        search.Create(CSocket::Udp);
        search.SetBroadcast(true);
        if (!check(search.Bind(SocketAddress(SocketAddress::kLoopback, 12348)), "search socket"))
            return 1;
        const Bytes request = Command("VR", 12);
        // Sent to the all-ones limited broadcast address on the units' discovery port.
        search.SendTo(request.data(), request.size(), SocketAddress(0xFFFFFFFF, 12346));
        std::map<std::uint32_t, int> answers;
        // Reads as many answers as there are units and stops at the first one that is missing or
        // too short.
        for (std::size_t i = 0; i < serialOf.size(); ++i) {
            Bytes va(2048);
            SocketAddress from;
            const int n = search.ReceiveFrom(va.data(), va.size(), &from, 20000);
            if (!check(n > 44, "an answer"))
                break;
            va.resize(static_cast<std::size_t>(n));
            // Answers are counted by source address, so a unit answering twice raises its own
            // count.
            ++answers[from.ip];
            check.Equal(from.port, 12346, "from the unit port");
            check.Equal(Code(va), "VA", "a version answer");
            CByteReader r(va.data(), va.size());
            check.Equal(r.U32(0), va.size(), "its length");
            // An answer from an unknown address is checked against serial 0.
            const std::uint32_t serial = serialOf.count(from.ip) ? serialOf[from.ip] : 0;
            check.Equal(r.U32(20), serial, "the serial number at +20");
            const std::string text(reinterpret_cast<const char*>(va.data() + 44));
            char ethernet[32];
            // The address line is built from the serial's bytes, highest first; serial 0x1A2B
            // gives "02-00-00-00-1A-2B".
            std::snprintf(ethernet, sizeof ethernet, "Ethernet: 02-00-%02X-%02X-%02X-%02X\r\n", serial >> 24,
                          serial >> 16 & 0xFF, serial >> 8 & 0xFF, serial & 0xFF);
            for (const std::string& part :
                 {"Serial no." + std::to_string(serial) + "\r\n", std::string(ethernet),
                  std::string("PPC Embedded Software\r\nRev 1."), std::string("PPC Download Software\r\nRev 2."),
                  std::string("Firmware Filename: nvu4_main_05032024_v101.xsvf\r\n")})
                check(text.find(part) != std::string::npos, "text holds " + part + " in " + text);
        }
        // Two distinct sources are required before the first address's count is checked against 1.
        if (check.Equal(answers.size(), 2u, "each unit answered once"))
            check.Equal(answers.begin()->second, 1, "each unit answered once");
        // The search's answer leaves the units talking to no program.
        for (const auto& unit : units)
            check(unit->GetReceivedCodes().empty(), "no datagram taken as the program's");
        // The failure count becomes the namespace test's result.
        return check.failures;
    });
}

TEST(NvuSimulator, PingsEveryChannelWithItsBottomInBothFormats)
{
    // Runs once with float samples and once with 16-bit samples.
    for (bool floats : {true, false}) {
        SCOPED_TRACE(floats ? "float samples" : "16-bit samples");
        CNvuSimulator::Settings s;
        s.floatSamples = floats;
        Unit unit(s);
        ASSERT_TRUE(unit.started);
        unit.Send(Command("VR", 12));
        ASSERT_EQ(Code(unit.Next()), "VA");
        const std::uint32_t samples = 500;
        // Sets the ping to 500 samples and triggers it; the status and "ACI" must arrive before
        // any sample datagram.
        unit.Send(Command("RI", 12, samples));
        unit.Send(Command("TE", 16, samples));
        EXPECT_EQ(Code(unit.Next()), "TSS#");
        EXPECT_EQ(Code(unit.Next()), "ACI");
        std::map<int, std::vector<float>> power;
        std::uint32_t seen = 0;
        std::uint32_t start = 0;
        while (seen < samples) {
            const Bytes d = unit.Next();
            ASSERT_EQ(Code(d), "RSD#");
            ASSERT_LE(d.size(), 2008u);
            CByteReader r(d.data(), d.size());
            // The header gives the channel count in byte 18, the sample count in bytes 16 to 17,
            // the ping's first number at 24 and the block's first number at 28.
            const int channels = r.U8(18);
            const std::uint32_t count = r.U16(16);
            ASSERT_EQ(channels, 4);
            if (seen == 0)
                start = r.U32(24);
            ASSERT_EQ(r.U32(24), start);
            ASSERT_EQ(r.U32(28), start + seen);
            ASSERT_EQ(d.size(), 32 + count * channels * 2 * (floats ? 4u : 2u));
            for (std::uint32_t k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c) {
                    // Values are interleaved channel within sample, two per channel, and the first
                    // of each pair is read as the real part.
                    const std::size_t i = (k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 2;
                    const float re = floats ? r.F32(32 + 4 * i)
                                            : std::bit_cast<float>(static_cast<std::uint32_t>(r.U16(32 + 2 * i)) << 16);
                    power[c].push_back(re * re);
                }
            seen += count;
        }
        for (int c = 0; c < 4; ++c) {
            const auto& p = power[c];
            const auto peak = std::max_element(p.begin(), p.end()) - p.begin();
            // The strongest real-part power of each channel must sit exactly at the simulator's
            // bottom sample for that channel.
            EXPECT_EQ(peak, unit.sim.BottomSample(c)) << "channel " << c;
        }
    }
}

TEST(NvuSimulator, FirmwareReadBackAndItsFaults)
{
    const fs::path folder = fs::temp_directory_path() / ("zvnvufw" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path firmware = folder / "nvu4_main_01062025_v1020.xsvf";
    std::string bytes(3000, '\0');
    // Bytes i times 7, wrapping past 255, so a read-back that differs anywhere fails the
    // comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::ofstream(firmware, std::ios::binary) << bytes;
    const fs::path back = folder / "nvu4_ReadBack.xsvf";
    const auto read = [&back] {
        std::ifstream in(back, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // Each row sets the two faults and the expected put result and read-back equality.
    struct Row
    {
        const char* legend;
        bool bad;
        bool broken;
        bool putOk;
        bool same;
    };
    for (const Row& row : {Row{"sound unit", false, false, true, true}, Row{"bad read-back", true, false, true, false},
                           Row{"broken transfer", false, true, false, false}}) {
        SCOPED_TRACE(row.legend);
        CNvuSimulator::Settings s;
        s.badReadBack = row.bad;
        s.breakTransfer = row.broken;
        Unit unit(s);
        ASSERT_TRUE(unit.started);
        CTftp::Timing quick;
        // Sets the client's second timing to 20 ms, so the broken-transfer row ends quickly.
        quick.second = std::chrono::milliseconds(20);
        CTftp client(quick);
        EXPECT_EQ(client.TftpPutFile(firmware.string(), "127.0.0.1", 1, unit.sim.GetTftpPort()), row.putOk);
        // With the put expected to fail, neither read-back nor programming is tried.
        if (!row.putOk)
            continue;
        // Fetches the firmware back into the read-back file, which read then compares with the
        // bytes written.
        ASSERT_TRUE(client.TftpPutFile(back.string(), "127.0.0.1", 0, unit.sim.GetTftpPort()));
        EXPECT_EQ(read() == bytes, row.same);
        unit.Send(Command("VR", 12));
        ASSERT_EQ(Code(unit.Next()), "VA");
        // RES with word 2 must be answered by an INFO reporting that programming succeeded.
        unit.Send(Command("RES", 12, 2));
        EXPECT_EQ(unit.NextInfo(), "Programming succeeded.");
    }
    // Removes the firmware and read-back files once all rows have run.
    fs::remove_all(folder);
}

}  // namespace
