/*
 * CTrawl parses NMEA-style sentences from its serial line, keeps the latest trawl depth and
 * opening with their reception times, and reports them as a TrawlRecord judged against an age
 * limit that depends on the sounder model. It also passes each channel's depth on to a CDepthLine,
 * which decides whether a depth telegram goes out on this same line. Settings and readings each
 * sit in their own record behind their own mutex, and every getter returns a copy taken under that
 * lock, so callers on other threads work on one consistent snapshot. SetSettingsKey loads the
 * stored settings, StoreSettings and StoreDepthOutput replace them and make the depth line follow
 * the output switch, and each received message passes through the protected ParseTelegram overload
 * to the monitor and then to the text parser.
 */
#include "sensors/Trawl.h"

#include "base/ModelTable.h"
#include "base/RegistrySupport.h"
#include "base/StringHelpers.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "sensors/NmeaDecoder.h"

#include <cmath>

namespace {

// File times count 100-nanosecond ticks, so one second is ten million of them, and AgeLimit
// multiplies the model's seconds by this.
constexpr std::uint64_t kSecond = 10'000'000;

// The trawl's line is read whatever the program does, replay included.
const CLiveSensorHost kAlwaysLive;

// A field that holds one finite number, and nothing else.
bool Number(const std::string& field, double& value)
{
    // The result is parsed into a local so that the caller's value stays untouched on failure.
    // Text that is not a number fails, and so do NaN and the infinities: "12.5" gives 12.5, while
    // "inf" returns false and the previous reading stays.
    double v = 0.0;
    if (!CNumberText::TryParseDouble(field, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

}  // namespace

// Unlike some other sensors, the trawl answers 1 for each case that rules a telegram out. The
// depth line gets *this as its line, so its sends use this sensor's serial device.
CTrawl::CTrawl(SounderModel model, const IDepthTelegramSources& sources)
    : CSerialSensor(kSettingId, kAlwaysLive, kMonitorCutAbove, kMonitorKeep),
      m_model(model),
      m_depthLine(*this, sources, {.badDepth = 1, .badChannel = 1, .closedLine = 1})
{}

CTrawl::~CTrawl()
{
    // The line is closed here, while the members still exist, because m_depthLine refers to this
    // object as its line.
    CloseSerial();
}

void CTrawl::SetSettingsKey(HKEY key)
{
    // KeepKey comes first so that Key() below returns the new key. With a null key the reads are
    // skipped, and the current settings are stored back unchanged.
    KeepKey(key);
    // Reading starts from the current settings. With TRUE as the last argument, a value missing
    // from the key is written back with the value s already holds.
    Settings s = GetSettings();
    if (Key()) {
        CRegistrySupport reg;
        reg.GetDword(Key(), "", "Manual", s.Manual, TRUE);
        reg.GetDouble(Key(), "", "ManualOpening", s.ManualOpening, TRUE);
        CDepthLine::Read(Key(), s);
    }
    {
        // The whole record is replaced under the lock, so a reader on another thread never sees a
        // mix of old and new fields.
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    // The transmit protocol is only put when depth output is on and the device is already open.
    if (s.DepthOutput && IsOpen())
        SetTxProtocol("ASCII");
}

void CTrawl::SetChannelList(const std::vector<std::string>& names)
{
    m_depthLine.SetChannels(names);
}

std::vector<std::string> CTrawl::GetChannelList() const
{
    return m_depthLine.Channels();
}

CTrawl::Settings CTrawl::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

bool CTrawl::StoreSettings(const Settings& s)
{
    {
        std::lock_guard lock(m_settingsLock);
        // The settings take effect before the key is checked. Without a key they still hold, and
        // only the store fails with false.
        m_settings = s;
    }
    // The depth line follows the switch whether or not a key is held.
    m_depthLine.FollowSwitch(s.DepthOutput != 0);
    if (!Key())
        return false;
    CRegistrySupport reg;
    reg.SetDword(Key(), "", "Manual", s.Manual);
    reg.SetDouble(Key(), "", "ManualOpening", s.ManualOpening);
    // The return value is the depth-line write's result.
    return CDepthLine::Write(Key(), s);
}

void CTrawl::StoreDepthOutput(DWORD output, DWORD checksum, const std::string& channel)
{
    {
        std::lock_guard lock(m_settingsLock);
        // Only the three depth-output fields change. The telegram type and the manual opening keep
        // their values, and nothing is written to the registry here.
        m_settings.DepthOutput = output;
        m_settings.CheckSum = checksum;
        m_settings.ChannelSource = channel;
    }
    m_depthLine.FollowSwitch(output != 0);
}

void CTrawl::ResetData()
{
    // A default-constructed Settings clears every field before Manual is chosen, and StoreSettings
    // then writes them when a key is held.
    Settings s;
    // The models a trawl link is made for measure the opening; the others
    // take the manual one.
    s.Manual = ModelRow(m_model).trawlMeasuresOpening ? 0 : 1;
    StoreSettings(s);
}

void CTrawl::ParseTelegram(const CTarnMessage& message)
{
    // The monitor text is only built while the monitor is visible. The hex flag is atomic because
    // the dialog sets it on another thread.
    if (Monitor().IsVisible()) {
        if (m_hexMonitor.load()) {
            Monitor().AppendHex(message.GetDataPtr(), message.GetSize());
        } else {
            Monitor().AppendText(TextOf(message));
        }
    }
    // Parsing happens whether or not the monitor is shown, and it uses the message's own time
    // stamp.
    ParseTelegram(TextOf(message), message.GetTime());
}

void CTrawl::ParseTelegram(const std::string& telegram, std::uint64_t received)
{
    // $IIDBS,328.1,f,100.0,M,54.7,F   $IIDBT,...     3 the metres
    // $IIDPT,100.0,5.0                               1 below the sensor, 2 its offset
    // $IIHFB,12.5,M                                  1 the opening (talker II only)
    // A sentence whose checksum fails, or whose value is missing or no
    // number, keeps the previous reading.
    if (telegram.size() < 6 || CNmeaDecoder::ChecksumFails(telegram))
        return;
    // The text is cut at the first '*', which drops the checksum. Without a star, find returns
    // npos and the whole line is kept.
    const std::string text = telegram.substr(0, telegram.find('*'));
    // A star early in the line leaves no talker and name to read.
    if (text.size() < 6)
        return;
    // In "$IIDBT,..." positions 1–2 hold the talker and 3–5 the sentence name. Both are read at
    // fixed offsets, and the first character is not checked.
    const std::string id = text.substr(3, 3);
    const std::string talker = text.substr(1, 2);
    double value = 0.0;
    bool depth = false;
    if (id == "DBS" || id == "DBT") {
        // Field 0 is the sentence's own "$IIDBS", so in "$IIDBS,328.1,f,100.0,M" field 3 is
        // "100.0".
        if (!Number(GetField(text, ",", 3), value))
            return;
        depth = true;
    } else if (id == "DPT") {
        // "$IIDPT,100.0,5.0" gives 100.0 below the sensor plus a 5.0 offset, a depth of 105.0.
        double below = 0.0, offset = 0.0;
        const std::string offsetField = GetField(text, ",", 2);
        // An empty offset is none.
        if (!Number(GetField(text, ",", 1), below) || (!offsetField.empty() && !Number(offsetField, offset)))
            return;
        value = below + offset;
        depth = true;
    } else if (talker == "II" && id == "HFB") {
        if (!Number(GetField(text, ",", 1), value))
            return;
    } else {
        return;
    }
    // A zero reception time means none was given, so now is stamped instead. A stored 0 would read
    // as "never" in GetTrawlDataAt.
    const std::uint64_t time = received != 0 ? received : CFileTime::Now();
    std::lock_guard lock(m_readingsLock);
    // The value and its time are written together under one lock.
    if (depth) {
        m_readings.depth = value;
        m_readings.depthTime = time;
    } else {
        m_readings.opening = value;
        m_readings.openingTime = time;
    }
}

CTrawl::Readings CTrawl::GetReadings() const
{
    std::lock_guard lock(m_readingsLock);
    return m_readings;
}

std::uint64_t CTrawl::AgeLimit() const
{
    // With a 30 s limit this gives 300,000,000 ticks.
    return ModelRow(m_model).trawlAgeLimitSeconds * kSecond;
}

bool CTrawl::GetTrawlData(TrawlRecord& record) const
{
    return GetTrawlDataAt(record, CFileTime::Now());
}

bool CTrawl::GetTrawlDataAt(TrawlRecord& record, std::uint64_t now) const
{
    // The two snapshots come from separate locks, so each is consistent in itself, though they may
    // come from slightly different moments.
    const Readings r = GetReadings();
    const Settings s = GetSettings();
    const std::uint64_t limit = AgeLimit();
    // A reading stamped ahead of now (a clock set back) counts as young.
    const auto state = [&](std::uint64_t time) {
        if (time == 0)
            return TrawlRecord::kNone;
        // With a 30 s limit, a reading 29 s old is valid and one exactly 30 s old is too old,
        // because the comparison is strict. A time of 0 gives kNone.
        return now < time || now - time < limit ? TrawlRecord::kValid : TrawlRecord::kTooOld;
    };
    // The record is reset so that nothing from an earlier call remains.
    record = TrawlRecord{};
    record.depthState = state(r.depthTime);
    // A too-old value is still copied, so the caller sees it along with its state.
    if (record.depthState != TrawlRecord::kNone)
        record.depth = r.depth;
    // The manual opening is always valid, and any received opening is ignored.
    if (s.Manual) {
        record.openingState = TrawlRecord::kValid;
        record.opening = s.ManualOpening;
    } else {
        record.openingState = state(r.openingTime);
        if (record.openingState != TrawlRecord::kNone)
            record.opening = r.opening;
    }
    // The result is true when at least one value is valid. A record holding only too-old values
    // returns false but still carries them.
    return record.depthState == TrawlRecord::kValid || record.openingState == TrawlRecord::kValid;
}

int CTrawl::SendDepthTelegram(const std::string& channelName, int channelIndex, std::uint64_t pingTime, double depth,
                              double transducerDepth, double second, double heave)
{
    // A fresh settings snapshot is taken on each call, so a concurrent StoreSettings takes effect
    // from the next send.
    return m_depthLine.Send(GetSettings(), channelName, channelIndex, pingTime, depth, transducerDepth, second, heave);
}

void CTrawl::TakeDepth(const DepthReport& r)
{
    // DraughtAndOffset is passed as the transducer depth and BottomLevel as second, and the send's
    // result is dropped.
    SendDepthTelegram(r.SourceName, r.ChannelId, r.PingTime, r.Depth, r.DraughtAndOffset, r.BottomLevel, r.Heave);
}
