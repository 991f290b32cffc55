// The depth line's rules with each sensor's answers, its send on a line that
// is closed, and its four settings through a temporary hive.
#include "sensors/DepthLine.h"

#include "base/RegistrySupport.h"
#include "platform/TempHives.h"
#include "serialcom/device/DepthTelegram.h"
#include "serialcom/device/DepthTelegramSources.h"
#include "serialcom/device/SerialDeviceLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// This is a fixed non-zero ping time for the sends, and none of the outcomes checked depend on its
// value.
constexpr std::uint64_t kStamp = 134'000'000'000'000'000ULL;

// A line that is never opened.
class CClosedLine final : public CSerialDeviceLink
{
public:
    // With no port settings and no open call, IsOpen stays false.
    CClosedLine() : CSerialDeviceLink("DepthLineTest", "", "") {}

protected:
    void ParseTelegram(const CTarnMessage&) override {}
};

// The answers each sensor gives, in the order of the rows' columns.
const CDepthLine::Answers kNavigation{.badDepth = 1, .badChannel = 1, .closedLine = std::nullopt};
// A nullopt answer means that case never stops the telegram, while a number stops it and becomes
// Send's return value: the heave sensor sends despite a negative channel index.
const CDepthLine::Answers kHeave{.badDepth = 1, .badChannel = std::nullopt, .closedLine = 0};
const CDepthLine::Answers kPurseSeine{.badDepth = 1, .badChannel = 0, .closedLine = 0};
const CDepthLine::Answers kTrawl{.badDepth = 1, .badChannel = 1, .closedLine = 1};

CDepthLine::Settings On(DWORD type)
{
    // Depth output is switched on with the given type for the channel "T38 38 kHz".
    CDepthLine::Settings s;
    s.DepthOutput = 1;
    s.DepthTelegram = type;
    s.ChannelSource = "T38 38 kHz";
    return s;
}

TEST(DepthLine, RulesWithEachSensorsAnswers)
{
    CClosedLine line;
    const IDepthTelegramSources& sources = CNoDepthTelegramSources();
    const CDepthLine navigation(line, sources, kNavigation), heave(line, sources, kHeave),
        seine(line, sources, kPurseSeine), trawl(line, sources, kTrawl);
    using O = CDepthLine::Outcome;
    // An Outcome pairs the return value with whether the telegram goes: go is 0 and sent, none is
    // 0 and skipped, fails is 1 and skipped.
    const O go{0, true}, none{0, false}, fails{1, false};
    struct Row
    {
        const char* legend;
        CDepthLine::Settings settings;
        const char* channel;
        int index;
        double depth;
        bool open;
        O navigation, heave, seine, trawl;
    };
    // The type is DBS, but the switch is off.
    CDepthLine::Settings off = On(kDepthTelegramDBS);
    off.DepthOutput = 0;
    // Types 3 and 4 go for any channel name, and a depth of 0.0 is not negative. The last two rows
    // show the order of the checks, depth first, then channel, then line: with index -1 and a
    // closed line, navigation fails on the channel while heave, which ignores the channel, reaches
    // the line and gives none.
    const Row rows[] = {
        {"output off", off, "T38 38 kHz", 0, 10.0, true, none, none, none, none},
        {"not the chosen channel", On(kDepthTelegramDBS), "Other", 0, 10.0, true, none, none, none, none},
        {"the chosen channel", On(kDepthTelegramDPT), "T38 38 kHz", 0, 10.0, true, go, go, go, go},
        {"type 3 goes for every channel", On(kDepthTelegramFixed), "Other", 1, 10.0, true, go, go, go, go},
        {"type 4 goes for every channel", On(kDepthTelegramByChannel), "Other", 0, 0.0, true, go, go, go, go},
        {"negative depth", On(kDepthTelegramDBT), "T38 38 kHz", 0, -0.5, true, fails, fails, fails, fails},
        {"no number", On(kDepthTelegramDBT), "T38 38 kHz", 0, std::nan(""), true, fails, fails, fails, fails},
        {"negative channel index", On(kDepthTelegramDBT), "T38 38 kHz", -1, 10.0, true, fails, go, none, fails},
        {"closed line", On(kDepthTelegramDBT), "T38 38 kHz", 0, 10.0, false, go, none, none, fails},
        {"the depth is asked before the line", On(kDepthTelegramDBT), "T38 38 kHz", -1, -1.0, false, fails, fails,
         fails, fails},
        {"the channel before the line", On(kDepthTelegramDBT), "T38 38 kHz", -1, 1.0, false, fails, none, none, fails},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        // All four sensors decide on the same inputs.
        EXPECT_EQ(navigation.Decide(r.settings, r.channel, r.index, r.depth, r.open), r.navigation);
        EXPECT_EQ(heave.Decide(r.settings, r.channel, r.index, r.depth, r.open), r.heave);
        EXPECT_EQ(seine.Decide(r.settings, r.channel, r.index, r.depth, r.open), r.seine);
        EXPECT_EQ(trawl.Decide(r.settings, r.channel, r.index, r.depth, r.open), r.trawl);
    }
}

// A line that never opened: what each sensor answers, and the send that
// goes nowhere does no harm.
TEST(DepthLine, SendOnAClosedLine)
{
    CClosedLine line;
    const IDepthTelegramSources& sources = CNoDepthTelegramSources();
    struct Row
    {
        CDepthLine::Answers answers;
        int closed, badDepth;
    };
    // Only the trawl answers 1 on a closed line. A negative depth gives 1 for every sensor,
    // because depth is checked before the line.
    const Row rows[] = {{kNavigation, 0, 1}, {kHeave, 0, 1}, {kPurseSeine, 0, 1}, {kTrawl, 1, 1}};
    for (const Row& r : rows) {
        CDepthLine depthLine(line, sources, r.answers);
        EXPECT_EQ(depthLine.Send(On(kDepthTelegramDBT), "T38 38 kHz", 0, kStamp, 12.5, 1.0, 0.0, 0.0), r.closed);
        EXPECT_EQ(depthLine.Send(On(kDepthTelegramDBT), "T38 38 kHz", 0, kStamp, -2.0, 1.0, 0.0, 0.0), r.badDepth);
        // Following the switch on a line that was never opened leaves it closed.
        depthLine.FollowSwitch(true);
        EXPECT_FALSE(line.IsOpen());
    }
}

TEST(DepthLine, SettingsThroughTheRegistry)
{
    CTempHives hives;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zelvar\\Test\\DepthLine", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Missing values are written back with the values given.
    CDepthLine::Settings given = On(kDepthTelegramPSDF);
    given.CheckSum = 1;
    CDepthLine::Settings read = given;
    CDepthLine::Read(key, read);
    EXPECT_EQ(read, given);
    CRegistrySupport reg;
    DWORD stored = 0;
    // FALSE here means this read writes nothing back, so only the earlier write-back can have
    // stored the type.
    EXPECT_TRUE(reg.GetDword(key, "", "DepthTelegram", stored, FALSE));
    EXPECT_EQ(stored, kDepthTelegramPSDF);

    struct Row
    {
        DWORD output, type, checksum;
        const char* channel;
    };
    // The rows cover everything off, type 4 with a checksum, and type 7 with a longer channel
    // name.
    const Row rows[] = {{0, 0, 0, ""}, {1, 4, 1, "T120 120 kHz"}, {1, 7, 0, "Replay T38 38 kHz"}};
    for (const Row& r : rows) {
        CDepthLine::Settings s;
        s.DepthOutput = r.output;
        s.DepthTelegram = r.type;
        s.CheckSum = r.checksum;
        s.ChannelSource = r.channel;
        EXPECT_TRUE(CDepthLine::Write(key, s));
        // back starts from given, so a field that was not read keeps given's value and the
        // comparison fails.
        CDepthLine::Settings back = given;
        CDepthLine::Read(key, back);
        EXPECT_EQ(back, s) << r.channel;
    }
    RegCloseKey(key);
}

TEST(DepthLine, ChannelsAreACopy)
{
    CClosedLine line;
    // SetChannels keeps its own copy, so clearing the caller's vector afterwards leaves Channels
    // unchanged.
    CDepthLine depthLine(line, CNoDepthTelegramSources(), kTrawl);
    EXPECT_TRUE(depthLine.Channels().empty());
    std::vector<std::string> names{"T38 38 kHz", "T120 120 kHz"};
    depthLine.SetChannels(names);
    names.clear();
    EXPECT_EQ(depthLine.Channels(), (std::vector<std::string>{"T38 38 kHz", "T120 120 kHz"}));
}

}  // namespace
