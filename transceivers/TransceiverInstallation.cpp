/*
 * Keeps the installed transceiver channels in the registry, one subkey per channel named by its
 * description, and serves them to the program grouped into rows by transceiver id. Each query
 * calls Refresh first, which rereads the subkeys and rebuilds the rows, so registry changes are
 * seen at once. RunInstallation gathers candidate channels from the registry, from the transceiver
 * list for a card found on the machine and from unit discovery, merges them with the installed
 * entries and runs the dialog. CommitChannels checks the dialog's choice and replaces every
 * channel subkey. Initialize must run once before the rest, and the destructor writes the deck
 * unit settings back.
 */
#include "transceivers/TransceiverInstallation.h"

#include "base/EchosounderError.h"
#include "base/ModelTable.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/Socket.h"
#include "transceivers/DRU.h"
#include "transceivers/TransceiverTraits.h"
#include "transceivers/UnitDiscovery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <strings.h>

namespace {

// One installation of the process is initialized at a time: the program's.
// It lets go when it goes, so a program made after it starts afresh.
std::atomic<bool> s_initializedOne{false};

// Registry key under the user root that holds the deck unit values and, below an optional profile,
// the channel list.
const char* const kInstallationKey = "TransceiverInstallation";
const char* const kChannelsKey = "Installed Transceiver Channels";

// An entry counts as chosen when it exists and its transducer is not named NONE; only chosen
// entries are committed.
bool Chosen(const std::unique_ptr<CTrList>& e)
{
    return e && e->transducerName != "NONE";
}

// Two channels the installation would keep as one, the later replacing the
// earlier without a word: one registry key (whose names compare without
// case), or one slot of the transceiver table.
bool HeldAsOne(const CTrList& a, const CTrList& b)
{
    // strcasecmp is used because registry key names ignore case, so "Ch1" and "CH1" would land on
    // one subkey.
    return strcasecmp(a.description.c_str(), b.description.c_str()) == 0 ||
           (a.transceiverId == b.transceiverId && a.channelNo == b.channelNo);
}

// A channel and its unit as the operator tells them apart: the card by its
// transceiver id, a unit on the network by its id and address.
std::string ChannelOfUnit(const CTrList& e)
{
    // For example "Ch1 of 123" for a card, or "Ch1 of 123 at " followed by the address for a
    // network unit.
    std::string text = e.description + " of " + e.transceiverId;
    if (!StandardTransceiverTraits(e.type).IsCard())
        text += " at " + SocketAddress::IpText(e.unitAddress);
    return text;
}

}  // namespace

CTransceiverInstallation::CTransceiverInstallation(const TRoleLink<IInstallationHost>& host,
                                                   const TRoleLink<IInstallationDialog>& dialog,
                                                   const TRoleLink<IBootAddressTable>& bootAddresses)
    : m_host(host),
      m_dialog(dialog),
      m_bootAddresses(bootAddresses),
      m_discovery(std::make_unique<CUnitDiscovery>(*this))
{}

// Releasing the process-wide flag lets a later installation initialize; the deck unit values go
// back only when Initialize opened the key.
CTransceiverInstallation::~CTransceiverInstallation()
{
    if (m_initialized)
        s_initializedOne = false;
    if (m_installationKey) {
        m_reg.SetString(m_installationKey, "", "DeckUnitIP", m_deckUnitIp);
        m_reg.SetDword(m_installationKey, "", "EnableDeckUnit", m_enableDeckUnit);
        m_reg.CloseKey(m_installationKey);
    }
}

// Number of nonempty slots, that is, channels of this transceiver that survived any restriction.
int CTransceiverInstallation::Row::UsedSlots() const
{
    int n = 0;
    for (const CTrList* s : slots)
        n += s != nullptr;
    return n;
}

void CTransceiverInstallation::Initialize()
{
    // exchange both tests and sets the process-wide flag, so a second installation, or a second
    // call on this one, is fatal.
    if (m_initialized || s_initializedOne.exchange(true))
        ECHOSOUNDER_FATAL_ERROR("Transceiver Installation initialized twice");
    m_initialized = true;
    // Opened with create set, so a first run makes the key; the deck unit values keep their
    // defaults if absent.
    m_installationKey = m_reg.OpenKey(CRegistrySupport::UserRootKey(), kInstallationKey, TRUE);
    if (m_installationKey) {
        m_reg.GetString(m_installationKey, "", "DeckUnitIP", m_deckUnitIp, TRUE);
        m_reg.GetDword(m_installationKey, "", "EnableDeckUnit", m_enableDeckUnit, TRUE);
    }
    Refresh();
}

// With profile "P" the path is the installation key, then "P", then the channels key, joined by
// backslashes; without a profile the profile level is skipped.
HKEY CTransceiverInstallation::OpenChannelsKey()
{
    HKEY root = CRegistrySupport::UserRootKey();
    if (!root)
        return nullptr;
    std::string path = kInstallationKey;
    const std::string profile = Profile();
    if (!profile.empty())
        path += "\\" + profile;
    path += "\\";
    path += kChannelsKey;
    return m_reg.OpenKey(root, path, TRUE);
}

// The list is cleared first, so it stays empty when the key cannot be opened.
void CTransceiverInstallation::ReadChannelList(std::vector<std::unique_ptr<CTrList>>& list)
{
    list.clear();
    HKEY channels = OpenChannelsKey();
    if (channels) {
        std::string name;
        for (BOOL more = m_reg.EnumFirstSubKey(channels, name); more; more = m_reg.EnumSubKey(channels, name))
            list.push_back(ReadChannelEntry(name, channels));
        m_reg.CloseKey(channels);
    }
}

void CTransceiverInstallation::Refresh()
{
    // Rows are rebuilt from scratch; any CTrList pointers held from before become invalid, because
    // m_tableEntries is replaced below.
    m_rows = {};
    m_transceiverCount = 0;
    ReadChannelList(m_tableEntries);

    int rows = 0;
    // Rows keep the order in which transceiver ids first appear, up to kMaxTransceivers; further
    // ids are dropped.
    for (const auto& e : m_tableEntries) {
        if (!e->installed)
            continue;
        bool known = false;
        for (int r = 0; r < rows; ++r)
            known = known || m_rows[static_cast<std::size_t>(r)].id == e->transceiverId;
        if (known)
            continue;
        if (rows == kMaxTransceivers)
            break;
        Row& row = m_rows[static_cast<std::size_t>(rows++)];
        row.id = e->transceiverId;
        // Each slot is indexed by channel number minus 1; numbers outside 1..kMaxChannels are left
        // out, and a later entry with the same number replaces an earlier one.
        for (const auto& other : m_tableEntries)
            if (other->installed && other->transceiverId == row.id && other->channelNo >= 1 &&
                other->channelNo <= kMaxChannels)
                row.slots[static_cast<std::size_t>(other->channelNo - 1)] = other.get();
    }
    // A row counts when it had a channel before the restriction, even if the
    // restriction leaves it none.
    int counted = 0;
    // Counted before the restriction: a row whose channels are all filtered out still counts, so
    // row indices stay the same with and without a restriction.
    for (int r = 0; r < rows; ++r)
        counted += m_rows[static_cast<std::size_t>(r)].UsedSlots() > 0;
    // Restriction keeps only slots whose description equals the restricting name.
    if (m_restrict)
        for (int r = 0; r < rows; ++r)
            for (auto& s : m_rows[static_cast<std::size_t>(r)].slots)
                if (s && s->description != m_restrictName)
                    s = nullptr;
    // Only the count is published; rows past it may exist but are never reached through the public
    // calls.
    m_transceiverCount = counted;
}

int CTransceiverInstallation::GetTransceiverCount()
{
    Refresh();
    return m_transceiverCount;
}

// Type, address, id and PC address come from the last nonempty slot of the row; channelCount is
// the number of slots after restriction.
std::optional<InstalledTransceiverInfo> CTransceiverInstallation::GetTransceiverInfo(int transceiver)
{
    Refresh();
    if (transceiver < 0 || transceiver >= m_transceiverCount)
        return std::nullopt;
    InstalledTransceiverInfo info;
    for (const CTrList* e : m_rows[static_cast<std::size_t>(transceiver)].slots) {
        if (!e)
            continue;
        info.type = e->type;
        info.unitAddress = e->unitAddress;
        info.transceiverId = e->transceiverId;
        info.localPcIp = e->localPcIp;
        if (StandardTransceiverTraits(e->type).IsCard())
            info.cardValue = static_cast<std::uint16_t>(CNumberText::ParseLong(e->hwVersion));
        ++info.channelCount;
    }
    return info;
}

// Space-separated numbers fill count places, and the last one read repeats: "1 2" with count 3
// gives 1, 2, 2.
void CTransceiverInstallation::ParseNumberList(const std::string& text, double* values, int count)
{
    std::string rest = text;
    double last = 0.0;
    bool more = true;
    for (int i = 0; i < count; ++i) {
        if (more) {
            last = CNumberText::ParseDouble(rest);
            const std::size_t blank = rest.find(' ');
            if (blank == std::string::npos)
                more = false;
            else
                rest = rest.substr(blank + 1);
        }
        values[i] = last;
    }
}

// The channel index counts nonempty slots within the row, not channel numbers: with slots 1 and 3
// filled, channel 1 is channel number 3.
std::optional<TransceiverChannelRecord> CTransceiverInstallation::GetTransceiverChannel(int transceiver, int channel)
{
    Refresh();
    if (transceiver < 0 || transceiver >= m_transceiverCount || channel < 0)
        return std::nullopt;
    // The channel's position across all rows: with 3 channels in row 0, channel 2 of row 1 is at
    // position 5; positions at or past kMaxChannels give no record.
    int position = channel;
    for (int r = 0; r < transceiver; ++r)
        position += m_rows[static_cast<std::size_t>(r)].UsedSlots();
    if (position >= kMaxChannels)
        return std::nullopt;
    const CTrList* e = nullptr;
    int seen = 0;
    for (const CTrList* s : m_rows[static_cast<std::size_t>(transceiver)].slots) {
        if (s && seen++ == channel) {
            e = s;
            break;
        }
    }
    if (!e)
        return std::nullopt;

    TransceiverChannelRecord r;
    r.channelNo = e->channelNo;
    r.description = e->description;
    r.transducerName = e->transducerName;
    r.frequency = e->frequency;
    CNumberText::TruncateToInt(e->frequencyKHz, r.frequencyKHz);
    r.beamType = e->beamType;
    // Parsed as minimum, medium and maximum power.
    double power[3];
    ParseNumberList(e->minMedMaxTxPower, power, 3);
    r.txPower = e->txPower;
    r.txPowerMaxNominal = power[2];
    r.txPowerMin = power[0];
    r.txPowerMed = power[1];
    r.txPowerMax = power[2];
    // When the channel's power is below the nominal maximum, all three are scaled down by the same
    // ratio. Example: "100 500 1000" with power 500 gives a ratio of 0.5, so 50, 250 and 500; the
    // nominal maximum stays 1000.
    if (power[2] > 0.0) {
        const double ratio = e->txPower / power[2];
        if (ratio < 1.0) {
            r.txPowerMin = power[0] * ratio;
            r.txPowerMed = power[1] * ratio;
            r.txPowerMax = e->txPower;
        }
    }
    ParseNumberList(e->sampleInterval, r.sampleInterval, 5);
    ParseNumberList(e->minMedMaxPulseLength, r.pulseLength, 5);
    ParseNumberList(e->gain, r.gain, 5);
    r.twoWayBeamAngle = e->twoWayBeamAngle;
    r.angleSensitivityAlongship = e->angleSensitivityAlongship;
    r.angleSensitivityAthwartship = e->angleSensitivityAthwartship;
    r.beamWidthAlongship = e->beamWidthAlongship;
    r.beamWidthAthwartship = e->beamWidthAthwartship;
    r.offsetAlongship = e->offsetAlongship;
    r.offsetAthwartship = e->offsetAthwartship;
    r.bandwidth = e->bandwidth;
    r.powerTranslationFile = e->powerTranslationFile;
    r.slave = e->slave;
    r.transducerImpedance = e->transducerImpedance;
    r.fpaDecimation = e->fpaDec;
    r.fpaFilterLength = e->fpaFilterLength;
    return r;
}

// Sets the address in memory and in the registry for every channel of the row, each under its own
// description key.
void CTransceiverInstallation::SetLocalPcIp(int transceiver, const std::string& address)
{
    Refresh();
    if (transceiver < 0 || transceiver >= m_transceiverCount)
        return;
    HKEY channels = OpenChannelsKey();
    if (!channels)
        return;
    for (CTrList* e : m_rows[static_cast<std::size_t>(transceiver)].slots)
        if (e) {
            e->localPcIp = address;
            m_reg.SetString(channels, e->description, "LocalPcIp", address);
        }
    m_reg.CloseKey(channels);
}

// Answers the first channel's PC address (empty if no channels) and shows a warning for each later
// channel whose address differs from it.
std::string CTransceiverInstallation::CheckNetworkCards()
{
    Refresh();
    std::string first;
    bool seen = false;
    for (int r = 0; r < m_transceiverCount; ++r)
        for (const CTrList* e : m_rows[static_cast<std::size_t>(r)].slots) {
            if (!e)
                continue;
            if (!seen) {
                first = e->localPcIp;
                seen = true;
            } else if (e->localPcIp != first) {
                MessageBox(0, "Transievers not on same Network card... Global transmitt not possible", "",
                           MB_OK | MB_ICONEXCLAMATION);
            }
        }
    return first;
}

// Nothing is written unless every check passes and the operator confirms; the entries and deck
// unit values are taken first, so they persist in memory even on refusal.
CTransceiverInstallation::CommitResult
CTransceiverInstallation::CommitChannels(std::vector<std::unique_ptr<CTrList>>& entries, DWORD enableDeckUnit,
                                         const std::string& deckUnitIp)
{
    m_enableDeckUnit = enableDeckUnit;
    m_deckUnitIp = deckUnitIp;
    // Only chosen entries count toward the limit; the NONE entries are removed later.
    const auto chosen = std::count_if(entries.begin(), entries.end(), Chosen);
    if (chosen > kMaxChannels) {
        MessageBox(0, "Max. number of transceiver channels = " + std::to_string(kMaxChannels), "",
                   MB_OK | MB_ICONEXCLAMATION);
        return kTooManyChannels;
    }
    // Each pair of chosen entries is compared once; the first clash stops the commit, because
    // writing both would silently lose one channel.
    for (auto a = entries.begin(); a != entries.end(); ++a) {
        if (!Chosen(*a))
            continue;
        for (auto b = std::next(a); b != entries.end(); ++b)
            if (Chosen(*b) && HeldAsOne(**a, **b)) {
                MessageBox(0,
                           ChannelOfUnit(**a) + "\nand " + ChannelOfUnit(**b) +
                               "\nwould be installed as one channel.\n\nEach unit needs its own Ethernet address and "
                               "TransceiverID. The installation is not changed.",
                           "", MB_OK | MB_ICONEXCLAMATION);
                return kChannelClash;
            }
    }
    if (MessageBox(0, "Do you really want to change the installation?", "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return kCancelled;
    HKEY channels = OpenChannelsKey();
    if (!channels)
        return kCancelled;
    std::string name;
    // The first subkey is deleted until none remains; a failed delete stops the loop, which would
    // otherwise return the same subkey forever.
    while (m_reg.EnumFirstSubKey(channels, name))
        if (!m_reg.DeleteKey(channels, name))
            break;
    // Null and NONE entries leave the caller's vector, so the caller sees exactly what was
    // written.
    std::erase_if(entries, [](const auto& e) { return !e || e->transducerName == "NONE"; });
    for (auto& e : entries) {
        e->installed = 1;
        WriteChannelEntry(*e, channels);
    }
    m_reg.CloseKey(channels);
    Refresh();
    // The host is told only after Refresh, so it reads the new rows.
    m_host->ChannelListsChanged();
    return kCommitted;
}

// The subkey name becomes the description. Integer fields change only when their value reads back,
// and the filter length is read as a double and truncated into its integer field.
std::unique_ptr<CTrList> CTransceiverInstallation::ReadChannelEntry(const std::string& subKey, HKEY parent)
{
    auto e = std::make_unique<CTrList>();
    e->description = subKey;
    auto str = [&](const char* name, std::string& field) { m_reg.GetString(parent, subKey, name, field, FALSE); };
    auto dw = [&](const char* name, auto& field) {
        DWORD v = static_cast<DWORD>(field);
        if (m_reg.GetDword(parent, subKey, name, v, FALSE))
            field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    };
    auto dbl = [&](const char* name, double& field) { m_reg.GetDouble(parent, subKey, name, field, FALSE); };
    str("TransceiverID", e->transceiverId);
    str("TransducerName", e->transducerName);
    str("TransducerSetting", e->transducerSetting);
    dw("HXUIPAddress", e->unitAddress);
    dw("TransceiverChannelNo", e->channelNo);
    dw("BeamType", e->beamType);
    dw("TransceiverType", e->type);
    dbl("TXPower", e->txPower);
    dbl("Frequency", e->frequency);
    str("HWversion", e->hwVersion);
    dw("MarketSegment", e->marketSegment);
    str("EthernetAddress", e->ethernetAddress);
    dbl("FrequencyKHz", e->frequencyKHz);
    str("SampleInterval", e->sampleInterval);
    str("MinMedMaxTXPower", e->minMedMaxTxPower);
    str("DRUPowerTransFileName", e->powerTranslationFile);
    str("MinMedMaxPulselength", e->minMedMaxPulseLength);
    dbl("AngleSensitivityAlongship", e->angleSensitivityAlongship);
    dbl("AngleSensitivityAthwartship", e->angleSensitivityAthwartship);
    dbl("OffsetAlongship", e->offsetAlongship);
    dbl("OffsetAthwartship", e->offsetAthwartship);
    dbl("TwoWayBeamAngle", e->twoWayBeamAngle);
    str("Gain", e->gain);
    dbl("BeamWidthAlongship", e->beamWidthAlongship);
    dbl("BeamWidthAthwartship", e->beamWidthAthwartship);
    dbl("Bandwidth", e->bandwidth);
    str("Slave", e->slave);
    dbl("FpaDec", e->fpaDec);
    double filterLength = e->fpaFilterLength;
    if (m_reg.GetDouble(parent, subKey, "FpaFlterLength", filterLength, FALSE))
        CNumberText::TruncateToInt(filterLength, e->fpaFilterLength);
    dbl("TranducerImpedance", e->transducerImpedance);
    str("LocalPcIp", e->localPcIp);
    e->installed = 1;
    return e;
}

// The description is the subkey, so two entries with equal descriptions would write into one key.
void CTransceiverInstallation::WriteChannelEntry(const CTrList& e, HKEY parent)
{
    const std::string& k = e.description;
    m_reg.SetString(parent, k, "TransceiverID", e.transceiverId);
    m_reg.SetString(parent, k, "TransducerName", e.transducerName);
    m_reg.SetString(parent, k, "TransducerSetting", e.transducerSetting);
    m_reg.SetDword(parent, k, "HXUIPAddress", e.unitAddress);
    m_reg.SetDword(parent, k, "TransceiverChannelNo", static_cast<DWORD>(e.channelNo));
    m_reg.SetDword(parent, k, "BeamType", static_cast<DWORD>(e.beamType));
    m_reg.SetDword(parent, k, "TransceiverType", static_cast<DWORD>(e.type));
    m_reg.SetDouble(parent, k, "TXPower", e.txPower);
    m_reg.SetDouble(parent, k, "Frequency", e.frequency);
    m_reg.SetString(parent, k, "HWversion", e.hwVersion);
    m_reg.SetDword(parent, k, "MarketSegment", static_cast<DWORD>(e.marketSegment));
    m_reg.SetString(parent, k, "EthernetAddress", e.ethernetAddress);
    m_reg.SetDouble(parent, k, "FrequencyKHz", e.frequencyKHz);
    m_reg.SetString(parent, k, "SampleInterval", e.sampleInterval);
    m_reg.SetString(parent, k, "MinMedMaxTXPower", e.minMedMaxTxPower);
    m_reg.SetString(parent, k, "DRUPowerTransFileName", e.powerTranslationFile);
    m_reg.SetString(parent, k, "MinMedMaxPulselength", e.minMedMaxPulseLength);
    m_reg.SetDouble(parent, k, "AngleSensitivityAlongship", e.angleSensitivityAlongship);
    m_reg.SetDouble(parent, k, "AngleSensitivityAthwartship", e.angleSensitivityAthwartship);
    m_reg.SetDouble(parent, k, "OffsetAlongship", e.offsetAlongship);
    m_reg.SetDouble(parent, k, "OffsetAthwartship", e.offsetAthwartship);
    m_reg.SetDouble(parent, k, "TwoWayBeamAngle", e.twoWayBeamAngle);
    m_reg.SetString(parent, k, "Gain", e.gain);
    m_reg.SetDouble(parent, k, "BeamWidthAlongship", e.beamWidthAlongship);
    m_reg.SetDouble(parent, k, "BeamWidthAthwartship", e.beamWidthAthwartship);
    m_reg.SetDouble(parent, k, "Bandwidth", e.bandwidth);
    m_reg.SetString(parent, k, "Slave", e.slave);
    m_reg.SetDouble(parent, k, "FpaDec", e.fpaDec);
    m_reg.SetDouble(parent, k, "FpaFlterLength", e.fpaFilterLength);
    m_reg.SetDouble(parent, k, "TranducerImpedance", e.transducerImpedance);
    m_reg.SetString(parent, k, "LocalPcIp", e.localPcIp);
}

// "read" means the file was read but holds no list; otherwise the file is missing. The text points
// at the shipped list unless the path already is that list.
std::string CTransceiverInstallation::ListTroubleText(const std::string& path, bool read)
{
    // Where to find a list: the one the program ships lies beside it.
    const std::string shipped = CTrListFile::FilePath(CPaths::ProgramFolder());
    std::string text = read ? "No transceiver list in the TrList.ini file in TrList path\n" + path +
                                  "\n\nA transceiver list begins with the line ENDCOMMENTDATA, which this file "
                                  "lacks.\n\n"
                            : "Missing TrList.ini file in TrList path\n" + path + "\n\n";
    if (path == shipped)
        return text + "That is where the transceiver list shipped with the program belongs.";
    return text + "The transceiver list shipped with the program lies at\n" + shipped +
           "\nThe registry value TrListPath names the folder that is read; empty, it is the program's folder.";
}

// Trouble is shown once per installation run; RunInstallation resets the flag. The answer is
// whether the file was read, which can be true while no list was found.
bool CTransceiverInstallation::EnsureTrListLoaded()
{
    if (m_trList.IsLoaded())
        return true;
    const bool read = m_trList.LoadTrListText(m_trListPath);
    if (!m_trList.IsLoaded() && !m_listTroubleReported) {
        MessageBox(0, ListTroubleText(m_trList.GetPath(), read), "", MB_OK | MB_ICONEXCLAMATION);
        m_listTroubleReported = true;
    }
    return read;
}

void CTransceiverInstallation::ReportTrListFindings()
{
    CTrListCheck& check = m_trList.Check();
    if (!check.HasFindings())
        return;
    // Falls back to the configured folder's file path when the list has no path of its own.
    const std::string path = m_trList.GetPath().empty() ? CTrListFile::FilePath(m_trListPath) : m_trList.GetPath();
    const std::string text = check.Message(path);
    // Cleared before showing, so a later call does not repeat the same findings.
    check.Clear();
    MessageBox(0, text, "", MB_OK | MB_ICONEXCLAMATION);
}

// An entry whose description changed is written under the new key after the old key goes; an empty
// previous key deletes nothing.
void CTransceiverInstallation::RewriteChannelEntry(const CTrList& entry, const std::string& previousKey)
{
    HKEY channels = OpenChannelsKey();
    if (!channels)
        return;
    if (previousKey != entry.description && !previousKey.empty())
        m_reg.DeleteKey(channels, previousKey);
    WriteChannelEntry(entry, channels);
    m_reg.CloseKey(channels);
}

// The address is shown with the host part masked, by the address class of the first byte:
// 0x0A000001 gives "10.xxx.xxx.xxx", and a first byte of 128 to 191 keeps two bytes.
std::string CTransceiverInstallation::MaskedAddressText(std::uint32_t address)
{
    const unsigned a = address >> 24, b = address >> 16 & 0xFF, c = address >> 8 & 0xFF;
    char text[32];
    if (a < 128)
        std::snprintf(text, sizeof text, "%u.xxx.xxx.xxx", a);
    else if (a < 192)
        std::snprintf(text, sizeof text, "%u.%u.xxx.xxx", a, b);
    else
        std::snprintf(text, sizeof text, "%u.%u.%u.xxx", a, b, c);
    return text;
}

// Zero-padded to three digits: code 7 gives "007"; a 16-bit code has at most five digits, which
// fits the buffer.
std::string CTransceiverInstallation::CardCodeText() const
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(m_cardCode));
    return text;
}

std::string CTransceiverInstallation::ProbeCard()
{
    m_cardPresent = false;
    WORD code = 0;
    DWORD io = 0, dma = 0, irq = 0;
    if (!CDRU::ReadDriverParameters(&code, &io, &dma, &irq))
        return {};
    // Models not open to every market accept a card only when the code's two low bits equal the
    // model's segment: code 6 gives segment 2.
    if (!ModelRow(m_model).takesAnyMarket) {
        const int segment = MarketSegment(m_model);
        if (segment < 0)
            ECHOSOUNDER_FATAL_ERROR("No market segment for enumSounderType = %d", static_cast<int>(m_model));
        if ((code & 3) != segment)
            return {};
    }
    // The card's parameters are kept once the card passes, even when the list holds no mapping for
    // its code, in which case no mapped id is returned.
    m_cardPresent = true;
    m_cardCode = code;
    m_cardIoAddress = io;
    m_cardDmaChannel = dma;
    m_cardIrq = irq;
    std::string mapped = CardCodeText();
    if (!m_trList.ReadMapping(mapped))
        return {};
    return mapped;
}

// Order matters: the list is read, the card probed, the registry read, card entries pruned and
// completed, units discovered, candidates merged with installed entries, and only then the dialog
// runs.
void CTransceiverInstallation::RunInstallation(int mode)
{
    m_mode = mode;
    m_channelList.clear();
    m_listTroubleReported = false;
    m_trList.Check().Clear();
    // The list is read before the card's code word is looked up in it, so
    // that the first installation of a run finds the card's transceiver as
    // every later one does.
    EnsureTrListLoaded();
    const std::string mapped = ProbeCard();

    ReadChannelList(m_channelList);
    const std::size_t registryEntries = m_channelList.size();
    int keptCardEntries = 0;
    if (m_cardPresent) {
        // With a mapped id, card entries of any other id are dropped, since they belong to a
        // different card.
        std::erase_if(m_channelList, [&](const std::unique_ptr<CTrList>& e) {
            return StandardTransceiverTraits(e->type).IsCard() && !mapped.empty() && e->transceiverId != mapped;
        });
        keptCardEntries = static_cast<int>(std::count_if(m_channelList.begin(), m_channelList.end(), [](const auto& e) {
            return StandardTransceiverTraits(e->type).IsCard();
        }));
    }
    const std::size_t firstCandidate = m_channelList.size();
    // Channels are built from the list for the card only when fewer than two card entries remain;
    // they are appended after the registry's entries.
    if (m_cardPresent && keptCardEntries < 2) {
        const CTrListFile::CardInfo card{static_cast<int>(m_cardIoAddress), static_cast<int>(m_cardDmaChannel),
                                         static_cast<int>(m_cardIrq)};
        if (m_trList.BuildFromTrList(CardCodeText(), 0, "", "", card, m_channelList) != CTrListFile::kBuilt)
            MessageBox(0, "Sorry,transceiver description not found!", "", MB_OK | MB_ICONEXCLAMATION);
    }
    // The card's channels carry the number its check compares, whether
    // they come from the list or from an earlier installation that kept
    // none.
    if (m_cardPresent)
        for (auto& e : m_channelList)
            if (StandardTransceiverTraits(e->type).IsCard())
                e->hwVersion = std::to_string(CDRU::CardIdentity(m_cardCode));

    // No wait cursor: the core has none to show, and the dialog's own
    // windows are not open yet.
    if (m_enableDeckUnit)
        m_discovery->QueryDeckUnit();
    const UnitDiscoveryRequest discovery = ModelRow(m_model).unitDiscovery;
    if (discovery == UnitDiscoveryRequest::Nvu) {
        const auto request = CUnitDiscovery::NvuVersionRequest();
        m_discovery->Discover(kDiscoveryPort, request.data(), static_cast<int>(request.size()));
    } else if (discovery == UnitDiscoveryRequest::Hxu) {
        const auto request = CUnitDiscovery::HxuVersionRequest();
        m_discovery->Discover(kUnitPort, request.data(), static_cast<int>(request.size()));
    }

    // Every candidate answered (or is the card found); installed entries
    // are found when a candidate is the same channel, which then goes, so
    // that each channel is listed once.
    for (std::size_t i = firstCandidate; i < m_channelList.size(); ++i)
        m_channelList[i]->found = 1;
    // Entries from firstCandidate on are candidates and are marked found. Each installed entry is
    // then found only if some candidate has the same setting, transceiver id and channel number,
    // takes that candidate's PC address and information, and the candidate goes.
    if (registryEntries > 0) {
        for (auto& installed : m_channelList) {
            if (!installed->installed)
                continue;
            installed->found = 0;
            for (auto& candidate : m_channelList) {
                if (candidate->installed || candidate->remove)
                    continue;
                if (candidate->transducerSetting == installed->transducerSetting &&
                    candidate->transceiverId == installed->transceiverId &&
                    candidate->channelNo == installed->channelNo) {
                    installed->localPcIp = candidate->localPcIp;
                    installed->information = candidate->information;
                    installed->found = 1;
                    candidate->remove = 1;
                }
            }
        }
        std::erase_if(m_channelList, [](const std::unique_ptr<CTrList>& e) { return e->remove != 0; });
    }

    const auto adapters = CNetworkAdapters::List();
    // Only the first adapter's address is shown, masked; with no adapters the text stays empty.
    m_maskedPcAddress = adapters.empty() ? std::string() : MaskedAddressText(adapters.front().address);
    m_dialog->Run(*this);
    // What the dialog did not show already (there may be no dialog).
    ReportTrListFindings();
}

// The way an address changes depends on the unit type: by a telegram to the unit, through the boot
// server, or not at all.
void CTransceiverInstallation::ChangeUnitAddress(CTrList& entry, const std::string& typedAddress)
{
    switch (StandardTransceiverTraits(entry.type).addressChange) {
    case AddressChange::UnitTelegram:
        m_discovery->ChangeHxuAddress(entry, typedAddress);
        break;
    case AddressChange::BootServer:
        m_discovery->ChangeUnitAddress(entry, typedAddress);
        break;
    case AddressChange::None:
        break;
    }
}
