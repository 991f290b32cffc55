/*
 * Finds transceiver units on the network and turns their answers into channel entries of the
 * installation's list, and changes a unit's network address. Discover broadcasts a request from
 * each network adapter and passes every answer to TakeAnswer. TakeAnswer reads the answer as an
 * NVU or an HXU version answer and builds entries from the transceiver list file. QueryDeckUnit
 * asks the configured deck unit over TCP and builds its GEO entries. The address changes use
 * either the HXU's own telegram or the BOOTP table plus a reset. Both end in MoveEntries, which
 * readdresses every entry of the unit and rewrites the installed ones. All of this works on the
 * shared installation, the broadcast address and the wait time.
 */
#include "transceivers/UnitDiscovery.h"

#include "base/AppIds.h"
#include "base/EchosounderError.h"
#include "base/ModelTable.h"
#include "base/Status.h"
#include "base/StringHelpers.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/NumberText.h"
#include "platform/Socket.h"
#include "transceivers/HXU.h"
#include "transceivers/TrList.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverTraits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

// The installation's reports name the installation as their source, as the
// operator knows it.
#define INSTALLATION_FATAL(...) EchosounderFatalError("TransceiverInstallation", __LINE__, __VA_ARGS__)

namespace {

// Texts shown to the operator in message boxes.
constexpr const char* kNotDescribed = "Sorry,transceiver description not found!";
constexpr const char* kInvalidAddress = "Invalid IP Address !";

// CR and LF each end a line, so a CRLF pair yields an empty line in between, which the line loops
// pass over.
bool IsEol(char c)
{
    return c == '\r' || c == '\n';
}

// A zero-terminated text from at, no further than end nor than the bytes
// received: what lies beyond them was never sent.
std::string FieldText(const BYTE* data, std::size_t size, std::size_t at, std::size_t end)
{
    // Example: with size 100, at 44 and end = size, the text runs from byte 44 to the first NUL,
    // or to byte 99 when there is none. An at past the data gives an empty string.
    end = std::min(end, size);
    if (at >= end)
        return {};
    const auto* p = reinterpret_cast<const char*>(data + at);
    const void* nul = std::memchr(p, 0, end - at);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : static_cast<std::ptrdiff_t>(end - at));
}

std::uint32_t Get32(const BYTE* p)
{
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(CUnitDiscovery::Bytes& b, std::size_t at, std::uint32_t v)
{
    // Little-endian again. The caller must have sized b to hold at + 4 bytes.
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i) & 0xFF);
}

// The rest of the line after the first occurrence of word, trimmed.
std::optional<std::string> RestOfLine(const std::string& text, std::string_view word, std::size_t from = 0)
{
    // Only the first hit of word counts, and from lets a search begin after a heading. Example:
    // "Serial no.: 1234" with word "Serial no." gives ": 1234", and LeadingInteger later skips the
    // colon.
    const std::size_t hit = text.find(word, from);
    if (hit == std::string::npos)
        return std::nullopt;
    std::size_t end = hit + word.size();
    const std::size_t begin = end;
    while (end < text.size() && !IsEol(text[end]))
        ++end;
    return TrimBlanks(std::string_view(text).substr(begin, end - begin));
}

// The decimal number at the start of s, after blanks and a colon.
std::optional<long> LeadingInteger(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (IsBlankChar(s[i]) || s[i] == ':'))
        ++i;
    long v = 0;
    // from_chars stops at the first character that is not a digit, so ": 1234 x" gives 1234. Text
    // with no digits gives empty.
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

// A positive, finite decimal number at the start of s, after blanks and a
// colon.
std::optional<double> LeadingPositive(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (IsBlankChar(s[i]) || s[i] == ':'))
        ++i;
    double v = 0.0;
    // "38.5 kHz" gives 38.5. Zero, negative, infinite and NaN values give empty, like text with no
    // number.
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v) || v <= 0.0)
        return std::nullopt;
    return v;
}

std::string Revision(const std::string& text, std::string_view software)
{
    // The revision is taken from the first "Rev" after the software's heading, which may sit on a
    // later line. Example: "PPC Embedded Software\r\nRev 1.2" gives "1.2".
    const std::size_t hit = text.find(software);
    if (hit == std::string::npos)
        return {};
    return RestOfLine(text, "Rev", hit + software.size()).value_or(std::string());
}

std::string SocketErrorText(int error)
{
    // The platform's text for a socket error code.
    return std::system_category().message(error);
}

}  // namespace

// Holds only a reference, so the installation must outlive the discovery.
CUnitDiscovery::CUnitDiscovery(CTransceiverInstallation& installation) : m_installation(installation) {}

// --- requests -----------------------------------------------------------

CUnitDiscovery::Bytes CUnitDiscovery::HxuVersionRequest()
{
    // The HXU version request is two command letters padded to four bytes.
    return {'V', 'R', 0, 0};
}

CUnitDiscovery::Bytes CUnitDiscovery::NvuVersionRequest()
{
    // NVU frames start with their own length as a little-endian word (12), and the command letters
    // follow at bytes 4 and 5.
    Bytes b(12, 0);
    Put32(b, 0, 12);
    b[4] = 'V';
    b[5] = 'R';
    return b;
}

CUnitDiscovery::Bytes CUnitDiscovery::DeckUnitStart()
{
    return {'B', 'E', 'G', 'I', 'N', 0, 0, 0};
}

// Uses the same 12-byte framing as the version request, with the word 1 at byte 8.
CUnitDiscovery::Bytes CUnitDiscovery::UnitReset()
{
    Bytes b(12, 0);
    Put32(b, 0, 12);
    b[4] = 'R';
    b[5] = 'E';
    b[6] = 'S';
    Put32(b, 8, 1);
    return b;
}

std::optional<CUnitDiscovery::Bytes> CUnitDiscovery::HxuAddressChange(const std::string& ethernetAddress,
                                                                      std::uint32_t newAddress)
{
    // Exactly 12 characters are required here, so an address written with separators is refused,
    // though ParseEthernetAddress itself would accept one.
    if (ethernetAddress.size() != 12)
        return std::nullopt;
    const auto address = ParseEthernetAddress(ethernetAddress);
    if (!address)
        return std::nullopt;
    Bytes b(16, 0);
    b[0] = 'I';
    b[1] = 'S';
    // The unit reads its address from the last digit pair on.
    for (std::size_t i = 0; i < 6; ++i)
        b[4 + i] = (*address)[5 - i];
    // The new address goes into bytes 12 to 15, most significant byte first.
    b[12] = static_cast<BYTE>(newAddress >> 24);
    b[13] = static_cast<BYTE>(newAddress >> 16 & 0xFF);
    b[14] = static_cast<BYTE>(newAddress >> 8 & 0xFF);
    b[15] = static_cast<BYTE>(newAddress & 0xFF);
    return b;
}

// --- answers ------------------------------------------------------------

std::optional<CUnitDiscovery::NvuVersionAnswer> CUnitDiscovery::ReadNvuVersionAnswer(const BYTE* data, std::size_t size)
{
    // The answer is read only up to the receive buffer's size. It must have at least 8 bytes and
    // carry "VA" and two NULs at byte 4. The serial is zero when the answer is shorter than 24
    // bytes, and the information text runs from byte 44 to the end.
    size = std::min(size, kReplyBufferSize);
    if (!data || size < 8 || std::memcmp(data + 4, "VA\0\0", 4) != 0)
        return std::nullopt;
    NvuVersionAnswer a;
    a.serial = size >= 24 ? Get32(data + 20) : 0;
    a.information = FieldText(data, size, 44, size);
    return a;
}

std::optional<CUnitDiscovery::HxuVersionAnswer> CUnitDiscovery::ReadHxuVersionAnswer(const BYTE* data, std::size_t size)
{
    // Fixed fields: the description at bytes 12 to 267, the information at 268 to 275, the error
    // flag at 276 and the error text from 280. A short answer leaves the fields it does not reach
    // empty or zero.
    size = std::min(size, kReplyBufferSize);
    if (!data || size < 4 || std::memcmp(data, "V\0\0\0", 4) != 0)
        return std::nullopt;
    HxuVersionAnswer a;
    a.description = FieldText(data, size, 12, 268);
    a.information = FieldText(data, size, 268, 276);
    a.errorFlag = size >= 280 ? Get32(data + 276) : 0;
    a.errorText = FieldText(data, size, 280, size);
    return a;
}

CUnitDiscovery::NvuUnitText CUnitDiscovery::ReadNvuUnitText(const std::string& text)
{
    NvuUnitText t;
    // The serial stays empty when the key is missing or no number follows it.
    if (auto serial = RestOfLine(text, "Serial no."))
        t.serial = LeadingInteger(*serial);
    t.ethernet = RestOfLine(text, "Ethernet:").value_or(std::string());
    t.embeddedRevision = Revision(text, "PPC Embedded Software");
    t.downloadRevision = Revision(text, "PPC Download Software");
    // "Board n: f kHz", one line per board.
    std::size_t pos = 0;
    // pos = end + 1 steps over a single CR or LF, so a CRLF pair leaves an empty line, which
    // matches no board.
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !IsEol(text[end]))
            ++end;
        const std::string line = TrimBlanks(std::string_view(text).substr(pos, end - pos));
        // A starts-with test. "Board 2: 38 kHz" yields 38. A board line with no valid number after
        // its colon adds nothing, so boardKHz holds only the boards that could be read.
        if (line.rfind("Board", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos)
                if (auto kHz = LeadingPositive(std::string_view(line).substr(colon + 1)))
                    t.boardKHz.push_back(*kHz);
        }
        pos = end + 1;
    }
    return t;
}

CUnitDiscovery::DeckUnitText CUnitDiscovery::ReadDeckUnitText(const std::string& text)
{
    DeckUnitText t;
    // Uses the same serial and Ethernet keys as the NVU text, plus a version and a frequency line.
    if (auto serial = RestOfLine(text, "Serial no."))
        t.serial = LeadingInteger(*serial);
    t.ethernet = RestOfLine(text, "Ethernet:").value_or(std::string());
    t.version = RestOfLine(text, "Version:").value_or(std::string());
    if (auto frequency = RestOfLine(text, "Frequency:"))
        t.frequencyKHz = LeadingPositive(*frequency);
    return t;
}

std::optional<std::array<BYTE, 6>> CUnitDiscovery::ParseEthernetAddress(const std::string& text)
{
    // Takes hex digits, high nibble first, and passes over '-', ':', '.' and blanks.
    // "00-1A-2B-3C-4D-5E" gives the bytes 00 1A 2B 3C 4D 5E. Any other character, or any count of
    // digits but 12, gives empty.
    std::array<BYTE, 6> address{};
    std::size_t digits = 0;
    for (const char c : text) {
        const int v = CNumberText::HexDigit(c);
        if (v < 0) {
            if (c == '-' || c == ':' || c == '.' || IsBlankChar(c))
                continue;
            return std::nullopt;
        }
        // A thirteenth digit is refused at once, before it would write past the six bytes.
        if (digits == 12)
            return std::nullopt;
        address[digits / 2] = static_cast<BYTE>(address[digits / 2] << 4 | v);
        ++digits;
    }
    if (digits != 12)
        return std::nullopt;
    return address;
}

std::string CUnitDiscovery::HardwareAddressText(const std::array<BYTE, 6>& a)
{
    char text[18];
    // Six lowercase pairs and five colons make 17 characters, plus the NUL.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

std::optional<std::string> CUnitDiscovery::NvuHardwareAddress(const std::string& information)
{
    // The form produced here is the key of the BOOTP table. ChangeUnitAddress uses the same form,
    // so a confirmation and a later change name the same unit.
    const auto address = ParseEthernetAddress(ReadNvuUnitText(information).ethernet);
    if (!address)
        return std::nullopt;
    return HardwareAddressText(*address);
}

// --- discovery ----------------------------------------------------------

void CUnitDiscovery::Beep(unsigned hz, unsigned ms)
{
    // Goes through the installation, so the program's bell sounds.
    m_installation.Beep(hz, ms);
}

void CUnitDiscovery::Discover(WORD port, const BYTE* request, int length)
{
    // Adapters whose socket cannot be made or bound are skipped. A short send shows the error and
    // ends the whole discovery, so the remaining adapters are not asked.
    if (!request || length <= 0)
        return;
    for (const NetworkAdapter& adapter : CNetworkAdapters::List()) {
        CSocket socket;
        if (!socket.Create(CSocket::Udp))
            continue;
        if (!socket.SetBroadcast(true))
            INSTALLATION_FATAL("setsockopt() failed (%d)", socket.LastError());
        if (!socket.Bind(SocketAddress(adapter.address, kLocalDiscoveryPort)))
            continue;
        const int sent =
            socket.SendTo(request, static_cast<std::size_t>(length), SocketAddress(m_broadcast, port), m_waitMs);
        if (sent < length) {
            MessageBox(0, SocketErrorText(socket.LastError()), "", MB_OK | MB_ICONERROR);
            return;
        }
        const std::string adapterText = adapter.AddressText();
        BYTE buffer[kReplyBufferSize];
        // Each receive waits up to m_waitMs, so the loop ends only once the answers stop for that
        // long or the socket is stopped.
        for (;;) {
            SocketAddress from;
            const int n = socket.ReceiveFrom(buffer, sizeof buffer, &from, m_waitMs);
            if (n == CSocket::kTimeout || n == CSocket::kStopped)
                break;
            // Any other negative result is fatal. Every answer, from any sender, goes to
            // TakeAnswer.
            if (n < 0)
                INSTALLATION_FATAL("recvfrom() failed");
            TakeAnswer(buffer, static_cast<std::size_t>(n), from.ip, adapterText);
        }
    }
}

void CUnitDiscovery::TakeAnswer(const BYTE* data, std::size_t size, std::uint32_t sender,
                                const std::string& adapterAddress)
{
    // An answer is tried as an NVU answer first, then as an HXU answer. An answer that is neither
    // is dropped.
    if (const auto nvu = ReadNvuVersionAnswer(data, size)) {
        // A unit that booted from this PC's BOOTP server keeps the address
        // it was given once it answers from there.
        if (const auto hardware = NvuHardwareAddress(nvu->information))
            m_installation.BootAddresses().ConfirmBootAddress(*hardware, sender);
        // Units of that board word are recognised but not installed.
        if (nvu->information.find("KVL58", 1) != std::string::npos)
            return;
        // "NVU " plus eight hex digits is 12 characters, plus the NUL. Serial 0x1234 gives "NVU
        // 00001234".
        char label[16];
        std::snprintf(label, sizeof label, "NVU %08x", nvu->serial);
        BuildNvuEntries(label, sender, nvu->information, adapterAddress);
        return;
    }
    const auto hxu = ReadHxuVersionAnswer(data, size);
    if (!hxu)
        return;
    // A unit that reports an error adds no entries. The operator hears a long beep and sees its
    // error text.
    if (hxu->errorFlag != 0) {
        Beep(1000, 2000);
        CHXU::ShowUnitError(hxu->errorText);
        return;
    }
    const SounderModel model = m_installation.GetModel();
    // A model that does not take every market installs only the HXUs whose description holds its
    // market mark. Such a model without a mark is fatal.
    if (!ModelRow(model).takesAnyMarket) {
        const std::string mark = MarketSegmentMark(model);
        if (mark.empty())
            INSTALLATION_FATAL("No market segment for enumSounderType = %d", static_cast<int>(model));
        if (hxu->description.find(mark) == std::string::npos)
            return;
    }
    BuildFromTrList(hxu->description, sender, hxu->information, adapterAddress);
}

void CUnitDiscovery::QueryDeckUnit()
{
    // Nothing happens unless the deck unit is enabled and its configured address parses.
    if (!m_installation.GetEnableDeckUnit())
        return;
    std::uint32_t address = 0;
    if (!SocketAddress::ParseIp(m_installation.GetDeckUnitIp(), address))
        return;
    CSocket socket;
    if (!socket.Create(CSocket::Tcp))
        return;
    // A deck unit that does not take the connection is simply not there.
    if (socket.Connect(SocketAddress(address, kDeckUnitPort), m_waitMs) != 0)
        return;
    // After the connection, the deck unit answers a BEGIN request with its text.
    const Bytes start = DeckUnitStart();
    if (socket.Send(start.data(), start.size(), m_waitMs) != static_cast<int>(start.size()))
        return;
    char buffer[kReplyBufferSize];
    // A connection the unit breaks off gives no text, as silence does.
    const int n = socket.Receive(buffer, sizeof buffer, m_waitMs);
    socket.Close();
    if (n <= 0)
        return;
    // Only the first read's bytes are used, up to the first NUL.
    const auto* nul = static_cast<const char*>(std::memchr(buffer, 0, static_cast<std::size_t>(n)));
    const std::string text(buffer, nul ? static_cast<std::size_t>(nul - buffer) : static_cast<std::size_t>(n));
    BuildGeoEntries(text, address, m_installation.GetDeckUnitIp());
}

// --- builders -----------------------------------------------------------

void CUnitDiscovery::BuildFromTrList(const std::string& description, std::uint32_t unitAddress,
                                     const std::string& information, const std::string& pcAddress)
{
    // Without a loaded transceiver list no entries can be built.
    if (!m_installation.EnsureTrListLoaded())
        return;
    // The file builds the entries straight into the installation's channel list. An undocumented
    // HXU becomes a status message, and a missing description becomes a message box.
    const int result = m_installation.TrListFile().BuildFromTrList(description, unitAddress, information, pcAddress, {},
                                                                   m_installation.ChannelList());
    if (result == CTrListFile::kUndocumentedHxu)
        app::CStatus::PostStatusMessage(app::ids::UNDOCUMENTED_HXU);
    else if (result == CTrListFile::kNotFound)
        MessageBox(0, kNotDescribed, "", MB_OK | MB_ICONEXCLAMATION);
}

void CUnitDiscovery::BuildNvuEntries(const std::string& label, std::uint32_t unitAddress,
                                     const std::string& information, const std::string& pcAddress)
{
    if (!m_installation.EnsureTrListLoaded())
        return;
    const NvuUnitText unit = ReadNvuUnitText(information);
    const std::string hwVersion = unit.embeddedRevision + " / " + unit.downloadRevision;
    auto& list = m_installation.ChannelList();
    // Channel numbers run across all boards of the unit. If the first board gives two channels,
    // the second board starts at 3.
    int channelNo = 1;
    for (const double kHz : unit.boardKHz) {
        std::vector<std::unique_ptr<CTrList>> board;
        int result = CTrListFile::kNotFound;
        std::string block;
        // The bound keeps the int cast in range. The fraction is dropped, so 38.7 kHz looks up the
        // block "NVU 38 -H".
        if (kHz < 1e9) {
            block = "NVU " + std::to_string(static_cast<int>(kHz)) + " -H";
            result = m_installation.TrListFile().BuildFromTrList(block, unitAddress, information, pcAddress, {}, board);
        }
        // A board without a block shows a message and is skipped. It uses no channel numbers, and
        // the other boards are still built.
        if (result != CTrListFile::kBuilt) {
            MessageBox(0, kNotDescribed, "", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // Entries are built into a vector of their own first, so they are tagged with the unit's
        // data before they join the list.
        for (auto& e : board) {
            e->type = TransceiverType::NVU;
            e->transceiverId = label;
            e->channelNo = channelNo++;
            e->transducerSetting = block;
            e->ethernetAddress = unit.ethernet;
            e->hwVersion = hwVersion;
            e->FormatDescription(nullptr, TransceiverType::NVU);
            list.push_back(std::move(e));
        }
    }
}

void CUnitDiscovery::BuildGeoEntries(const std::string& information, std::uint32_t unitAddress,
                                     const std::string& deckUnitIp)
{
    if (!m_installation.EnsureTrListLoaded())
        return;
    const DeckUnitText unit = ReadDeckUnitText(information);
    std::vector<std::unique_ptr<CTrList>> channels;
    int result = CTrListFile::kNotFound;
    std::string block;
    // The frequency is written with three decimals: 200 kHz looks up "GEO 200.000 -H". A missing
    // frequency shows the same message as a missing block.
    if (unit.frequencyKHz && *unit.frequencyKHz < 1e9) {
        block = CNumberText::Format("GEO %.3f -H", *unit.frequencyKHz);
        result = m_installation.TrListFile().BuildFromTrList(block, unitAddress, information, deckUnitIp, {}, channels);
    }
    if (result != CTrListFile::kBuilt) {
        MessageBox(0, kNotDescribed, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The deck unit's address as a number names the transceiver: the tow
    // fish has no label of its own.
    const std::string id = std::to_string(unitAddress);
    // The hardware version holds the bare version string, while the information text carries it
    // with its prefix.
    const std::string text = "Geo ver. " + unit.version;
    auto& list = m_installation.ChannelList();
    int channelNo = 1;
    for (auto& channel : channels) {
        // Each channel of the block serves two channels of the unit.
        for (int twin = 0; twin < 2; ++twin) {
            // Each copy gets the next channel number: the block's first channel gives 1 and 2, its
            // second gives 3 and 4.
            auto e = std::make_unique<CTrList>(*channel);
            e->type = TransceiverType::GEO;
            e->transceiverId = id;
            e->channelNo = channelNo++;
            e->transducerSetting = block;
            e->ethernetAddress = unit.ethernet;
            e->hwVersion = unit.version;
            e->SetInformation(&text);
            // The deck unit's address stands where the other types keep the PC's address.
            e->localPcIp = deckUnitIp;
            e->FormatDescription(nullptr, TransceiverType::GEO);
            list.push_back(std::move(e));
        }
    }
}

// --- address changes ------------------------------------------------------

void CUnitDiscovery::MoveEntries(std::uint32_t oldAddress, std::uint32_t newAddress, CTrList& changed)
{
    // Collects every entry at the old address, plus the changed entry even when its address
    // differs, so the entry the operator edited always moves.
    std::vector<CTrList*> moved;
    for (auto& e : m_installation.ChannelList())
        if (e && e->unitAddress == oldAddress)
            moved.push_back(e.get());
    if (std::find(moved.begin(), moved.end(), &changed) == moved.end())
        moved.push_back(&changed);
    for (CTrList* e : moved) {
        // The old description is kept first, because FormatDescription may change it and the
        // installed entry is found by it.
        const std::string previousKey = e->description;
        e->unitAddress = newAddress;
        if (StandardTransceiverTraits(e->type).addressChange == AddressChange::UnitTelegram)
            e->FormatDescription(nullptr, e->type);
        // Only installed entries with a transducer are rewritten. The others change in the list
        // alone.
        if (e->installed && e->transducerName != "NONE")
            m_installation.RewriteChannelEntry(*e, previousKey);
    }
}

void CUnitDiscovery::ChangeHxuAddress(CTrList& entry, const std::string& typedAddress)
{
    std::uint32_t newAddress = 0;
    // A typed address that does not parse beeps and shows a message, and nothing is sent.
    if (!SocketAddress::ParseIp(typedAddress, newAddress)) {
        Beep(1000, 1000);
        MessageBox(0, kInvalidAddress, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // An unchanged address needs no telegram.
    if (newAddress == entry.unitAddress)
        return;
    if (MessageBox(0, "Change the HXU IP address?", "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    const auto datagram = HxuAddressChange(entry.ethernetAddress, newAddress);
    if (!datagram) {
        // The unit knows itself by its Ethernet address only.
        MessageBox(0, "Invalid HXU Ethernet address ????????????", "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CSocket socket;
    if (!socket.Create(CSocket::Udp))
        INSTALLATION_FATAL("socket() failed");
    if (!socket.SetBroadcast(true))
        INSTALLATION_FATAL("setsockopt() failed (%d)", socket.LastError());
    // The telegram is broadcast, and the unit picks it out by its Ethernet address.
    if (socket.SendTo(datagram->data(), datagram->size(), SocketAddress(m_broadcast, kUnitPort), m_waitMs) !=
        static_cast<int>(datagram->size())) {
        MessageBox(0, SocketErrorText(socket.LastError()), "", MB_OK | MB_ICONERROR);
        return;
    }
    BYTE buffer[kReplyBufferSize];
    SocketAddress from;
    // One answer is awaited. A timeout or error gives a negative n and counts as no response.
    const int n = socket.ReceiveFrom(buffer, sizeof buffer, &from, m_waitMs);
    socket.Close();
    if (n < 0) {
        Beep(1000, 1000);
        MessageBox(0, "No response from HXU!", "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!ReadHxuVersionAnswer(buffer, static_cast<std::size_t>(n))) {
        Beep(1000, 1000);
        MessageBox(0, "Unrecognized response from HXU!", "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The unit must answer from its new address; otherwise the entries keep the old one.
    if (from.ip != newAddress) {
        Beep(1000, 1000);
        MessageBox(0, "HXU was NOT programmed correctly!", "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Every channel of the unit moves with it.
    MoveEntries(entry.unitAddress, newAddress, entry);
    // A short beep marks success, against the long beeps of the failures.
    Beep(1000, 100);
    MessageBox(0, "HXU was  reprogrammed correctly!", "", MB_OK | MB_ICONINFORMATION);
}

void CUnitDiscovery::ChangeUnitAddress(CTrList& entry, const std::string& typedAddress)
{
    // The unit takes its address from the BOOTP server when it restarts;
    // without the server a reset would leave it with none.
    IBootAddressTable& table = m_installation.BootAddresses();
    // Without the table, the address would be changed nowhere, so nothing is done.
    if (!table.KeepsAddresses()) {
        MessageBox(0,
                   "This unit takes its IP address from the BOOTP server, which this echosounder does not run.\n"
                   "The address is not changed.",
                   "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::uint32_t newAddress = 0;
    if (!SocketAddress::ParseIp(typedAddress, newAddress)) {
        Beep(1000, 1000);
        MessageBox(0, kInvalidAddress, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (newAddress == entry.unitAddress)
        return;
    // The Ethernet address is checked before the operator is asked, because the BOOTP table is
    // keyed by it.
    const auto hardware = ParseEthernetAddress(entry.ethernetAddress);
    if (!hardware) {
        MessageBox(0, "Invalid Ethernet address \"" + entry.ethernetAddress + "\"\nThe address is not changed.", "",
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (MessageBox(0, "Change the unit IP address?", "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // If the table refuses the address, the entries are left as they were.
    if (!table.SetBootAddress(HardwareAddressText(*hardware), SocketAddress::IpText(newAddress))) {
        MessageBox(0, "The BOOTP server did not take the new address.\nThe address is not changed.", "",
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Kept because MoveEntries sets entry.unitAddress to the new address, and the reset must reach
    // the unit where it still listens.
    const std::uint32_t oldAddress = entry.unitAddress;
    MoveEntries(oldAddress, newAddress, entry);

    CSocket socket;
    if (!socket.Create(CSocket::Udp))
        INSTALLATION_FATAL("socket() failed");
    // The reset makes the unit restart and take its new address from the BOOTP server. A failed
    // send is only shown; the table and the entries already hold the new address.
    const Bytes reset = UnitReset();
    if (socket.SendTo(reset.data(), reset.size(), SocketAddress(oldAddress, kDiscoveryPort), m_waitMs) !=
        static_cast<int>(reset.size()))
        MessageBox(0, SocketErrorText(socket.LastError()), "", MB_OK | MB_ICONERROR);
}
