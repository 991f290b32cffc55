/*
 * Parses and writes the hardware-to-IPv4 lines and hands out addresses from two lists: m_entries,
 * which is the file's content, and m_held, which holds addresses in memory until they expire or
 * are confirmed. GiveAddress looks in the entries first, then in the holds, then scans the range
 * for the first address that neither list uses. Confirm moves a matching hold into the entries and
 * writes the file, and SetAddress writes an entry directly and drops any holds that conflict with
 * it. Every member function that touches either list takes m_lock, and the Locked helpers expect
 * their caller to hold it. Hardware addresses are compared only in their lower-case colon form.
 */
#include "transceivers/IpAddressTable.h"

#include "platform/DurableFile.h"
#include "platform/NumberText.h"
#include "platform/Socket.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kMacKey = "MAC=";
constexpr std::string_view kIpKey = "\tIP=";
// Six two-digit bytes plus five separators.
constexpr std::size_t kHardwareTextSize = 17;

// The dotted address as we write it, when text is a unit's address: neither
// the "any" address nor the broadcast one.
std::optional<std::string> NormalIp(std::string_view text)
{
    if (text.empty() || text.size() > 15 || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::uint32_t ip = 0;
    if (!SocketAddress::ParseIp(std::string(text), ip) || ip == 0 || ip == SocketAddress::kBroadcast)
        return std::nullopt;
    // The address is rewritten through IpText, so every spelling ParseIp accepts comes out in one
    // form and the string comparisons of TakenLocked and Find match.
    return SocketAddress::IpText(ip);
}

// A hardware address as a unit's text may give it too: its bytes joined by
// "-" ("02-00-00-00-1A-2B").
std::optional<std::string> GivenHardwareAddress(std::string text)
{
    // Each third character from index 2 that is '-' becomes ':', so "02-00-00-00-1A-2B" passes as
    // "02:00:00:00:1a:2b"; mixed separators pass as well.
    if (text.size() == kHardwareTextSize)
        for (std::size_t i = 2; i < text.size(); i += 3)
            if (text[i] == '-')
                text[i] = ':';
    return CIpAddressTable::NormalHardwareAddress(text);
}

}  // namespace

// An empty m_path tells Load and WriteLocked to skip the file. "/data" gives
// "/data/IpAdresses.ini".
CIpAddressTable::CIpAddressTable(const std::string& folder)
{
    if (folder.empty())
        return;
    m_path = folder;
    if (m_path.back() != '/')
        m_path += '/';
    m_path += kFileName;
}

std::optional<std::string> CIpAddressTable::NormalHardwareAddress(std::string_view text)
{
    if (text.size() != kHardwareTextSize)
        return std::nullopt;
    std::string out(text);
    // Positions 2, 5, 8, 11 and 14 must be ':', and every other character must be a hexadecimal
    // digit, which is rewritten in lower case: "AA:0B:..." becomes "aa:0b:...".
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % 3 == 2) {
            if (out[i] != ':')
                return std::nullopt;
            continue;
        }
        const int digit = CNumberText::HexDigit(out[i]);
        if (digit < 0)
            return std::nullopt;
        out[i] = "0123456789abcdef"[digit];
    }
    return out;
}

std::string CIpAddressTable::HardwareAddressText(const std::uint8_t* bytes)
{
    char text[kHardwareTextSize + 1];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

std::vector<sIp> CIpAddressTable::Parse(std::string_view text)
{
    std::vector<sIp> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // MAC=aa:bb:cc:dd:ee:ff<TAB>IP=a.b.c.d
        if (line.substr(0, kMacKey.size()) != kMacKey)
            continue;
        line.remove_prefix(kMacKey.size());
        const auto hardware = NormalHardwareAddress(line.substr(0, kHardwareTextSize));
        // A valid hardware address proves the line has at least 17 characters, and the
        // short-circuit checks it first, so substr at 17 cannot throw.
        if (!hardware || line.substr(kHardwareTextSize, kIpKey.size()) != kIpKey)
            continue;
        const auto ip = NormalIp(line.substr(kHardwareTextSize + kIpKey.size()));
        if (!ip)
            continue;
        // The first line for a hardware address wins. Lines that repeat an IP under another
        // hardware address are kept.
        bool known = false;
        for (const sIp& entry : entries)
            known = known || entry.hardwareAddress == *hardware;
        if (!known)
            entries.push_back({*hardware, *ip});
    }
    return entries;
}

std::string CIpAddressTable::Format(const std::vector<sIp>& entries)
{
    std::string text;
    for (const sIp& entry : entries)
        text += std::string(kMacKey) + entry.hardwareAddress + std::string(kIpKey) + entry.ip + "\r\n";
    return text;
}

// Both lists are emptied first, so a reload forgets every hold, and a failed read leaves the table
// empty. A file whose existence cannot be checked returns false.
bool CIpAddressTable::Load()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_held.clear();
    if (m_path.empty())
        return true;
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec))
        return !ec;
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is expected here; only bad() means the read failed.
    if (in.bad())
        return false;
    m_entries = Parse(text);
    return true;
}

std::optional<std::string> CIpAddressTable::Find(const std::string& hardwareAddress) const
{
    const auto hardware = GivenHardwareAddress(hardwareAddress);
    std::lock_guard lock(m_lock);
    if (!hardware)
        return std::nullopt;
    for (const sIp& entry : m_entries)
        if (entry.hardwareAddress == *hardware)
            return entry.ip;
    // Expired holds are not freed here, so one past its time is still found until GiveAddress or
    // HasFreeAddress frees it.
    for (const SHold& hold : m_held)
        if (hold.unit.hardwareAddress == *hardware)
            return hold.unit.ip;
    return std::nullopt;
}

void CIpAddressTable::FreeExpiredLocked(Clock::time_point now)
{
    // A hold whose time equals now counts as expired.
    std::erase_if(m_held, [now](const SHold& hold) { return hold.until <= now; });
}

bool CIpAddressTable::TakenLocked(const std::string& ip) const
{
    for (const sIp& entry : m_entries)
        if (entry.ip == ip)
            return true;
    for (const SHold& hold : m_held)
        if (hold.unit.ip == ip)
            return true;
    return false;
}

std::optional<std::string> CIpAddressTable::GiveAddress(const std::string& hardwareAddress, Clock::time_point now)
{
    const auto hardware = NormalHardwareAddress(hardwareAddress);
    if (!hardware)
        return std::nullopt;
    std::lock_guard lock(m_lock);
    for (const sIp& entry : m_entries)
        if (entry.hardwareAddress == *hardware)
            return entry.ip;
    FreeExpiredLocked(now);
    // A repeated request keeps the hold's first time-out, so that asking
    // again and again holds no address for longer.
    for (const SHold& hold : m_held)
        if (hold.unit.hardwareAddress == *hardware)
            return hold.unit.ip;
    // Takes the lowest address that neither an entry nor a live hold uses: with .150 and .151
    // taken, a new unit gets .152.
    for (std::uint32_t ip = kFirstAddress; ip <= kLastAddress; ++ip) {
        const std::string text = SocketAddress::IpText(ip);
        if (TakenLocked(text))
            continue;
        m_held.push_back({{*hardware, text}, now + kHoldTime});
        return text;
    }
    return std::nullopt;
}

// The hold must match both the address and the hardware address, so a unit answering from an
// address other than the one it was given is not confirmed. An unreadable hardware address matches
// no hold.
bool CIpAddressTable::Confirm(std::uint32_t ip, const std::string& hardwareAddress, bool* held)
{
    const std::string text = SocketAddress::IpText(ip);
    const auto hardware = GivenHardwareAddress(hardwareAddress);
    std::lock_guard lock(m_lock);
    const auto hold = std::find_if(m_held.begin(), m_held.end(), [&](const SHold& h) {
        return hardware && h.unit.ip == text && h.unit.hardwareAddress == *hardware;
    });
    if (held)
        *held = hold != m_held.end();
    if (hold == m_held.end())
        return false;
    // The entry is added before the write, so it stays even when the write fails; a false result
    // with *held true tells the caller so.
    m_entries.push_back(hold->unit);
    m_held.erase(hold);
    return WriteLocked();
}

bool CIpAddressTable::HasFreeAddress(Clock::time_point now)
{
    std::lock_guard lock(m_lock);
    FreeExpiredLocked(now);
    for (std::uint32_t ip = kFirstAddress; ip <= kLastAddress; ++ip)
        if (!TakenLocked(SocketAddress::IpText(ip)))
            return true;
    return false;
}

std::vector<sIp> CIpAddressTable::Held() const
{
    std::lock_guard lock(m_lock);
    std::vector<sIp> held;
    for (const SHold& hold : m_held)
        held.push_back(hold.unit);
    return held;
}

bool CIpAddressTable::SetAddress(const std::string& hardwareAddress, const std::string& ip)
{
    const auto hardware = GivenHardwareAddress(hardwareAddress);
    const auto address = NormalIp(ip);
    if (!hardware || !address)
        return false;
    std::lock_guard lock(m_lock);
    bool found = false;
    for (sIp& entry : m_entries)
        if (entry.hardwareAddress == *hardware) {
            entry.ip = *address;
            found = true;
        }
    if (!found)
        m_entries.push_back({*hardware, *address});
    // The unit has its address now: what was held for it, or for another
    // unit at that address, is given up.
    std::erase_if(
        m_held, [&](const SHold& hold) { return hold.unit.hardwareAddress == *hardware || hold.unit.ip == *address; });
    return WriteLocked();
}

bool CIpAddressTable::Write()
{
    std::lock_guard lock(m_lock);
    return WriteLocked();
}

// A table without a path counts as written. A failure to create the folder is not checked; the
// result of Replace alone decides the return, 0 meaning success.
bool CIpAddressTable::WriteLocked()
{
    if (m_path.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    return CDurableFile::Replace(m_path, Format(m_entries)) == 0;
}

std::vector<sIp> CIpAddressTable::Entries() const
{
    std::lock_guard lock(m_lock);
    return m_entries;
}
