// The ISA card: as the installation finds it (the card simulator installed
// as the card's driver by the driver tool, as an operator would), the
// counts of its configure command and its power translation files.
#include "transceivers/DRU.h"

#include "platform/Registry.h"
#include "platform/TempMachine.h"
#include "transceivers/DruPowerTable.h"
#include "transceivers/tests/DruDriverInstall.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Sentinels let a test see that a probe which finds no card writes nothing.
struct Probe
{
    bool found = false;
    WORD id = 0;
    DWORD io = 0, dma = 0, irq = 0;
};

// Asks for every setting; the found flag is the probe's result.
Probe ProbeCard()
{
    Probe p;
    p.found = CDRU::ReadDriverParameters(&p.id, &p.io, &p.dma, &p.irq);
    return p;
}

}  // namespace

TEST(DruProbe, FindsTheCardAtItsAddressWithTheDriversSettings)
{
    // A scratch machine, so the driver files and settings of one test do not reach another.
    CTempMachine machine;
    EXPECT_FALSE(ProbeCard().found) << "no driver, no card";

    ASSERT_EQ(InstallDriver({"io=210", "dma=6", "irq=9"}), CFenvoil::kExitDone);
    Probe p = ProbeCard();
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.id, 0x0001);
    EXPECT_EQ(p.io, 0x210u);
    EXPECT_EQ(p.dma, 6u);
    EXPECT_EQ(p.irq, 9u);
    // Only the id asked for.
    WORD id = 0;
    // Null pointers for the settings: only the id is read, and the probe still succeeds.
    EXPECT_TRUE(CDRU::ReadDriverParameters(&id, nullptr, nullptr, nullptr));
    EXPECT_EQ(id, 0x0001);

    // The settings gone while the driver runs: the card still answers, and
    // every setting reads as none.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, CDRU::kParametersKey), ERROR_SUCCESS);
    // With the settings key deleted, the card still answers, but each setting comes back as all
    // bits set.
    p = ProbeCard();
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.io, static_cast<DWORD>(-1));
    EXPECT_EQ(p.dma, static_cast<DWORD>(-1));
    EXPECT_EQ(p.irq, static_cast<DWORD>(-1));
}

TEST(DruProbe, ADriverAtAnotherAddressOrWithoutACardFindsNone)
{
    CTempMachine machine;
    ASSERT_EQ(InstallDriver({"io=300", "dma=6", "irq=9"}), CFenvoil::kExitDone);
    // Each field starts at 7, so any write by a failed probe would show.
    Probe p{false, 7, 7, 7, 7};
    p.found = CDRU::ReadDriverParameters(&p.id, &p.io, &p.dma, &p.irq);
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.id, 7) << "nothing is read when no card answers";
    EXPECT_EQ(p.io, 7u);

    // Removed first, so the next install starts with no driver.
    ASSERT_EQ(InstallDriver({"remove"}), CFenvoil::kExitDone);
    // The option makes the driver a script that runs the simulator without a card.
    ASSERT_EQ(InstallDriver({"io=210"}, "--no-card"), CFenvoil::kExitDone);
    EXPECT_FALSE(ProbeCard().found);
}

// ---------------------------------------------------------------------------
// The card's counts

TEST(DruCounts, DividersAndCountsOfTheConfigureCommand)
{
    // Each frequency in kHz maps to a whole divider; 200 kHz gives 36, the value used for the high
    // counts below.
    EXPECT_EQ(CDRU::Divider(38), 188);
    EXPECT_EQ(CDRU::Divider(200), 36);
    EXPECT_EQ(CDRU::Divider(50), 143);

    struct Case
    {
        double power, maxPower;
        int high;
    };
    // The high count is the divider's share of the power's square root;
    // a power the card cannot be given sends nothing.
    const Case highCases[] = {
        {1000.0, 1000.0, 35},
        {250.0, 1000.0, 18},
        {2000.0, 1000.0, 35},
        {0.0, 1000.0, 0},
        {-100.0, 1000.0, 0},
        {1000.0, 0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 1000.0, 0},
        {std::numeric_limits<double>::infinity(), 1000.0, 0},
    };
    // With divider 36 a full-power ping gives 35; a quarter of the power gives half the root, 35 ×
    // 0.5 = 17.5, expected as 18. 2000 W over a 1000 W maximum is held at 35. Zero, negative, NaN
    // and infinite power and a zero maximum all give 0.
    for (const Case& c : highCases)
        EXPECT_EQ(CDRU::HighCount(36, c.power, c.maxPower), c.high) << c.power << " W of " << c.maxPower;

    EXPECT_EQ(CDRU::PulseCount(36, 0.001), 199);
    EXPECT_EQ(CDRU::PulseCount(188, 0.001), 38);
    // Clamped to 255, the most its byte holds.
    EXPECT_EQ(CDRU::PulseCount(36, 0.002), 255) << "a 2 ms pulse at 200 kHz does not wrap in its byte";
    // Zero, negative and NaN lengths all give no pulse.
    EXPECT_EQ(CDRU::PulseCount(36, 0.0), 0);
    EXPECT_EQ(CDRU::PulseCount(36, -0.001), 0);
    EXPECT_EQ(CDRU::PulseCount(36, std::numeric_limits<double>::quiet_NaN()), 0);
}

// ---------------------------------------------------------------------------
// Power translation files

namespace {

std::string TableText(int lines, int illegalLine = 0, const std::string& illegal = "x")
{
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += (i == illegalLine ? illegal : std::to_string(i * 3 - 6000)) + "\r\n";
    return text;
}

}  // namespace

TEST(DruPowerTable, FilesAndTheirFaults)
{
    const CDruPowerTable::Table& defaults = CDruPowerTable::Default();
    // The defaults follow trunc(w × 2.5) − 12800: word 1 gives 2 − 12800 = −12798, and word 4095
    // gives 10237 − 12800 = −2563.
    EXPECT_EQ(defaults[0], -12800);
    EXPECT_EQ(defaults[1], -12798) << "trunc(2.5)";
    EXPECT_EQ(defaults[4095], static_cast<std::int16_t>(10237 - 12800));

    struct Case
    {
        const char* name;
        std::string text;
        CDruPowerTable::Result result;
        int line;
        const char* message;  // a piece of the box's text
    };
    // Lines past 4096 are ignored; a short file fails at the first line missing (4096, or 1 when
    // empty); 40000 does not fit 16 bits; an 81-character line fails although its number would
    // fit; a second number on a line fails.
    const Case cases[] = {
        {"whole", TableText(4096), CDruPowerTable::Result::Loaded, 0, ""},
        {"whole, then more", TableText(4100), CDruPowerTable::Result::Loaded, 0, ""},
        {"a line short", TableText(4095), CDruPowerTable::Result::TooFewLines, 4096, "Could not read 4096 lines."},
        {"empty", "", CDruPowerTable::Result::TooFewLines, 1, "Could not read 4096 lines."},
        {"a word", TableText(4096, 17), CDruPowerTable::Result::IllegalValue, 17, "Illegal value in line 17."},
        {"beyond 16 bits", TableText(4096, 3, "40000"), CDruPowerTable::Result::IllegalValue, 3,
         "Illegal value in line 3."},
        {"an empty line", TableText(4096, 4096, ""), CDruPowerTable::Result::IllegalValue, 4096,
         "Illegal value in line 4096."},
        {"a line too long", TableText(4096, 5, std::string(79, ' ') + "12"), CDruPowerTable::Result::IllegalValue, 5,
         "Illegal value in line 5."},
        {"a number and more", TableText(4096, 9, "12 13"), CDruPowerTable::Result::IllegalValue, 9,
         "Illegal value in line 9."},
    };
    for (const Case& c : cases) {
        // A copy of the defaults, so a failed parse can be shown to leave the table unchanged.
        CDruPowerTable::Table table = defaults;
        const CDruPowerTable::Outcome outcome = CDruPowerTable::Parse(c.text.data(), c.text.size(), table);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        if (c.result == CDruPowerTable::Result::Loaded) {
            EXPECT_EQ(table[0], -5997) << c.name;
            EXPECT_EQ(table[4095], 4096 * 3 - 6000) << c.name;
            continue;
        }
        EXPECT_EQ(outcome.line, c.line) << c.name;
        EXPECT_EQ(table, defaults) << c.name << ": a bad file leaves the table alone";
        // Passing true names the high-frequency channel in the message; the open failure below
        // passes false for the low-frequency one.
        const std::string text = CDruPowerTable::Message(outcome, "/cal/hf.tbl", true);
        EXPECT_EQ(text.rfind("Error in DRU Power Translation File\n \"/cal/hf.tbl\"\n\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("DRU Transceiver High Frequency Channel will not be calibrated."), std::string::npos);
    }
    CDruPowerTable::Table table = defaults;
    // A file that cannot be opened is reported as its own result with its own message.
    const CDruPowerTable::Outcome missing = CDruPowerTable::Read("/nonexistent/lf.tbl", table);
    EXPECT_EQ(missing.result, CDruPowerTable::Result::CannotOpen);
    EXPECT_EQ(CDruPowerTable::Message(missing, "/nonexistent/lf.tbl", false),
              "Could not open DRU Power Translation File\n \"/nonexistent/lf.tbl\"\n\nDRU Transceiver Low Frequency "
              "Channel will not be calibrated.");
}
