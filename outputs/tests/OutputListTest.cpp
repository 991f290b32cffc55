// The output list hands everything to its entries in order, through the
// slot of an output that is attached, past the named nulls and a slot whose
// output went, and lists the nulls as absent.
#include "outputs/OutputList.h"

#include "outputs/OutputSlot.h"
#include "sounder/EchoSounder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes each call into one shared log, prefixed with the output's name, so the order of calls
// across all outputs can be checked.
class CLogOutput final : public IOutput
{
public:
    CLogOutput(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void TakePing(const OutputPing& ping) override
    {
        // std::to_string prints six decimals, so a sound velocity of 1493.5 shows as 1493.500000.
        Log("ping " + std::to_string(ping.sounder.GetChannelCount()) + " " + std::to_string(ping.soundVelocity));
    }
    void TakeDepth(const DepthReport& report) override { Log("depth " + report.SourceName); }
    void TakeText(const OutputText& text) override
    {
        Log("text " + std::to_string(static_cast<int>(text.kind)) + " " + text.text + " " + std::to_string(text.time) +
            " " + std::string(text.prefix));
    }
    void TakeProfile(const std::string& text, std::uint64_t time) override
    {
        Log("profile " + text + " " + std::to_string(time));
    }
    void RestoreDefaults() override { Log("defaults"); }

private:
    void Log(const std::string& line) { m_log.push_back(m_name + " " + line); }
    std::string m_name;
    std::vector<std::string>& m_log;
};

}  // namespace

TEST(OutputList, EveryHandOverReachesTheEntriesInTheirOrder)
{
    std::vector<std::string> log;
    CLogOutput first("first", log), attached("attached", log), gone("gone", log);
    // These named nulls stand in the list without receiving anything.
    CAbsentOutput postProcessing("post-processing output"), remoteControl("remote control");
    COutputSlot network("network output"), serial("serial output");
    network.Attach(attached);
    // The serial slot is attached and then detached, so it is present in the list but has no
    // output to pass calls to.
    serial.Attach(gone);
    serial.Detach();
    // The list's order decides the order of the log entries below.
    COutputList list{&postProcessing, &first, &network, &serial, &remoteControl};

    CEchoSounder sounder;
    list.TakePing({sounder, CPingRound{}, 1493.5, std::nullopt});
    DepthReport report;
    report.SourceName = "T38 38 kHz";
    list.TakeDepth(report);
    const std::string text = "5901.0,1001.0";
    list.TakeText({OutputTextKind::ObjectInformation, text, 42, "VGR"});
    list.TakeProfile("3,0,1500", 7);
    list.RestoreDefaults();

    const std::string object = " " + std::to_string(static_cast<int>(OutputTextKind::ObjectInformation));
    // Only the plain output and the attached slot log anything, and each call reaches both of them
    // before the next call starts.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "first ping 0 1493.500000",
                       "attached ping 0 1493.500000",
                       "first depth T38 38 kHz",
                       "attached depth T38 38 kHz",
                       "first text" + object + " 5901.0,1001.0 42 VGR",
                       "attached text" + object + " 5901.0,1001.0 42 VGR",
                       "first profile 3,0,1500 7",
                       "attached profile 3,0,1500 7",
                       "first defaults",
                       "attached defaults",
                   }));
    // Only the named nulls count as absent; the slot with its output detached is not listed.
    EXPECT_EQ(list.AbsentOutputs(), (std::vector<std::string>{"post-processing output", "remote control"}));
}
