// The BOOTP server of the wide-band units and its address table: the
// table's file (good and bad lines, the default range, a change saved and
// read again), the handling of one request without a socket, the server on
// loopback ports of its own (its replies, its event-log records, ports it
// cannot bind, its stop), and in network namespaces of the test's own on
// the real ports: Debian's bootpc over a veth pair, requests built with
// scapy, and the simulated unit booting by BOOTP and TFTP after "RES".
#include "transceivers/Bootp.h"

#include "base/AppIds.h"

#include "platform/NetworkAdapters.h"
#include "platform/tests/EventLogFixture.h"
#include "sim/nvu/NvuSimulator.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is passed to posix_spawnp, so each program started below runs with the test's
// environment as it stands at that moment, including any variable a CEnvironmentVariable has set.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system temporary directory, made by mkdtemp, which replaces the XXXXXX
// of the pattern in place; the destructor removes it with everything written into it, so each test
// starts with no table file.
struct TempFolder
{
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zvbootpXXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    // Ends in a slash because the folder text is joined straight onto a file name; the server test
    // expects the boot path to be m_boot.Text() followed by the boot file's name.
    std::string Text() const { return path.string() + "/"; }
};

// A missing or unreadable file yields an empty string, which the checks on the table file then
// count as zero lines.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // The stream truncates the file, so writing the table a second time replaces it rather than
    // appending to it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Splits at line feeds only: a line ended by CR LF keeps its carriage return, which is why the
// last expected table line of the file ends in "\r".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sets an environment variable for the life of the object.
class CEnvironmentVariable
{
public:
    // The earlier value, if there was one, is saved before setenv overwrites it, so nested objects
    // for the same variable restore in reverse order.
    CEnvironmentVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the saved value, or removes the variable when it had none before.
    ~CEnvironmentVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // literal or a named constant.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The unit's hardware address as bytes and as the table writes it: lower-case hex pairs joined by
// colons.
constexpr std::uint8_t kUnit[6] = {0x02, 0x00, 0x00, 0x00, 0x1a, 0x2b};
constexpr const char* kUnitText = "02:00:00:00:1a:2b";

// A unit's request as the simulated unit makes it.
Bytes Request(std::uint32_t xid = 0x01020304, const std::uint8_t (&hardware)[6] = kUnit)
{
    // Every request here comes from the simulated unit's builder. The defaults give xid 0x01020304
    // and kUnit; the tests vary the xid so that replies to separate requests can be told apart.
    return CNvuSimulator::MakeBootRequest(xid, hardware);
}

std::string Dotted(const std::uint8_t* p)
{
    // Four bytes in wire order to dotted text: C0 A8 00 96 gives 192.168.0.150.
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." + std::to_string(p[3]);
}

std::string FileField(const Bytes& reply)
{
    const auto* text = reinterpret_cast<const char*>(reply.data() + CBootp::kFile);
    // strnlen stops at the field's size, so a file field with no terminator yields all its bytes
    // rather than reading past the field.
    return std::string(text, strnlen(text, CBootp::kFileSize));
}

// A table text that gives every address of the default range away.
std::string FullRangeText()
{
    std::vector<sIp> entries;
    for (std::uint32_t ip = CIpAddressTable::kFirstAddress; ip <= CIpAddressTable::kLastAddress; ++ip) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02x", ip & 0xFF);
        entries.push_back({mac, SocketAddress::IpText(ip)});
    }
    return CIpAddressTable::Format(entries);
}

// ---------------------------------------------------------------------------
// The address table's file

struct SParseCase
{
    // Shown when a failing case's parameter is printed; test names use the case index instead,
    // because gtest names may not contain the spaces the legends have.
    const char* legend;
    std::string text;
    std::vector<sIp> expected;
};

class IpAddressTableParse : public ::testing::TestWithParam<SParseCase>
{};

TEST_P(IpAddressTableParse, TakesEntriesAndSkipsBadLines)
{
    // Parse must return the good lines in the order they appear; a bad line is skipped without
    // ending the parse of the lines after it.
    EXPECT_EQ(CIpAddressTable::Parse(GetParam().text), GetParam().expected);
}

// The entries the good lines of the cases produce, in the lower-case form Parse brings hardware
// addresses to.
const sIp kA{"02:00:00:00:1a:2b", "192.168.0.150"};
const sIp kB{"0a:1b:2c:3d:4e:5f", "10.0.0.7"};

INSTANTIATE_TEST_SUITE_P(
    Lines, IpAddressTableParse,
    ::testing::Values(
        SParseCase{"two lines as written",
                   "MAC=02:00:00:00:1a:2b\tIP=192.168.0.150\r\nMAC=0a:1b:2c:3d:4e:5f\tIP=10.0.0.7\r\n",
                   {kA, kB}},
        SParseCase{"line feeds alone, the last line unended",
                   "MAC=02:00:00:00:1a:2b\tIP=192.168.0.150\nMAC=0a:1b:2c:3d:4e:5f\tIP=10.0.0.7",
                   {kA, kB}},
        SParseCase{"upper-case digits are taken in lower case", "MAC=0A:1B:2C:3D:4E:5F\tIP=10.0.0.7\r\n", {kB}},
        SParseCase{"empty text", "", {}}, SParseCase{"MAC with nothing after it, at the end", "MAC", {}},
        SParseCase{"MAC= with nothing after it", "MAC=", {}},
        SParseCase{"the words alone, over and over", "MACMACMAC=IP=IP\tMAC=\r\n\r\n", {}},
        SParseCase{"no tab before IP", "MAC=02:00:00:00:1a:2b IP=192.168.0.150\r\n", {}},
        SParseCase{"hardware address one digit short", "MAC=02:00:00:00:1a:2\tIP=192.168.0.150\r\n", {}},
        SParseCase{"hardware address with dashes", "MAC=02-00-00-00-1a-2b\tIP=192.168.0.150\r\n", {}},
        SParseCase{"hardware address with a non-digit", "MAC=02:00:00:00:1g:2b\tIP=192.168.0.150\r\n", {}},
        SParseCase{"address byte above 255", "MAC=02:00:00:00:1a:2b\tIP=192.168.0.256\r\n", {}},
        SParseCase{"address of three bytes", "MAC=02:00:00:00:1a:2b\tIP=192.168.0\r\n", {}},
        SParseCase{"address with text after it", "MAC=02:00:00:00:1a:2b\tIP=192.168.0.150x\r\n", {}},
        SParseCase{"address empty", "MAC=02:00:00:00:1a:2b\tIP=\r\n", {}},
        SParseCase{"the any address", "MAC=02:00:00:00:1a:2b\tIP=0.0.0.0\r\n", {}},
        SParseCase{"the broadcast address", "MAC=02:00:00:00:1a:2b\tIP=255.255.255.255\r\n", {}},
        SParseCase{
            "a zero byte inside the address", std::string("MAC=02:00:00:00:1a:2b\tIP=10.0") + '\0' + ".0.7\r\n", {}},
        SParseCase{
            "a bad line between good ones",
            "MAC=02:00:00:00:1a:2b\tIP=192.168.0.150\r\ngarbage\tIP=1.2.3.4\r\nMAC=0a:1b:2c:3d:4e:5f\tIP=10.0.0.7\r\n",
            {kA, kB}},
        SParseCase{"a unit listed twice keeps its first line",
                   "MAC=02:00:00:00:1a:2b\tIP=192.168.0.150\r\nMAC=02:00:00:00:1A:2B\tIP=10.0.0.7\r\n",
                   {kA}}),
    [](const ::testing::TestParamInfo<SParseCase>& info) { return "case" + std::to_string(info.index); });

TEST(IpAddressTable, NewUnitsGetTheNextFreeAddressesOfTheRangeUntilItIsFull)
{
    TempFolder folder;
    WriteFile(folder.path / CIpAddressTable::kFileName,
              "MAC=0a:00:00:00:00:01\tIP=192.168.0.150\r\nMAC=0a:00:00:00:00:02\tIP=192.168.0.152\r\n");
    CIpAddressTable table(folder.Text());
    ASSERT_TRUE(table.Load());
    EXPECT_EQ(table.GiveAddress("0a:00:00:00:00:02"), "192.168.0.152") << "a known unit keeps its address";
    EXPECT_EQ(table.GiveAddress("0a:00:00:00:00:03"), "192.168.0.151") << "the gap first";
    // Given in upper case and found in lower case on the next line: the table normalizes hardware
    // addresses both when storing and when looking up.
    EXPECT_EQ(table.GiveAddress("0A:00:00:00:00:04"), "192.168.0.153");
    EXPECT_EQ(table.Find("0a:00:00:00:00:04"), "192.168.0.153");
    // Text that is no hardware address gets nothing, not an address of the range.
    EXPECT_EQ(table.GiveAddress("not an address"), std::nullopt);

    // Reloading after the file is rewritten to the full range replaces what the table held: 101
    // entries and no free address.
    WriteFile(folder.path / CIpAddressTable::kFileName, FullRangeText());
    ASSERT_TRUE(table.Load());
    ASSERT_EQ(table.Entries().size(), 101u);
    EXPECT_EQ(table.GiveAddress("0a:00:00:00:00:05"), std::nullopt) << "every address is taken";
    EXPECT_EQ(table.Entries().size(), 101u);
    EXPECT_EQ(table.GiveAddress("02:00:00:00:01:fa"), "192.168.0.250") << "a unit of the table is still answered";
}

TEST(IpAddressTable, AnAddressSetIsSavedWholeAndReadBack)
{
    TempFolder folder;
    // The data folder does not exist yet; saving has to create it, and the listing at the end
    // checks that only the table file ends up in it.
    const fs::path file = folder.path / "data" / CIpAddressTable::kFileName;
    CIpAddressTable table((folder.path / "data").string());
    ASSERT_TRUE(table.Load()) << "no file yet: an empty table";
    EXPECT_TRUE(table.Entries().empty());
    ASSERT_EQ(table.GiveAddress(kUnitText), "192.168.0.150");
    EXPECT_FALSE(fs::exists(file)) << "held, not yet answered from";
    // 0xC0A80096 is 192.168.0.150. The confirmation names the unit with dashes and capitals, yet
    // matches the hold given under the colon form, and writes the first line of the file.
    EXPECT_TRUE(table.Confirm(0xC0A80096, "02-00-00-00-1A-2B")) << "named as its own text names it";
    EXPECT_TRUE(table.SetAddress("0A:1B:2C:3D:4E:5F", "10.0.0.7"));
    EXPECT_TRUE(table.SetAddress("02-00-00-00-1A-2B", "192.168.0.199")) << "a unit of the table moves, named as "
                                                                           "its own text names it";
    // An address byte of 300 and a five-byte hardware address are both refused; the file read next
    // shows that neither changed it.
    EXPECT_FALSE(table.SetAddress(kUnitText, "192.168.0.300"));
    EXPECT_FALSE(table.SetAddress("02:00:00:00:1a", "192.168.0.1"));
    // One CR LF ended line per entry, in the order the units entered the table, the first unit
    // already moved to .199.
    EXPECT_EQ(ReadFile(file), "MAC=02:00:00:00:1a:2b\tIP=192.168.0.199\r\nMAC=0a:1b:2c:3d:4e:5f\tIP=10.0.0.7\r\n");

    CIpAddressTable again((folder.path / "data").string());
    ASSERT_TRUE(again.Load());
    // A second table over the same folder must read back exactly the entries the first one holds
    // in memory.
    EXPECT_EQ(again.Entries(), table.Entries());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path / "data"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{CIpAddressTable::kFileName}) << "no temporary file is left";
}

TEST(IpAddressTable, ATableThatCannotBeWrittenStillGivesTheAddress)
{
    TempFolder folder;
    // A plain file stands where the table's folder should be, so no table file can be created
    // under it.
    WriteFile(folder.path / "plain", "a file where the folder should be");
    CIpAddressTable table((folder.path / "plain").string());
    EXPECT_EQ(table.GiveAddress(kUnitText), "192.168.0.150");
    bool held = false;
    // Confirm returns false because the write fails, but the out parameter reports the address as
    // held, and Entries lists the unit all the same.
    EXPECT_FALSE(table.Confirm(0xC0A80096, kUnitText, &held));
    EXPECT_TRUE(held);
    EXPECT_EQ(table.Entries(), (std::vector<sIp>{{kUnitText, "192.168.0.150"}}));
    EXPECT_FALSE(table.SetAddress(kUnitText, "192.168.0.160"));
    // The change made by a failed SetAddress still answers lookups from memory.
    EXPECT_EQ(table.Find(kUnitText), "192.168.0.160") << "kept until the program ends";
    // The failed writes leave the blocking file as it was.
    EXPECT_EQ(ReadFile(folder.path / "plain"), "a file where the folder should be");
}

// Forged requests, each under a hardware address of its own, once took the
// whole range into the file for good. Now they hold it for the hold time
// at most, a restart forgets them, and a unit is written once it answered
// from its address under its own hardware address.
TEST(BootpStarvation, ForgedRequestsHoldTheRangeOnlyUntilTheHoldsRunOut)
{
    TempFolder folder;
    const fs::path file = folder.path / CIpAddressTable::kFileName;
    CIpAddressTable table(folder.Text());
    ASSERT_TRUE(table.Load());
    // An hour past the clock's epoch, passed in explicitly so that holds run out at a known moment
    // rather than by waiting.
    const auto t0 = CIpAddressTable::Clock::time_point{} + std::chrono::hours(1);
    // i runs from 0 to 100, so 101 units, each handed the next address: 02:00:00:00:02:00 gets
    // .150, the last one .250.
    for (int i = 0; i <= 100; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:00:00:02:%02x", i);
        ASSERT_EQ(table.GiveAddress(mac, t0), SocketAddress::IpText(CIpAddressTable::kFirstAddress + i));
    }
    EXPECT_FALSE(fs::exists(file)) << "no forged request reaches the file";
    EXPECT_TRUE(table.Entries().empty());
    EXPECT_EQ(table.Held().size(), 101u);
    // With every address held, the table reports no free address at t0.
    EXPECT_FALSE(table.HasFreeAddress(t0));

    // out is when the holds made at t0 run out: one second before it the range is still held, at
    // out itself it is free again.
    const auto out = t0 + CIpAddressTable::kHoldTime;
    EXPECT_EQ(table.GiveAddress(kUnitText, out - std::chrono::seconds(1)), std::nullopt) << "the range is held";
    EXPECT_EQ(table.GiveAddress(kUnitText, out), "192.168.0.150") << "the holds ran out";
    // Only the real unit's new hold remains; every forged hold expired at the same moment.
    EXPECT_EQ(table.Held().size(), 1u) << "every forged hold is freed";
    // Asking again within its own hold returns the same address rather than taking a second one.
    EXPECT_EQ(table.GiveAddress(kUnitText, out + CIpAddressTable::kHoldTime - std::chrono::seconds(1)), "192.168.0.150")
        << "asked again within its hold";
    EXPECT_FALSE(table.Confirm(0xC0A80097, kUnitText)) << "no unit holds 192.168.0.151";
    EXPECT_FALSE(table.Confirm(0xC0A80096, "02:00:00:00:02:00")) << "another unit than the one it is held for";
    EXPECT_FALSE(table.Confirm(0xC0A80096, "")) << "no unit named";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(table.Confirm(0xC0A80096, kUnitText));
    EXPECT_EQ(ReadFile(file), "MAC=02:00:00:00:1a:2b\tIP=192.168.0.150\r\n");
    EXPECT_TRUE(table.Held().empty());

    // A new table over the same folder knows only what was written: the confirmed unit and no
    // holds, so a forged unit asking at t0 gets the next address after it, .151.
    CIpAddressTable restarted(folder.Text());
    ASSERT_TRUE(restarted.Load());
    EXPECT_EQ(restarted.Entries(), (std::vector<sIp>{{kUnitText, "192.168.0.150"}}));
    EXPECT_TRUE(restarted.Held().empty());
    EXPECT_EQ(restarted.GiveAddress("02:00:00:00:02:00", t0), "192.168.0.151");
}

// Hardware addresses that name no one unit get no address at all.
TEST(BootpStarvation, GroupAndAllZeroHardwareAddressesAreIgnored)
{
    // The cases follow the low bit of the first byte: 0xff, 0x01 and 0x03 have it set and are
    // ignored, as is the all-zero address; 0x02 and 0x00 lack it, and 00:00:00:00:00:01 is
    // answered because only an address of all zeros is refused.
    const std::uint8_t unicast[6] = {0x02, 0x00, 0x00, 0x00, 0x03, 0x01};
    const std::uint8_t broadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::uint8_t group[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
    const std::uint8_t odd[6] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::uint8_t zero[6] = {0, 0, 0, 0, 0, 0};
    const std::uint8_t lastZero[6] = {0, 0, 0, 0, 0, 1};
    // A table with an empty folder text; no request here confirms a unit, so none of these tests
    // reaches a file.
    CIpAddressTable table("");
    Bytes reply;
    for (const auto* hardware : {&broadcast, &group, &odd, &zero}) {
        const Bytes request = Request(1, *hardware);
        EXPECT_EQ(CBootp::HandleRequest(request.data(), request.size(), table, "/b/ppc_code_nvu.mcs", &reply),
                  CBootp::Outcome::Ignored)
            << CIpAddressTable::HardwareAddressText(*hardware);
    }
    // Ignored requests leave no hold behind.
    EXPECT_TRUE(table.Held().empty());
    for (const auto* hardware : {&unicast, &lastZero}) {
        const Bytes request = Request(1, *hardware);
        EXPECT_EQ(CBootp::HandleRequest(request.data(), request.size(), table, "/b/ppc_code_nvu.mcs", &reply),
                  CBootp::Outcome::Answered)
            << CIpAddressTable::HardwareAddressText(*hardware);
    }
    EXPECT_EQ(table.Held().size(), 2u);
}

// ---------------------------------------------------------------------------
// One request, without a socket

struct SRequestCase
{
    const char* legend;
    std::size_t size;  // the request is the unit's, cut or zero-padded to this
    std::size_t at;    // then these bytes are written at
    std::string bytes;
    // When false, HandleRequest must return Ignored and the table must stay empty.
    bool answered;
};

class BootpRequest : public ::testing::TestWithParam<SRequestCase>
{};

TEST_P(BootpRequest, OnlyAUnitsBootRequestIsAnswered)
{
    const SRequestCase& c = GetParam();
    Bytes request = Request();
    // resize cuts a longer request or pads a shorter one with zeros; the case's bytes are then
    // written over it at their offset.
    request.resize(c.size, 0);
    std::memcpy(request.data() + c.at, c.bytes.data(), c.bytes.size());
    CIpAddressTable table("");
    Bytes reply;
    const auto outcome =
        CBootp::HandleRequest(request.data(), request.size(), table, "/trlist/ppc_code_nvu.mcs", &reply);
    // The path fits and the range is empty, so of the outcomes only Answered and Ignored can come
    // here.
    EXPECT_EQ(outcome, c.answered ? CBootp::Outcome::Answered : CBootp::Outcome::Ignored);
    if (!c.answered) {
        EXPECT_TRUE(table.Entries().empty()) << "no address is given";
        return;
    }
    // The reply is a whole message even when the request was shorter, as in the 236-byte case.
    ASSERT_EQ(reply.size(), CBootp::kMessageSize);
    EXPECT_EQ(reply[0], CBootp::kReply);
    EXPECT_EQ(Dotted(reply.data() + CBootp::kYourAddress), "192.168.0.150");
    EXPECT_EQ(Dotted(reply.data() + CBootp::kServerAddress), "0.0.0.0");
    EXPECT_EQ(FileField(reply), "/trlist/ppc_code_nvu.mcs");
    // "/trlist/ppc_code_nvu.mcs" is 24 characters, so from offset 24 of the file field to its end
    // every byte must be zero, leaving nothing of the name the request carried there.
    EXPECT_TRUE(std::all_of(reply.begin() + CBootp::kFile + 24, reply.begin() + CBootp::kFile + CBootp::kFileSize,
                            [](std::uint8_t b) { return b == 0; }))
        << "the rest of the file field is zero";
    // Everything else as received: the xid, the hardware address, the
    // server name and the vendor area.
    const std::size_t kept = std::min(request.size(), CBootp::kMessageSize);
    // Byte 0 is skipped since the reply turns the op into kReply. Only the first min(request size,
    // message size) bytes are compared: a 1500-byte request over the reply's length, a 236-byte
    // one over its own.
    for (std::size_t i = 1; i < kept; ++i) {
        // The address fields from kYourAddress through the four bytes at kServerAddress, and the
        // whole file field, are what the server writes; every other byte must be copied from the
        // request.
        const bool changed = (i >= CBootp::kYourAddress && i < CBootp::kServerAddress + 4) ||
                             (i >= CBootp::kFile && i < CBootp::kFile + CBootp::kFileSize);
        if (!changed) {
            ASSERT_EQ(reply[i], request[i]) << "byte " << i;
        }
    }
    // An answered request holds .150 for kUnit, which Find reports although nothing was confirmed.
    EXPECT_EQ(table.Find(kUnitText), "192.168.0.150");
}

// 236 bytes is the smallest message taken and 235 is refused. Byte 0 set to 2 makes a reply, byte
// 1 set to 6 another hardware type. The file field starts at 108, where the unit's request names
// NVU: another name, an empty one or 128 bytes without a terminator are ignored, while bytes after
// the terminator do not matter.
INSTANTIATE_TEST_SUITE_P(
    Requests, BootpRequest,
    ::testing::Values(
        SRequestCase{"the unit's request", 300, 0, "", true}, SRequestCase{"without a vendor area", 236, 0, "", true},
        SRequestCase{"one byte short of a message", 235, 0, "", false}, SRequestCase{"empty", 0, 0, "", false},
        SRequestCase{"1500 bytes with a vendor area", 1500, 236, std::string(1264, '\x63'), true},
        SRequestCase{"a reply, not a request", 300, 0, std::string(1, '\x02'), false},
        SRequestCase{"token ring, not Ethernet", 300, 1, std::string(1, '\x06'), false},
        SRequestCase{"file NVUX", 300, 108, "NVUX", false}, SRequestCase{"file nvu", 300, 108, "nvu", false},
        SRequestCase{"file empty", 300, 108, std::string(4, '\0'), false},
        SRequestCase{"file NVU with no terminator in all 128 bytes", 300, 111, std::string(125, 'U'), false},
        SRequestCase{"file NVU, then bytes after its terminator", 300, 112, "junk", true}),
    [](const ::testing::TestParamInfo<SRequestCase>& info) { return "case" + std::to_string(info.index); });

TEST(BootpRequestLimits, APathOfTheWholeFileFieldOrARangeTakenGetsNoAnswer)
{
    const Bytes request = Request();
    CIpAddressTable table("");
    Bytes reply;
    // 1 + 109 + 17 characters make 127, the longest path that still leaves room for its terminator
    // in the 128-byte field.
    const std::string fits = "/" + std::string(109, 'f') + "/ppc_code_nvu.mcs";
    ASSERT_EQ(fits.size(), 127u);
    EXPECT_EQ(CBootp::HandleRequest(request.data(), request.size(), table, fits, &reply), CBootp::Outcome::Answered);
    EXPECT_EQ(FileField(reply), fits) << "127 characters and the terminator fill the field";
    EXPECT_EQ(reply[CBootp::kFile + 127], 0);

    CIpAddressTable empty("");
    // One more 'f' makes 128 characters, which do not fit with a terminator: the outcome is
    // PathTooLong and no address is held, so the table stays empty.
    const std::string whole = "/" + std::string(110, 'f') + "/ppc_code_nvu.mcs";
    EXPECT_EQ(CBootp::HandleRequest(request.data(), request.size(), empty, whole, &reply),
              CBootp::Outcome::PathTooLong);
    EXPECT_TRUE(empty.Entries().empty()) << "no address is given for a path that cannot go out";

    TempFolder folder;
    WriteFile(folder.path / CIpAddressTable::kFileName, FullRangeText());
    CIpAddressTable full(folder.Text());
    ASSERT_TRUE(full.Load());
    // Against a table whose range is taken whole, a fitting path for a unit it does not list
    // yields RangeFull.
    EXPECT_EQ(CBootp::HandleRequest(request.data(), request.size(), full, fits, &reply), CBootp::Outcome::RangeFull);
}

// ---------------------------------------------------------------------------
// The server on loopback ports of its own

class BootpServer : public EventLogFixture
{
protected:
    void SetUp() override
    {
        EventLogFixture::SetUp();
        ASSERT_TRUE(m_unit.Create(CSocket::Udp));
        // The unit's socket is bound to a loopback port the system chooses, before any server
        // starts, so Start can point the replies at it.
        ASSERT_TRUE(m_unit.Bind(SocketAddress(SocketAddress::kLoopback, 0)));
    }

    std::unique_ptr<CBootp> Start(const std::string& bootFolder)
    {
        CBootp::Settings settings;
        settings.tableFolder = m_table.Text();
        settings.bootFolder = bootFolder;
        settings.network.serverPort = 0;
        settings.network.tftpPort = 0;
        settings.network.clientPort = m_unit.LocalAddress().port;
        settings.network.replyDestination = SocketAddress::kLoopback;
        return std::make_unique<CBootp>(settings);
    }

    // Sends the requests, then the probe, a request the server answers;
    // the replies up to the probe's, its own last. The server answers in
    // order, so a request's reply comes before the probe's or never.
    std::vector<Bytes> Exchange(const CBootp& server, const std::vector<Bytes>& requests, const Bytes& probe)
    {
        const SocketAddress to(SocketAddress::kLoopback, server.BootpPort());
        for (const Bytes& request : requests)
            m_unit.SendTo(request.data(), request.size(), to);
        m_unit.SendTo(probe.data(), probe.size(), to);
        std::vector<Bytes> replies;
        for (;;) {
            Bytes buffer(2048);
            // Each receive waits up to the given timeout; a timeout or error ends the exchange
            // with the replies gathered so far.
            const int n = m_unit.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 10000);
            if (n < 0)
                return replies;
            buffer.resize(static_cast<std::size_t>(n));
            replies.push_back(buffer);
            // Bytes 4 to 7 are the xid, copied from request to reply, so the reply with the
            // probe's xid is the last one to wait for.
            if (n >= 8 && std::equal(buffer.begin() + 4, buffer.begin() + 8, probe.begin() + 4))
                return replies;
        }
    }

    std::vector<std::string> Records() const
    {
        // Only the lines of the two servers count, so records from anything else in the fixture's
        // log do not disturb the counts.
        std::vector<std::string> lines;
        for (const std::string& line : Lines())
            if (line.find("BOOTP server") != std::string::npos || line.find("TFTP server") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // Members are built in declaration order, so the adapter override is in place before any
    // server starts and is undone only after the sockets and folders are gone.
    CEnvironmentVariable m_adapters{CNetworkAdapters::kOverrideVariable, "lo=127.0.0.1/8"};
    TempFolder m_table;
    TempFolder m_boot;
    CSocket m_unit;
};

TEST_F(BootpServer, AUnitAskingTwiceGetsOneAddressAndTheTableOneLine)
{
    auto server = Start(m_boot.Text());
    ASSERT_NE(server->BootpPort(), 0);
    EXPECT_TRUE(server->GetStartFailures().empty());
    // Request(1) and the probe Request(2) come from the same unit with different xids; both must
    // get the same address.
    const auto replies = Exchange(*server, {Request(1)}, Request(2));
    ASSERT_EQ(replies.size(), 2u);
    for (const Bytes& reply : replies) {
        ASSERT_EQ(reply.size(), CBootp::kMessageSize);
        EXPECT_EQ(Dotted(reply.data() + CBootp::kYourAddress), "192.168.0.150");
        EXPECT_EQ(FileField(reply), m_boot.Text() + "ppc_code_nvu.mcs");
    }
    // One hold for the unit, not two, and no line in the file, as the unit has not yet answered
    // from its address.
    EXPECT_EQ(server->Table().Held(), (std::vector<sIp>{{kUnitText, "192.168.0.150"}}));
    EXPECT_FALSE(fs::exists(m_table.path / CIpAddressTable::kFileName)) << "written once the unit loaded its file";
    // Waited for rather than read at once, because the count moves only after the reply has gone
    // out.
    EXPECT_TRUE(zv::test::WaitUntil([&] { return server->GetAnswered() == 2; })) << "counted once the reply is out";
    EXPECT_TRUE(Records().empty());
}

TEST_F(BootpServer, TheReplyGoesOutOfEveryAdapterThatCanSendIt)
{
    // The second adapter's address is none of this machine's: its socket
    // cannot be bound, and it is passed over.
    CEnvironmentVariable adapters(CNetworkAdapters::kOverrideVariable,
                                  "a=127.0.0.1/8;b=10.254.254.254/8;c=127.0.0.3/8");
    auto server = Start(m_boot.Text());
    const Bytes request = Request(1);
    m_unit.SendTo(request.data(), request.size(), SocketAddress(SocketAddress::kLoopback, server->BootpPort()));
    // Once the request is handled the replies are already queued, so the loop reads with a zero
    // timeout and stops at the first read that is not a whole message.
    ASSERT_TRUE(zv::test::WaitUntil([&] { return server->GetHandled() == 1; }));
    std::vector<SocketAddress> senders;
    Bytes buffer(2048);
    SocketAddress from;
    while (m_unit.ReceiveFrom(buffer.data(), buffer.size(), &from, 0) == static_cast<int>(CBootp::kMessageSize))
        senders.push_back(from);
    EXPECT_EQ(senders,
              (std::vector<SocketAddress>{{0x7F000001, server->BootpPort()}, {0x7F000003, server->BootpPort()}}));
}

TEST_F(BootpServer, AFullRangeIsRecordedOnceAndLeavesTheUnitUnanswered)
{
    WriteFile(m_table.path / CIpAddressTable::kFileName, FullRangeText());
    auto server = Start(m_boot.Text());
    Bytes late = Request(1);
    // Changing the last byte to 0x77 makes a unit the table does not list, 02:00:00:00:1a:77,
    // which the full range cannot serve.
    late[CBootp::kHardwareAddress + 5] = 0x77;
    const std::uint8_t known[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x96};  // a unit of the table
    const auto replies = Exchange(*server, {late, late, late}, Request(2, known));
    // The three requests of that unit go unanswered; only the probe from a unit the table lists
    // comes back, with its listed address.
    ASSERT_EQ(replies.size(), 1u) << "only the probe is answered";
    EXPECT_EQ(Dotted(replies[0].data() + CBootp::kYourAddress), "192.168.0.150");
    const auto records = Records();
    // Three refusals make one record, carrying the unit's hardware address and the range that was
    // full.
    ASSERT_EQ(records.size(), 1u) << "one record of a lasting fault";
    EXPECT_NE(records[0].find("02:00:00:00:1a:77"), std::string::npos) << records[0];
    EXPECT_NE(records[0].find("192.168.0.150-192.168.0.250"), std::string::npos) << records[0];
}

TEST_F(BootpServer, ABootPathLongerThanTheFileFieldIsRecordedAndNeverHandedOut)
{
    // 120 characters of folder name alone exceed the file field, whatever the temporary folder's
    // own path is.
    const fs::path deep = m_boot.path / std::string(120, 'd');
    fs::create_directories(deep);
    auto server = Start(deep.string());
    // The record is made at start, before any request has come.
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(server->BootPath()), std::string::npos);
    const Bytes request = Request(1);
    const SocketAddress to(SocketAddress::kLoopback, server->BootpPort());
    m_unit.SendTo(request.data(), request.size(), to);
    ASSERT_TRUE(zv::test::WaitUntil([&] { return server->GetHandled() == 1; }));
    EXPECT_EQ(server->GetAnswered(), 0);
    Bytes buffer(2048);
    // With a zero timeout ReceiveFrom returns kTimeout at once when nothing is queued; GetHandled
    // was awaited first, so a reply would be there.
    EXPECT_EQ(m_unit.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 0), CSocket::kTimeout) << "no reply came";
    EXPECT_FALSE(fs::exists(m_table.path / CIpAddressTable::kFileName)) << "no address was given";
    // The refused request adds no record to the one made at start.
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(BootpServer, PortsTakenAreRecordedAndTheServerRunsWithout)
{
    // A socket without address reuse holds the port against the server's.
    CSocket holder;
    ASSERT_TRUE(holder.Create(CSocket::Udp));
    // Bound to any address at a port the system chooses; both server ports are then set to that
    // port, so each server's bind finds it in use.
    ASSERT_TRUE(holder.Bind(SocketAddress(0, 0)));
    CBootp::Settings settings;
    settings.tableFolder = m_table.Text();
    settings.bootFolder = m_boot.Text();
    settings.network.serverPort = holder.LocalAddress().port;
    settings.network.tftpPort = holder.LocalAddress().port;
    {
        CBootp server(settings);
        EXPECT_EQ(server.BootpPort(), 0);
        // The failures come in the order BOOTP, then TFTP, and no thread runs for either server.
        EXPECT_EQ(server.GetStartFailures(),
                  (std::vector<unsigned>{app::ids::BOOTP_PORT_UNAVAILABLE, app::ids::TFTP_PORT_UNAVAILABLE}));
        EXPECT_FALSE(server.IsBootpThreadRunning());
        EXPECT_FALSE(server.IsTftpThreadRunning());
        // The address table works although neither socket could be bound.
        EXPECT_TRUE(server.SetAddress(kUnitText, "192.168.0.170")) << "the table is kept all the same";
    }
    // Read after the server is destroyed; each record names its server, the port and the system's
    // text for EADDRINUSE.
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    const std::string port = "port " + std::to_string(settings.network.serverPort);
    EXPECT_NE(records[0].find("BOOTP server: UDP " + port), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("TFTP server: UDP " + port), std::string::npos) << records[1];
    EXPECT_NE(records[0].find(std::strerror(EADDRINUSE)), std::string::npos) << records[0];
}

TEST(BootpStop, StoppingWakesAndJoinsBothThreads)
{
    TempFolder table;
    CBootp::Settings settings;
    settings.tableFolder = table.Text();
    settings.bootFolder = table.Text();
    settings.network.serverPort = 0;
    settings.network.tftpPort = 0;
    // A wait far longer than the test's: only a wake ends it.
    settings.waitMs = 24 * 3600 * 1000;
    // With both threads inside a day-long wait, only the wake sent on stopping lets the destructor
    // return within the test's wait.
    auto server = std::make_unique<CBootp>(settings);
    ASSERT_TRUE(server->IsBootpThreadRunning());
    ASSERT_TRUE(server->IsTftpThreadRunning());
    std::atomic<bool> gone{false};
    // The destructor runs on a thread of its own so that a hang shows as a failed wait instead of
    // blocking the run; a thread still stuck is detached rather than joined.
    std::thread stopper([&] {
        server.reset();
        gone = true;
    });
    const bool stopped = zv::test::WaitUntil([&] { return gone.load(); });
    EXPECT_TRUE(stopped) << "the destructor still waits for a thread";
    if (stopped)
        stopper.join();
    else
        stopper.detach();
}

// ---------------------------------------------------------------------------
// In network namespaces of the test's own, on the real ports

struct SRun
{
    // Stays -1 when the program could not be started or did not exit normally.
    int code = -1;
    std::string output;
};

// Runs a program without a shell and takes what it writes to its standard
// output; its errors go nowhere.
SRun RunCapture(const std::vector<std::string>& argv)
{
    SRun run;
    int pipe[2];
    // O_CLOEXEC on both ends keeps the child from inheriting them; the dup2 onto descriptor 1
    // gives the child a copy without that flag as its standard output.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0], so names such as ip and bootpc are found as a shell
    // would find them.
    const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    char buffer[4096];
    // Reads until end of file, which comes once no process holds the write end any more; only then
    // is the child reaped.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    // The exit code is taken only for a normal exit; a signal leaves -1.
    if (started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    return run;
}

bool Installed(const std::string& program)
{
    // command -v exits with 0 only when the shell finds the program.
    return RunCapture({"sh", "-c", "command -v " + program}).code == 0;
}

// The values of bootpc's shell assignments (NAME='value').
std::map<std::string, std::string> Assignments(const std::string& output)
{
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(output)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

std::string HardwareAddressOf(const char* interface)
{
    // Any datagram socket serves as a handle for the interface ioctl; SIOCGIFHWADDR fills
    // ifr_hwaddr with the interface's hardware address.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // The request is zero-initialized and at most IFNAMSIZ-1 characters are copied, so the name
    // stays terminated.
    std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
    const bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    // An empty string when the socket or the ioctl fails; the check on NormalHardwareAddress then
    // ends the test early.
    return ok ? CIpAddressTable::HardwareAddressText(reinterpret_cast<const std::uint8_t*>(request.ifr_hwaddr.sa_data))
              : std::string();
}

// The programs the tests run in a namespace bind port 68 and change links,
// which a process keeps the right to across exec only as root: inside a
// user namespace of its own, the test's user becomes its root. Where the
// namespace is of the network alone, the test runs as root already.
struct SOutsideUser
{
    // Taken when the object is built, outside the namespace; the maps written inside are built
    // from these ids, so they must be read before entering.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();

    void BecomeRootInside() const
    {
        // Failures to open or write are passed over, so the same call serves where the namespace
        // is of the network alone.
        auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            if (::write(fd, text.data(), text.size()) < 0) {
            }
            ::close(fd);
        };
        // The kernel accepts a gid_map from an unprivileged process only once setgroups is denied,
        // so that write comes first; each map makes the one outside id root inside.
        put("/proc/self/setgroups", "deny");
        put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
};

CBootp::Settings RealPorts(const TempFolder& table, const TempFolder& boot)
{
    // Only the folders are set; the network settings keep their defaults, which the checks call
    // ports 67 and 69.
    CBootp::Settings settings;
    settings.tableFolder = table.Text();
    settings.bootFolder = boot.Text();
    return settings;
}

// bootpc sends hardware type 0 on the loopback interface: it asks over a
// veth pair, from zvb0, and the server answers from zvb1's address, whose
// broadcast leaves through zvb1 to reach it.
TEST(BootpNamespace, DebiansBootpcGetsTheTablesOrTheNextFreeAddressAndTheBootPath)
{
    // GTEST_SKIP inside the loop ends the test at the first missing program.
    for (const char* program : {"bootpc", "ip"})
        if (!Installed(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup-debian.sh)";
    TempFolder table;
    TempFolder boot;
    const SOutsideUser user;
    nettest::RunNamespaceTest([&] {
        user.BecomeRootInside();
        nettest::Checks check;
        const std::vector<std::vector<std::string>> link{
            {"ip", "link", "add", "zvb0", "type", "veth", "peer", "name", "zvb1"},
            {"ip", "link", "set", "zvb0", "up"},
            {"ip", "link", "set", "zvb1", "up"},
            {"ip", "addr", "add", "10.167.0.1/24", "dev", "zvb1"},
            {"ip", "route", "add", "255.255.255.255/32", "dev", "zvb0"},
        };
        // Every command must exit with 0 before the server starts; the failure label names a
        // command by its first words, such as "ip link add zvb0".
        for (const auto& argv : link)
            if (!check.Equal(RunCapture(argv).code, 0, "ip " + argv[1] + " " + argv[2] + " " + argv[3]))
                return check.failures;
        // The server is told of zvb1 alone as its adapter, so its replies leave from 10.167.0.1.
        CEnvironmentVariable adapters(CNetworkAdapters::kOverrideVariable, "zvb1=10.167.0.1/24");
        CBootp server(RealPorts(table, boot));
        check(server.GetStartFailures().empty(), "both servers started on ports 67 and 69");
        // The table keys on zvb0's own hardware address, since that is what bootpc sends.
        const std::string mac = HardwareAddressOf("zvb0");
        if (!check(CIpAddressTable::NormalHardwareAddress(mac).has_value(), "zvb0's hardware address: " + mac))
            return check.failures;
        const fs::path file = table.path / CIpAddressTable::kFileName;
        // Each round runs bootpc once; --returniffail and a ten-second wait make it exit instead
        // of retrying. It checks the address and boot file bootpc prints, and that the unit has
        // exactly one address, held or in the table.
        auto ask = [&](const std::string& expected, const std::string& round) {
            const SRun run =
                RunCapture({"bootpc", "--dev", "zvb0", "--bootfile", "NVU", "--returniffail", "--timeoutwait", "10"});
            auto values = Assignments(run.output);
            check.Equal(run.code, 0, round + ": bootpc succeeded:\n" + run.output);
            check.Equal(values["IPADDR"], expected, round + ": IPADDR " + values["IPADDR"] + ", not " + expected);
            check.Equal(values["BOOTFILE"], server.BootPath(), round + ": BOOTFILE " + values["BOOTFILE"]);
            const auto entries = server.Table().Entries();
            const auto held = server.Table().Held();
            if (check.Equal(entries.size() + held.size(), 1u, round + ": one address for the unit"))
                check.Equal(server.Table().Find(mac), expected, round + ": one address for the unit");
        };
        ask("192.168.0.150", "a new unit");
        ask("192.168.0.150", "the same unit again");
        // The third round must receive .177, showing that an address set in the table wins over
        // the next free one.
        check(server.SetAddress(mac, "192.168.0.177"), "address set");
        ask("192.168.0.177", "the address the table was given");
        return check.failures;
    });
}

TEST(BootpNamespace, OnlyTheGoodOfScapysRequestsIsAnswered)
{
    // The import is checked with the same interpreter that runs the request script below.
    if (RunCapture({"/usr/bin/python3", "-c", "import scapy.layers.dhcp"}).code != 0)
        GTEST_SKIP() << "python3-scapy is not installed (scripts/setup-debian.sh)";
    TempFolder table;
    TempFolder boot;
    const SOutsideUser user;
    nettest::RunNamespaceTest([&] {
        user.BecomeRootInside();
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcasts routed to loopback"))
            return check.failures;
        CEnvironmentVariable adapters(CNetworkAdapters::kOverrideVariable, "lo=127.0.0.1/8");
        CBootp server(RealPorts(table, boot));
        check(server.GetStartFailures().empty(), "both servers started on ports 67 and 69");
        const SRun run = RunCapture({"/usr/bin/python3", ZELVAR_BOOTP_REQUESTS});
        const std::vector<std::string> expected{
            "reply good yiaddr=192.168.0.150 siaddr=0.0.0.0 file=" + server.BootPath() + " size=300", "done"};
        check.Equal(run.code, 0, "the replies:\n" + run.output);
        check.Equal(Lines(run.output), expected, "the replies:\n" + run.output);
        // Only 02:00:00:00:00:09, the unit of the one good request, holds an address.
        check.Equal(server.Table().Held(), std::vector<sIp>{{"02:00:00:00:00:09", "192.168.0.150"}},
                    "the good request's unit alone held");
        check(!fs::exists(table.path / CIpAddressTable::kFileName), "nothing written before its boot file is loaded");
        return check.failures;
    });
}

// The unit told to restart asks for its address and loads its boot file as
// the address change of unit discovery has it: the table holds the new
// address, "RES" goes to the unit, and it answers at that address.
TEST(BootpNamespace, TheSimulatedUnitBootsByBootpAndTftpAndAnswersAtItsNewAddress)
{
    TempFolder table;
    TempFolder boot;
    // 1300 bytes whose values change with position: three 512-byte blocks, the last of 276 bytes,
    // so a block lost, repeated or out of order would not compare equal.
    std::string image(1300, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 3);
    WriteFile(boot.path / CBootp::kBootFileName, image);
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcasts routed to loopback"))
            return check.failures;
        CEnvironmentVariable adapters(CNetworkAdapters::kOverrideVariable, "lo=127.0.0.1/8");
        CBootp server(RealPorts(table, boot));
        check(server.GetStartFailures().empty(), "both servers started on ports 67 and 69");
        CNvuSimulator::Settings settings;
        settings.address = 0x7F000002;
        settings.port = 0;
        settings.tftpPort = 0;
        settings.bootAfterReset = true;
        CNvuSimulator unit(settings);
        if (!check(unit.Start(), "the unit started"))
            return check.failures;
        std::uint8_t hardware[6];
        unit.GetHardwareAddress(hardware);
        check(server.SetAddress(CIpAddressTable::HardwareAddressText(hardware), "127.0.0.9"), "the new address set");

        CSocket program;
        program.Create(CSocket::Udp);
        program.Bind(SocketAddress(SocketAddress::kLoopback, 0));
        // A 12-byte message with 12 in byte 0, the command "RES" at offset 4 and 1 in byte 8.
        Bytes reset(12, 0);
        reset[0] = 12;
        std::memcpy(reset.data() + 4, "RES", 3);
        reset[8] = 1;
        program.SendTo(reset.data(), reset.size(), SocketAddress(0x7F000002, unit.GetPort()));
        // Waits for the boot to end either way, then requires a success, so a failed boot shows as
        // its own check rather than as a timeout.
        check(zv::test::WaitUntil([&] { return unit.GetBoots() + unit.GetFailedBoots() > 0; }), "the unit booted");
        check.Equal(unit.GetBoots(), 1, "the boot succeeded");
        check.Equal(unit.GetAddress(), 0x7F000009u, "the unit is at " + SocketAddress::IpText(unit.GetAddress()));
        check.Equal(unit.GetBootFileName(), server.BootPath(), "it asked for " + unit.GetBootFileName());
        const Bytes loaded = unit.GetBootFile();
        check.Equal(std::string(loaded.begin(), loaded.end()), image, "it loaded the boot file whole");
        check(zv::test::WaitUntil([&] { return server.Tftp().GetCounters().served.load() == 1; }),
              "the TFTP server served it");

        // "VR" goes to the new address; the loop skips other datagrams until one carries "VA" and
        // two zero bytes at offset 4, and passes only if that one came from 127.0.0.9.
        Bytes version(12, 0);
        version[0] = 12;
        std::memcpy(version.data() + 4, "VR", 2);
        program.SendTo(version.data(), version.size(), SocketAddress(0x7F000009, unit.GetPort()));
        bool answered = false;
        Bytes buffer(4096);
        for (;;) {
            SocketAddress from;
            const int n = program.ReceiveFrom(buffer.data(), buffer.size(), &from, 10000);
            if (n < 0)
                break;
            if (n >= 8 && std::memcmp(buffer.data() + 4, "VA\0\0", 4) == 0) {
                answered = from.ip == 0x7F000009;
                break;
            }
        }
        check(answered, "VA from the new address");
        return check.failures;
    });
}

// The flood of the address starvation on the real ports: forged requests
// (group, broadcast and all-zero addresses among them) and 101 of distinct
// units. The real unit is not answered while the range is held, is once the
// holds ran out, loads its boot file from the address it was given, and is
// written to the file only once it answered from there as a booted unit;
// the file holds it alone, also for the next start.
TEST(BootpStarvation, InANamespaceARealUnitGetsAnAddressAndKeepsItOnceItAnswersFromIt)
{
    if (!Installed("ip"))
        GTEST_SKIP() << "ip is not installed (scripts/setup-debian.sh)";
    TempFolder table;
    TempFolder boot;
    std::string image(1300, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 11 + 5);
    WriteFile(boot.path / CBootp::kBootFileName, image);
    TempFolder fetched;
    const SOutsideUser user;
    nettest::RunNamespaceTest([&] {
        user.BecomeRootInside();
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcasts routed to loopback"))
            return check.failures;
        CEnvironmentVariable adapters(CNetworkAdapters::kOverrideVariable, "lo=127.0.0.1/8");
        // Atomic because the server's threads read the clock while the test thread moves it.
        std::atomic<int> passed{0};  // seconds the test's clock moved on
        const auto base = CIpAddressTable::Clock::now();
        CBootp::Settings settings = RealPorts(table, boot);
        // The server's clock is base plus passed seconds, so holds run out when the test sets
        // passed, not as time goes by.
        settings.clock = [&] { return base + std::chrono::seconds(passed.load()); };
        const fs::path file = table.path / CIpAddressTable::kFileName;
        {
            CBootp server(settings);
            if (!check(server.GetStartFailures().empty(), "both servers started on ports 67 and 69"))
                return check.failures;
            CSocket client;
            client.Create(CSocket::Udp);
            client.SetReuseAddress(true);
            // Address reuse and broadcast on the client port let this socket take the replies the
            // server sends to port 68; a failed bind ends the test.
            client.SetBroadcast(true);
            if (!check(client.Bind(SocketAddress(0, CBootp::kClientPort)), "port 68 bound"))
                return check.failures;
            const SocketAddress to(SocketAddress::kLoopback, CBootp::kServerPort);
            // One request at a time, each handled before the next goes, so
            // that no receive buffer overflows; the reply of xid if it came.
            int sent = 0;
            // Waits until the server counts every request sent so far as handled, then drains the
            // queue with a zero timeout and keeps the reply whose big-endian xid in bytes 4 to 7
            // matches: 0x5151 must arrive as 00 00 51 51.
            auto ask = [&](std::uint32_t xid, const std::uint8_t(&hardware)[6]) -> std::optional<Bytes> {
                const Bytes request = Request(xid, hardware);
                client.SendTo(request.data(), request.size(), to);
                ++sent;
                check(zv::test::WaitUntil([&] { return server.GetHandled() == sent; }),
                      "handled " + std::to_string(sent));
                std::optional<Bytes> answer;
                Bytes buffer(2048);
                for (int n; (n = client.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 0)) >= 0;) {
                    const Bytes reply(buffer.begin(), buffer.begin() + n);
                    if (n >= 8 && reply[0] == CBootp::kReply &&
                        (std::uint32_t(reply[4]) << 24 | std::uint32_t(reply[5]) << 16 | std::uint32_t(reply[6]) << 8 |
                         reply[7]) == xid)
                        answer = reply;
                }
                return answer;
            };

            const std::uint8_t broadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
            const std::uint8_t group[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
            const std::uint8_t zero[6] = {0, 0, 0, 0, 0, 0};
            int answered = 0;
            // The broadcast, group and all-zero units are never answered, so they add nothing to
            // answered.
            for (const auto* hardware : {&broadcast, &group, &zero})
                answered += ask(1, *hardware) ? 1 : 0;
            // 101 forged units, with xids 100 to 200, take the whole range.
            for (int i = 0; i <= 100; ++i) {
                const std::uint8_t forged[6] = {0x02, 0x00, 0x00, 0x00, 0x02, static_cast<std::uint8_t>(i)};
                answered += ask(static_cast<std::uint32_t>(100 + i), forged) ? 1 : 0;
            }
            check.Equal(answered, 101, "the 101 forged units answered, the 3 others not: " + std::to_string(answered));
            check.Equal(server.GetAnswered(), 101,
                        "the 101 forged units answered, the 3 others not: " + std::to_string(answered));
            check(!fs::exists(file), "nothing of the flood written");

            // With the range held at the clock's start, the real unit gets no reply.
            check(!ask(0x5151, kUnit), "the real unit is not answered while the range is held");
            // passed is set to kHoldTime's count, which the clock above reads as seconds; the next
            // request finds every forged hold run out.
            passed = static_cast<int>(CIpAddressTable::kHoldTime.count());
            const auto reply = ask(0x5152, kUnit);
            if (!check(reply.has_value(), "the real unit answered once the holds ran out"))
                return check.failures;
            const std::string given = Dotted(reply->data() + CBootp::kYourAddress);
            check.Equal(given, "192.168.0.150", "given " + given);
            check(!fs::exists(file), "not written before its boot file is loaded");

            // The address handed out is put on lo so that the boot file can be read from it, as
            // the booted unit would.
            if (!check.Equal(RunCapture({"ip", "addr", "add", given + "/32", "dev", "lo"}).code, 0, "address on lo"))
                return check.failures;
            CTftp unit;
            std::string why;
            const fs::path into = fetched.path / CBootp::kBootFileName;
            check(unit.TftpPutFile(into.string(), given, 0, CTftp::kPort, &why), "boot file fetched: " + why);
            check.Equal(ReadFile(into), image, "the boot file whole");
            check(zv::test::WaitUntil([&] { return server.Tftp().GetCounters().served.load() == 1; }),
                  "the TFTP server served it");
            // A read of the boot file writes nothing; only ConfirmUnit with .150 and the unit's
            // own hardware address gives the file its line.
            check(!fs::exists(file), "not written for a read of the boot file");
            server.ConfirmUnit(0xC0A80096, kUnitText);
            check.Equal(ReadFile(file), "MAC=" + std::string(kUnitText) + "\tIP=192.168.0.150\r\n",
                        "the real unit alone: " + ReadFile(file));
        }
        // The server is gone once the block ends; a table loaded fresh from the folder must find
        // the real unit's line and nothing else.
        CIpAddressTable restarted(table.Text());
        if (check(restarted.Load(), "the next start knows the real unit alone"))
            check.Equal(restarted.Entries(), std::vector<sIp>{{kUnitText, "192.168.0.150"}},
                        "the next start knows the real unit alone");
        return check.failures;
    });
}

// What a host on the units' network did with forged boots: 101 requests
// under hardware addresses of its own, then a read of the boot file from
// each address handed out, as a unit loads it. Once every address became a
// line of "IpAdresses.ini" for good, and one that may send files. Now none
// reaches the file, nor may send a file, and the addresses stay held only;
// the unit's answer from its address under the hardware address it asked
// with is what keeps it.
TEST(BootpHostileTwo, ForgedBootsThatReadTheBootFileKeepNoAddressAndSendNoFile)
{
    TempFolder table;
    TempFolder boot;
    TempFolder data;
    // The test never creates this folder; counting its entries with an error code gives 0 both
    // when it is missing and when it is empty.
    const fs::path received = data.path / "received";
    std::string image(1300, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 13 + 1);
    WriteFile(boot.path / CBootp::kBootFileName, image);
    TempFolder fetched;
    nettest::RunNamespaceTest([&] {
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcasts routed to loopback"))
            return check.failures;
        CEnvironmentVariable adapters(CNetworkAdapters::kOverrideVariable, "lo=127.0.0.1/8");
        CBootp::Settings settings = RealPorts(table, boot);
        settings.receiveFolder = received.string();
        CBootp server(settings);
        if (!check(server.GetStartFailures().empty(), "both servers started on ports 67 and 69"))
            return check.failures;
        CSocket host;
        host.Create(CSocket::Udp);
        host.SetReuseAddress(true);
        host.SetBroadcast(true);
        if (!check(host.Bind(SocketAddress(0, CBootp::kClientPort)), "port 68 bound"))
            return check.failures;

        constexpr int kForged = 101;
        const SocketAddress to(SocketAddress::kLoopback, CBootp::kServerPort);
        // forged(i) is 02:00:00:00:03:i; the first request, forged(0), is handed .150, so its
        // hardware address is the one whose answer keeps the address at the end.
        auto forged = [](int i) {
            return std::array<std::uint8_t, 6>{0x02, 0x00, 0x00, 0x00, 0x03, static_cast<std::uint8_t>(i)};
        };
        // One request at a time, each handled before the next goes, so that
        // no receive buffer overflows.
        std::vector<std::string> given;
        Bytes buffer(2048);
        for (int i = 0; i < kForged; ++i) {
            std::uint8_t hardware[6];
            std::copy_n(forged(i).begin(), 6, hardware);
            const Bytes request = CNvuSimulator::MakeBootRequest(static_cast<std::uint32_t>(1000 + i), hardware);
            host.SendTo(request.data(), request.size(), to);
            if (!check(zv::test::WaitUntil([&] { return server.GetHandled() == i + 1; }), "request handled"))
                return check.failures;
            // Datagrams shorter than kMinimumSize or whose op is not kReply are skipped; each good
            // reply adds the address it hands out.
            for (int n; (n = host.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 0)) >= 0;)
                if (n >= static_cast<int>(CBootp::kMinimumSize) && buffer[0] == CBootp::kReply)
                    given.push_back(Dotted(buffer.data() + CBootp::kYourAddress));
        }
        // All 101 must be answered before the reads below make sense.
        if (!check.Equal(given.size(), std::size_t{kForged}, "forged requests answered"))
            return check.failures;

        // Each address handed out on the loopback, where the host reads the
        // boot file from it.
        int read = 0;
        for (const std::string& address : given) {
            std::uint32_t ip = 0;
            // Each address is put on lo, then the boot file is read from it; a read counts only
            // when the whole image came back.
            if (!check(SocketAddress::ParseIp(address, ip) && nettest::AddLoopbackAddress(ip), address + " on lo"))
                return check.failures;
            CTftp unit;
            std::string why;
            const fs::path into = fetched.path / CBootp::kBootFileName;
            if (unit.TftpPutFile(into.string(), address, 0, CTftp::kPort, &why) && ReadFile(into) == image)
                ++read;
        }
        check.Equal(read, kForged, "boot file read whole from every address handed out");
        check(zv::test::WaitUntil([&] { return server.Tftp().GetCounters().served.load() == kForged; }),
              "every read served");

        const fs::path file = table.path / CIpAddressTable::kFileName;
        // Lines of a missing file is empty too, so this holds whether the file was never written
        // or written empty.
        check.Equal(Lines(ReadFile(file)).size(), std::size_t{0}, "lines in " + file.string());
        check.Equal(server.Table().Entries().size(), std::size_t{0}, "entries of the table");
        check.Equal(server.Table().Held().size(), std::size_t{kForged}, "addresses held");

        // A forged address sends a file as a unit would.
        CSocket sender;
        sender.Create(CSocket::Udp);
        sender.Bind(SocketAddress(0xC0A80096, 0));
        // A TFTP write request: opcode 0 2, then the file name and the mode "octet", each ended by
        // a zero byte.
        const std::string write =
            std::string{'\0', '\2'} + "nvu4_x.xsvf" + std::string(1, '\0') + "octet" + std::string(1, '\0');
        sender.SendTo(write.data(), write.size(), SocketAddress(0xC0A80096, CTftp::kPort));
        const int n = sender.ReceiveFrom(buffer.data(), buffer.size(), nullptr, 10000);
        // The reply must be an error packet whose error code, in bytes 2 and 3, is 2.
        check(n >= 4 && buffer[1] == CTftp::Error && buffer[3] == 2, "the write refused with file not found");
        std::error_code error;
        check.Equal(std::distance(fs::directory_iterator(received, error), fs::directory_iterator()), 0,
                    "files received");

        // The unit answers from its address: under another hardware address
        // than it asked with, nothing is kept; under its own, its address.
        server.ConfirmUnit(0xC0A80096, CIpAddressTable::HardwareAddressText(forged(1).data()));
        // forged(1)'s hardware address at .150, which forged(0) holds, keeps nothing.
        check.Equal(Lines(ReadFile(file)).size(), std::size_t{0}, "lines after another unit's answer");
        server.ConfirmUnit(0xC0A80096, CIpAddressTable::HardwareAddressText(forged(0).data()));
        // The expected line keeps the '\r' of its CR LF ending, since Lines splits at line feeds
        // only.
        check.Equal(Lines(ReadFile(file)), std::vector<std::string>{"MAC=02:00:00:00:03:00\tIP=192.168.0.150\r"},
                    "the answering unit's line");
        return check.failures;
    });
}

}  // namespace
