/*
 * Moves a channel's settings between its registry key, a 20-byte settings file and the channel
 * itself. Read fills a Record from the channel's key, each value over a default, with every stored
 * number checked by CheckedStored. Save writes each record's file and copies the operator values
 * under "User". Load reads the file back and takes the "User" values into the record and the
 * channel's key, then recomputes gain and hands every record to its channel. A record without a
 * key is never read from or written to the registry.
 */
#include "transceivers/ChannelSettings.h"

#include "base/ModelTable.h"
#include "base/RegistrySupport.h"
#include "base/StateFileReport.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/EventLog.h"
#include "platform/NumberText.h"
#include "transceivers/TransceiverServices.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace {

using R = CChannelSettings::Record;

// A pulse length beyond this (seconds) is no pulse of any unit, and the
// sample-count conversions it feeds could not hold it.
constexpr double kMaxStoredPulseLength = 1.0;
// Transmit power (W) and the resolution lengths: beyond this no value is
// meant, and the transmit amplitude's conversion could not hold it.
constexpr double kMaxStoredNumber = 1e6;
// Offsets and drafts are taken as typed, whatever their size, when finite.
constexpr double kAnyFinite = std::numeric_limits<double>::max();

// A stored number that is not finite, or beyond what the code using it can
// convert, is taken as its default; the event log says which and what.
double CheckedStored(const char* key, double value, double fallback, double limit)
{
    // The limit is on the magnitude, so -2.0 fails a limit of 1.0 just as 2.0 does; NaN and
    // infinities always fail.
    if (std::isfinite(value) && std::fabs(value) <= limit)
        return value;
    if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
        ReportEvent(log, EVENTLOG_WARNING_TYPE, 0, 0,
                    {std::string("Stored channel setting ") + key + " = " + CNumberText::Format("%g", value) +
                     " is not usable; its default " + CNumberText::Format("%g", fallback) + " is taken"});
        DeregisterEventSource(log);
    }
    return fallback;
}

// Reads a stored double over its default (kept when the value is absent or
// not usable).
void ReadStoredDouble(HKEY key, const char* name, double& value, double limit = kMaxStoredNumber)
{
    // The default is kept aside before the read, so a stored value that CheckedStored rejects
    // falls back to it, not to what was read.
    const double fallback = value;
    CRegistrySupport().GetDouble(key, "", name, value, TRUE);
    value = CheckedStored(name, value, fallback, limit);
}

// Reads a stored double word over its default.
int ReadStoredDword(HKEY key, const char* name, int fallback)
{
    // Seeded with the default so that a missing value returns it; unlike doubles, no check
    // follows.
    DWORD dw = static_cast<DWORD>(fallback);
    CRegistrySupport().GetDword(key, "", name, dw, TRUE);
    return static_cast<int>(dw);
}

// A channel's settings file: i32 transceiver mode, f64 pulse length,
// f64 transmit power.
constexpr std::size_t kSettingsFileSize = 20;

// Entries of the pulse-length table before the first repeat (5 when none
// repeats): the trailing repeats only mark the end of the table.
int PulseTableLength(const double* table)
{
    // Reads entries 0 to 4, so the table needs five: {1, 2, 3, 3, 3} gives 3, and five distinct
    // values give 5.
    for (int i = 1; i < 5; ++i)
        if (table[i] == table[i - 1])
            return i;
    return 5;
}

// The values an operator chooses per channel, kept below "User".
struct UserValue
{
    const char* name;
    // Kind says which one of the three member pointers is set; the others stay null.
    enum Kind { Double, Dword, String } kind;
    double R::*d = nullptr;
    int R::*i = nullptr;
    std::string R::*s = nullptr;
    // Used only for Double values, and passed to CheckedStored.
    double limit = kMaxStoredNumber;

    void Write(CRegistrySupport& reg, HKEY key, const char* subkey, const R& r) const
    {
        if (kind == Double)
            reg.SetDouble(key, subkey, name, r.*d);
        else if (kind == Dword)
            reg.SetDword(key, subkey, name, static_cast<DWORD>(r.*i));
        else
            reg.SetString(key, subkey, name, r.*s);
    }
    // The value below "User" (the record's own where there is none) into
    // the record and under the channel's key.
    void TakeFromUser(CRegistrySupport& reg, R& r) const
    {
        if (kind == Double) {
            double value = r.*d;
            // The record's value seeds the read, so it stays when "User" has none, and it also
            // serves as the fallback when the stored one is unusable.
            reg.GetDouble(r.key, "User", name, value, FALSE);
            r.*d = CheckedStored(name, value, r.*d, limit);
        } else if (kind == Dword) {
            DWORD dw = static_cast<DWORD>(r.*i);
            reg.GetDword(r.key, "User", name, dw, FALSE);
            r.*i = static_cast<int>(dw);
        } else {
            reg.GetString(r.key, "User", name, r.*s, FALSE);
        }
        // Writing to the channel's own key (empty subkey) makes it match "User" and is where Read
        // takes its values from.
        Write(reg, r.key, "", r);
    }
};

// Order matters: WriteChannelValues writes a leading count of these entries. Transducer values and
// drafts are only checked for being finite; the FM pulse length takes the pulse limit, and the
// remaining doubles take kMaxStoredNumber.
const UserValue kUserValues[] = {
    {"TransducerDepth", UserValue::Double, &R::transducerDepth, nullptr, nullptr, kAnyFinite},
    {"TransducerZ", UserValue::Double, &R::transducerZ, nullptr, nullptr, kAnyFinite},
    {"TransducerX", UserValue::Double, &R::transducerX, nullptr, nullptr, kAnyFinite},
    {"TransducerY", UserValue::Double, &R::transducerY, nullptr, nullptr, kAnyFinite},
    {"TransducerRoll", UserValue::Double, &R::transducerRoll, nullptr, nullptr, kAnyFinite},
    {"TransducerPitch", UserValue::Double, &R::transducerPitch, nullptr, nullptr, kAnyFinite},
    {"TransducerAzimuth", UserValue::Double, &R::transducerAzimuth, nullptr, nullptr, kAnyFinite},
    {"TransducerLabel", UserValue::String, nullptr, nullptr, &R::transducerLabel},
    {"TrFixedDraft", UserValue::Double, &R::fixedDraft, nullptr, nullptr, kAnyFinite},
    {"TrVariableDraft", UserValue::Double, &R::variableDraft, nullptr, nullptr, kAnyFinite},
    {"bFMpulse", UserValue::Dword, nullptr, &R::fmPulse},
    {"FmPulseLength", UserValue::Double, &R::fmPulseLength, nullptr, nullptr, kMaxStoredPulseLength},
    {"FmResolutionLength", UserValue::Double, &R::fmResolutionLength},
    {"DoubleSampleRate", UserValue::Dword, nullptr, &R::doubleSampleRate},
    {"ResolutionLength", UserValue::Double, &R::resolutionLength},
    {"CWResolutionLength", UserValue::Double, &R::cwResolutionLength},
    {"FilterType", UserValue::Dword, nullptr, &R::filterType},
};
// Keeps the table and the count declared in the class the same size.
static_assert(std::size(kUserValues) == CChannelSettings::kUserValueCount);

// The three values of the settings file under the channel's key.
void WriteTransmitValues(CRegistrySupport& reg, const R& r)
{
    reg.SetDword(r.key, "", "enumTransceiverMode", static_cast<DWORD>(r.transceiverMode));
    reg.SetDouble(r.key, "", "PulseLength", r.pulseLength);
    reg.SetDouble(r.key, "", "TxPower", r.txPower);
}

}  // namespace

void CChannelSettings::Read(Record& r) const
{
    if (!r.key)
        return;
    // Each part fills its fields from defaults first, so a key with nothing stored still leaves a
    // complete record.
    ReadTransmitValues(r);
    ReadTransducerValues(r);
    ReadPulseValues(r);
}

void CChannelSettings::ReadTransmitValues(Record& r) const
{
    CRegistrySupport reg;
    r.transceiverMode = ReadStoredDword(r.key, "enumTransceiverMode", r.transceiverMode);
    // The middle of the table's distinct entries: with five it is index 2; with {1, 2, 3, 3, 3}
    // the length 3 gives index 1.
    const double defaultPulseLength = r.pulseLengthTable[PulseTableLength(r.pulseLengthTable) / 2];
    r.pulseLength = defaultPulseLength;
    reg.GetDouble(r.key, "", "PulseLength", r.pulseLength, TRUE);
    r.pulseLength = CheckedStored("PulseLength", r.pulseLength, defaultPulseLength, kMaxStoredPulseLength);
    // Applied after the stored value, so a pinger's pulse length overrides what was stored.
    ApplyPingerPulseLength(r);
    r.txPower = r.maxPower;
    reg.GetDouble(r.key, "", "TxPower", r.txPower, TRUE);
    r.txPower = CheckedStored("TxPower", r.txPower, r.maxPower, kMaxStoredNumber);
}

void CChannelSettings::ReadTransducerValues(Record& r)
{
    r.transducerDepth = r.transducerZ = r.transducerX = r.transducerY = 0.0;
    r.transducerRoll = -180.0;
    r.transducerPitch = r.transducerAzimuth = 0.0;
    ReadStoredDouble(r.key, "TransducerDepth", r.transducerDepth, kAnyFinite);
    ReadStoredDouble(r.key, "TransducerZ", r.transducerZ, kAnyFinite);
    ReadStoredDouble(r.key, "TransducerX", r.transducerX, kAnyFinite);
    ReadStoredDouble(r.key, "TransducerY", r.transducerY, kAnyFinite);
    ReadStoredDouble(r.key, "TransducerRoll", r.transducerRoll, kAnyFinite);
    ReadStoredDouble(r.key, "TransducerPitch", r.transducerPitch, kAnyFinite);
    ReadStoredDouble(r.key, "TransducerAzimuth", r.transducerAzimuth, kAnyFinite);
    r.transducerZMinusDepth = r.transducerZ - r.transducerDepth;
    r.transducerLabel.clear();
    CRegistrySupport().GetString(r.key, "", "TransducerLabel", r.transducerLabel, TRUE);
    r.fixedDraft = r.variableDraft = 0.0;
    ReadStoredDouble(r.key, "TrFixedDraft", r.fixedDraft, kAnyFinite);
    ReadStoredDouble(r.key, "TrVariableDraft", r.variableDraft, kAnyFinite);
}

void CChannelSettings::ReadPulseValues(Record& r) const
{
    // Cleared first, so channels of other models always end with FM pulses off, whatever is
    // stored.
    r.fmPulse = 0;
    // Only the wide-band model's channels offer FM pulses.
    if (m_services && ModelRow(m_services->GetModel()).runsWideBandUnits)
        r.fmPulse = ReadStoredDword(r.key, "bFMpulse", 0);
    r.fmPulseLength = r.fmResolutionLength = 0.0;
    ReadStoredDouble(r.key, "FmPulseLength", r.fmPulseLength, kMaxStoredPulseLength);
    ReadStoredDouble(r.key, "FmResolutionLength", r.fmResolutionLength);
    r.doubleSampleRate = ReadStoredDword(r.key, "DoubleSampleRate", 0);
    r.cwResolutionLength = r.resolutionLength = 1.0;
    ReadStoredDouble(r.key, "CWResolutionLength", r.cwResolutionLength);
    ReadStoredDouble(r.key, "ResolutionLength", r.resolutionLength);
    r.filterType = ReadStoredDword(r.key, "FilterType", 0);
}

void CChannelSettings::ApplyPingerPulseLength(Record& r) const
{
    const std::optional<double> pinger = m_services ? m_services->GetPingerPulseLength() : std::nullopt;
    // Without services or a pinger length, the stored pulse length stands.
    if (!pinger)
        return;
    // The pinger's value divided by 2000 is looked up in the pulse-length table, and the entry at
    // the index found replaces the pulse length, so the result is a value of the table.
    const int i = CTransceiver::FindTableIndex(*pinger / 2000.0, r.pulseLengthTable, 4);
    r.pulseLength = r.pulseLengthTable[i];
}

std::string CChannelSettings::FileName(const std::string& folder, const std::string& channelName)
{
    std::string name = channelName;
    for (char& c : name)
        if (std::strchr("/\\:*?\"<>|", c) && c != '\0')
            c = '_';
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name + "_T.sav";
}

void CChannelSettings::Save(const std::vector<Record*>& records, const std::string& folder) const
{
    CRegistrySupport reg;
    for (const Record* r : records) {
        // The first file not saved ends the whole save: later records get neither their file nor
        // their "User" values.
        if (!SaveFile(*r, folder))
            return;
        if (!r->key)
            continue;
        for (const UserValue& v : kUserValues)
            v.Write(reg, r->key, "User", *r);
    }
}

bool CChannelSettings::SaveFile(const Record& r, const std::string& folder)
{
    std::array<unsigned char, kSettingsFileSize> bytes{};
    CByteWriter w(bytes);
    // Fixed layout: mode at 0, pulse length at 4, power at 12, 20 bytes in all, which is the size
    // LoadFile demands.
    w.I32(0, r.transceiverMode);
    w.F64(4, r.pulseLength);
    w.F64(12, r.txPower);
    const std::string path = FileName(folder, r.channelName);
    // Cleared so that the report carries the error of this open, not an earlier one.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        CStateFileReport::NotSaved(path, errno);
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, so a failed write or flush is reported too.
    if (!out) {
        CStateFileReport::NotSaved(path, errno);
        return false;
    }
    return true;
}

void CChannelSettings::Load(const std::vector<Record*>& records, const std::string& folder) const
{
    for (Record* r : records) {
        LoadFile(*r, folder);
        LoadUserValues(*r);
    }
    // What was loaded is what the channels ping with, as after a dialog's
    // OK: the channels were given the records' values before the files were
    // read.
    for (Record* r : records) {
        // Gain is the gainTable entry at the index found for the loaded pulse length, and both
        // gains take it.
        r->gain = r->gain2 = r->gainTable[CTransceiver::FindTableIndex(r->pulseLength, r->pulseLengthTable, 4)];
        r->transducerZMinusDepth = r->transducerZ - r->transducerDepth;
        r->changed = true;
        if (r->channel)
            HandToChannel(*r->channel, *r);
    }
}

void CChannelSettings::LoadFile(Record& r, const std::string& folder) const
{
    std::ifstream in(FileName(folder, r.channelName), std::ios::binary);
    // A missing file leaves the record as it was.
    if (!in)
        return;
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only a whole record is taken; a short file keeps what the channel had.
    if (bytes.size() != kSettingsFileSize)
        return;
    CByteReader b(bytes.data(), bytes.size());
    r.transceiverMode = b.I32(0);
    // File values are checked with the record's current ones as fallback; the mode is taken
    // unchecked.
    r.pulseLength = CheckedStored("PulseLength", b.F64(4), r.pulseLength, kMaxStoredPulseLength);
    r.txPower = CheckedStored("TxPower", b.F64(12), r.txPower, kMaxStoredNumber);
    ApplyPingerPulseLength(r);
    // The file's values are written back to the key, so a later Read finds the same values.
    if (r.key) {
        CRegistrySupport reg;
        WriteTransmitValues(reg, r);
    }
}

void CChannelSettings::LoadUserValues(Record& r)
{
    // Without a key there is nowhere to read "User" from, and the record keeps its values.
    if (!r.key)
        return;
    CRegistrySupport reg;
    for (const UserValue& v : kUserValues)
        v.TakeFromUser(reg, r);
}

void CChannelSettings::WriteChannelValues(const Record& r, bool transmitValues, std::size_t userValues)
{
    if (!r.key)
        return;
    CRegistrySupport reg;
    // Without transmit values only the mode is written; pulse length and power stay as stored.
    if (transmitValues)
        WriteTransmitValues(reg, r);
    else
        reg.SetDword(r.key, "", "enumTransceiverMode", static_cast<DWORD>(r.transceiverMode));
    // Writes the first userValues entries of kUserValues to the channel's key, never more than the
    // table holds: 3 writes TransducerDepth, TransducerZ and TransducerX.
    for (std::size_t i = 0; i < userValues && i < std::size(kUserValues); ++i)
        kUserValues[i].Write(reg, r.key, "", r);
}

void CChannelSettings::HandToChannel(CChannel& channel, const Record& r)
{
    // Starting from the channel's next parameters keeps every field not set here as the channel
    // already had it.
    ChannelParameters p = channel.GetNextParameters();
    p.PulseLength = r.pulseLength;
    p.TransmitPower = r.txPower;
    p.Gain = r.gain;
    p.TransceiverMode = r.transceiverMode;
    p.FixedDraft = r.fixedDraft;
    p.VariableDraft = r.variableDraft;
    p.TransducerDepth = r.transducerDepth;
    p.TransducerZ = r.transducerZ;
    p.TransducerX = r.transducerX;
    p.TransducerY = r.transducerY;
    p.TransducerZMinusDepth = r.transducerZMinusDepth;
    p.TransducerRoll = r.transducerRoll;
    p.TransducerPitch = r.transducerPitch;
    p.TransducerAzimuth = r.transducerAzimuth;
    p.TransducerLabel = r.transducerLabel;
    p.FmPulse = r.fmPulse;
    p.FmPulseLength = r.fmPulseLength;
    p.FmResolutionLength = r.fmResolutionLength;
    p.ResolutionLength = r.resolutionLength;
    p.CwResolutionLength = r.cwResolutionLength;
    p.FilterType = r.filterType;
    p.DoubleSampleRate = r.doubleSampleRate;
    // A sample interval of zero or less means none is set, and the channel keeps its own.
    if (r.sampleInterval > 0.0)
        p.SampleInterval = r.sampleInterval;
    channel.SetChannelParameters(p);
}
