/*
 * Keeps the latest depth of each net sensor (numbered 1 to 3) from $PKVRP sentences read off a
 * serial line, and sends the sounder's depth back out on the same line. ParseTelegram checks a
 * sentence, converts its depth to metres and stores it with its time under the readings lock.
 * StampSensorAt classes each stored reading as none, fresh or old at a given time. The settings
 * sit under their own lock: OpenPort reads them from the kept key, StoreSettings writes them, and
 * SendDepth hands a copy to the depth line for each ping.
 */
#include "sensors/PurseSeine.h"

#include "base/StringHelpers.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"

#include <cmath>

namespace {

// The net sensors' line is read whatever the program does, replay included.
const CLiveSensorHost kAlwaysLive;

}  // namespace

CPurseSeine::CPurseSeine(const IDepthTelegramSources& sources)
    : CSerialSensor(kSettingId, kAlwaysLive, kMonitorCutAbove, kMonitorKeep),
      m_depthLine(*this, sources, {.badDepth = 1, .badChannel = 0, .closedLine = 0})
{}

CPurseSeine::~CPurseSeine()
{
    CloseSerial();
}

void CPurseSeine::OpenPort(HKEY key)
{
    KeepKey(key);
    // Starts from the settings already held, so values the key lacks keep them.
    Settings s = GetSettings();
    if (Key())
        CDepthLine::Read(Key(), s);
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    if (IsOpen())
        SetTxProtocol("ASCII");
}

void CPurseSeine::SetChannelList(const std::vector<std::string>& names)
{
    m_depthLine.SetChannels(names);
}

std::vector<std::string> CPurseSeine::GetChannelList() const
{
    return m_depthLine.Channels();
}

CPurseSeine::Settings CPurseSeine::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

bool CPurseSeine::StoreSettings(const Settings& s)
{
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    // The settings are taken even without a key; then nothing is written and the result is false.
    return Key() && CDepthLine::Write(Key(), s);
}

void CPurseSeine::ResetOutput()
{
    StoreSettings(Settings{});
}

void CPurseSeine::ParseTelegram(const CTarnMessage& message)
{
    const std::string text = TextOf(message);
    if (Monitor().IsVisible())
        Monitor().AppendText(text);
    ParseTelegram(text, message.GetTime());
}

void CPurseSeine::ParseTelegram(const std::string& text, std::uint64_t received)
{
    // $PKVRP,<1>,<2>,<3>,D,<unit>,<sensor>,<7>,<depth>,<9>,2
    //  0     1   2   3   4  5      6        7   8       9   10
    // Unit M metres, F or f fathoms; sensors 1 to 3.
    if (text.size() < 6 || text.compare(1, 4, "PKVR") != 0 || text[5] != 'P' || GetField(text, ",", 4) != "D" ||
        GetField(text, ",", 10) != "2")
        return;
    const std::string number = GetField(text, ",", 6);
    // Only one digit from 1 to 3 passes; "0", "4" or "10" is dropped.
    if (number.size() != 1 || number[0] < '1' || number[0] > '3')
        return;
    const std::string unit = GetField(text, ",", 5);
    double factor = 0.0;
    if (unit == "M")
        factor = 1.0;
    else if (unit == "F" || unit == "f")
        factor = kFathom;
    else
        return;
    // An empty or unreadable depth keeps the previous reading; so does one
    // that only the fathoms' factor carries past the largest double.
    double value = 0.0;
    // A depth "12.5" in F becomes 12.5 × 1.8288 = 22.86 m.
    if (!CNumberText::TryParseDouble(GetField(text, ",", 8), value) || !std::isfinite(value * factor))
        return;
    // Sensor "2" lands in slot 1.
    const std::size_t sensor = static_cast<std::size_t>(number[0] - '1');
    std::lock_guard lock(m_readingsLock);
    m_readings.depth[sensor] = value * factor;
    // A reception time of 0 is stamped with the current time.
    m_readings.time[sensor] = received != 0 ? received : CFileTime::Now();
    if (Monitor().IsVisible())
        Monitor().NotifyValues();
}

CPurseSeine::Readings CPurseSeine::GetReadings() const
{
    std::lock_guard lock(m_readingsLock);
    return m_readings;
}

void CPurseSeine::StampSensor(int states[kSensors], double depths[kSensors]) const
{
    StampSensorAt(states, depths, CFileTime::Now());
}

void CPurseSeine::StampSensorAt(int states[kSensors], double depths[kSensors], std::uint64_t now) const
{
    // One copy under the lock, so every sensor's state is judged from the same record.
    const Readings r = GetReadings();
    for (std::size_t i = 0; i < kSensors; ++i) {
        const std::uint64_t t = r.time[i];
        depths[i] = 0.0;
        if (t == 0) {
            states[i] = kNone;
            continue;
        }
        // A reading stamped ahead of now (a clock set back) counts as fresh.
        states[i] = now < t || now - t < kFreshAge ? kFresh : kOld;
        depths[i] = r.depth[i];
    }
}

int CPurseSeine::SendDepth(const std::string& channelName, int channelIndex, std::uint64_t pingTime, double depth,
                           double transducerDepth, double second, double heave)
{
    // The settings are copied for each call, so a store made during a send does not change this
    // ping's settings.
    return m_depthLine.Send(GetSettings(), channelName, channelIndex, pingTime, depth, transducerDepth, second, heave);
}

void CPurseSeine::TakeDepth(const DepthReport& r)
{
    SendDepth(r.SourceName, r.ChannelId, r.PingTime, r.Depth, r.DraughtAndOffset, r.BottomLevel, r.Heave);
}
