// The lobe link: replies to the menu-path commands, echo-trace telegrams and
// the monitor of received lines.
#include "outputs/Lobe.h"

#include "engine/TSDetection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// 2026-12-11 13:24:05.25 UTC.
constexpr std::uint64_t kTime = 134'100'194'452'500'000ULL;

// Keeps every text the lobe would send, in order, so a test can check both whether a reply left
// and what it said.
class CCapturingLobe final : public CLobe
{
public:
    using CLobe::CLobe;
    std::vector<std::string> sent;

protected:
    void SendText(const std::string& text) override { sent.push_back(text); }
};

// A program of version 1.2.3.4 running two channels.
class CTwoChannels final : public ILobeQueries
{
public:
    // The version is returned as text and appears after the prefix in the version reply.
    std::string FileVersion() const override { return "1.2.3.4"; }
    std::optional<SLobeChannelItems> ChannelItems(int channel) const override
    {
        // Channel indices 0 and 1 exist; any higher index has no items, so commands naming a third
        // transceiver get no reply.
        if (channel > 1)
            return std::nullopt;
        CLobe::SChannelItems c;
        // The two channels differ only in pulse length, which shows in the replies which index a
        // command reached.
        c.pulseLength = channel == 0 ? 0.000256 : 0.001024;
        c.maxPower = 2000.4;
        c.gain = 26.5;
        c.angleSensitivityAlongship = 21.9;
        c.angleSensitivityAthwartship = 21.8;
        c.beamWidthAlongship = 7.1;
        c.beamWidthAthwartship = 7.05;
        c.offsetAlongship = -0.05;
        c.offsetAthwartship = 0.125;
        return c;
    }
};

class Lobe : public ::testing::Test
{
protected:
    // Forces UTC so that TimeField's local-time conversion of kTime gives the same digits on any
    // host.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    CTwoChannels program;
    const TFixedLink<ILobeQueries> queries{program};
    CCapturingLobe lobe{queries};
};

// The field is eight digits: hours, minutes, seconds and hundredths of the local time.
TEST_F(Lobe, TimeFieldIsLocalHundredths)
{
    EXPECT_EQ(CLobe::TimeField(kTime), "13240525");
}

TEST_F(Lobe, Replies)
{
    // An empty reply means the command is not answered. A command that sets a value ("=") gets a
    // PE echo, one with no channel goes to Transceiver-1, and a leading digit after TRANSCEIVER
    // names the channel, so "3 dB" is read as channel 3.
    const std::pair<const char*, const char*> cases[] = {
        {"/TE", ""},
        {"TEST/Version", ""},
        {"/TEST MENU/Version", "PR,13240525,/TEST MENU/Version=TQ250 1.2.3.4\r\r\n"},
        {"/TEST", ""},
        {"/SER/Telegram", ""},
        {"/SER/Telegram/Format=2", "PE,13240525/SER/Telegram/Format=2\r\r\n"},
        {"/TRANSCEIVER/Transceiver-2 Menu/Pulse Length",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/Pulse Length=1.024 ms\r\r\n"},
        {"/TRANSCEIVER/Transceiver-1 Menu/Pulse Length",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-1 Menu/Pulse Length=0.256 ms\r\r\n"},
        {"/TRANSCEIVER/Bandwidth", "PR,13240525,/TRANSCEIVER MENU/Transceiver-1 Menu/Bandwidth=Unknown\r\r\n"},
        {"/TRANSCEIVER/2/Max. Power", "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/Max. Power=2000 W\r\r\n"},
        {"/TRANSCEIVER/2/TS Transd. Gain",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/TS Transd. Gain=26.50 dB\r\r\n"},
        {"/TRANSCEIVER/2/Angle Sens.Along",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/Angle Sens.Along=21.90\r\r\n"},
        {"/TRANSCEIVER/2/Angle Sens.Athw.",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/Angle Sens.Athw.=21.80\r\r\n"},
        {"/TRANSCEIVER/2/3 dB Beamw.Athw.",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/3 dB Beamw.Athw.=7.05 dg\r\r\n"},
        {"/TRANSCEIVER/2/Alongship Offset",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/Alongship Offset=-0.05 dg\r\r\n"},
        {"/TRANSCEIVER/2/Athw.ship Offset",
         "PR,13240525,/TRANSCEIVER MENU/Transceiver-2 Menu/Athw.ship Offset=0.12 dg\r\r\n"},
        // "3 dB" names the third channel, which is not there.
        {"/TRANSCEIVER/3 dB Beamw.Along", ""},
        {"/TRANSCEIVER/2/Frequency", ""},
        {"/OTHER/Version", ""},
        {"/TEST%s%n/Version%s", "PR,13240525,/TEST MENU/Version=TQ250 1.2.3.4\r\r\n"},
    };
    // Reply only returns the text; nothing is checked in sent here.
    for (const auto& [command, reply] : cases)
        EXPECT_EQ(lobe.Reply(command, kTime), reply) << command;
}

TEST_F(Lobe, EchoTraceSwitchAndTelegrams)
{
    SingleTargetRecord record;
    record.Count = 3;
    for (int i = 0; i < 3; ++i)
        record.Targets[static_cast<std::size_t>(i)] = {10.5 + i, -45.04, -47.25, 0.314, -1.5, 99.0};
    // Off at start; and without an open line nothing goes even when on.
    lobe.SendTelegram(0, kTime, record);
    // HandleCommand both switches echo-trace and sends the PE echo, which is the one entry in
    // sent.
    lobe.HandleCommand("/SER/Telegram/Echo-Trace=1", kTime);
    EXPECT_TRUE(lobe.IsEchoTraceOn());
    ASSERT_EQ(lobe.sent.size(), 1u);
    EXPECT_EQ(lobe.sent[0], "PE,13240525/SER/Telegram/Echo-Trace=1\r\r\n");
    // Even with echo-trace on, SendTelegram adds nothing here because no line is open.
    lobe.SendTelegram(0, kTime, record);
    EXPECT_EQ(lobe.sent.size(), 1u);
    lobe.HandleCommand("/SER/Telegram/Echo-Trace=0", kTime);
    EXPECT_FALSE(lobe.IsEchoTraceOn());
    // Any nonzero value, 3 included, switches echo-trace on.
    lobe.HandleCommand("/SER/Telegram/Echo-Trace=3", kTime);
    EXPECT_TRUE(lobe.IsEchoTraceOn());

    // Channel index 1 is written as E2. Each target gets its own line, and only the last line ends
    // with the doubled CR.
    EXPECT_EQ(CLobe::EchoTraceTelegram(1, kTime, record), "E2,13240525, 3,\r\n"
                                                          "  10.50,-45.0,-47.2,  0.31, -1.50,\r\n"
                                                          "  11.50,-45.0,-47.2,  0.31, -1.50,\r\n"
                                                          "  12.50,-45.0,-47.2,  0.31, -1.50,\r\r\n");
    // A negative channel, or a record with no targets, gives an empty telegram.
    EXPECT_EQ(CLobe::EchoTraceTelegram(-1, kTime, record), "");
    record.Count = 0;
    EXPECT_EQ(CLobe::EchoTraceTelegram(0, kTime, record), "");
    // A count past the record's room reads only the room.
    record.Count = 60000;
    const std::string all = CLobe::EchoTraceTelegram(0, kTime, record);
    EXPECT_EQ(all.substr(0, 20), "E1,13240525,100,\r\n  ");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 101);
}

// The monitor shows lines only while visible, and never grows past its
// limit however long the dialog takes to refresh.
TEST_F(Lobe, MonitorIsCutOnAppend)
{
    // Lines taken while the monitor is hidden are dropped, not kept for later.
    lobe.TakeLine("/TEST MENU/Version", kTime);
    EXPECT_EQ(lobe.GetMonitorText(), "");
    lobe.SetMonitorVisible(true);
    lobe.TakeLine("/TEST MENU/Version", kTime);
    lobe.TakeLine("x", kTime);
    // Lines are joined by CR LF.
    EXPECT_EQ(lobe.GetMonitorText(), "/TEST MENU/Version\r\nx");
    const std::uint64_t revision = lobe.GetMonitorRevision();
    for (int i = 0; i < 500; ++i) {
        lobe.TakeLine("/SER/Telegram/Echo-Trace=" + std::to_string(i), kTime);
        // The limit holds after every single append, not only when the dialog reads the text.
        ASSERT_LE(lobe.GetMonitorText().size(), CLobe::kMonitorLimit);
    }
    // The revision rises with appends, so a dialog can tell that the text changed without
    // comparing it.
    EXPECT_GT(lobe.GetMonitorRevision(), revision);
    const std::string text = lobe.GetMonitorText();
    // The cut keeps the newest lines: the last line taken ends the text.
    EXPECT_EQ(text.substr(text.size() - 30), "/SER/Telegram/Echo-Trace=499\r\n");
    lobe.ClearMonitor();
    EXPECT_EQ(lobe.GetMonitorText(), "");
}

}  // namespace
