/*
 * Checks CSimCommandLine against tables of argument lists. In the first table, each row is parsed
 * by a line set up with every kind of option. Standard output and error are captured, and the
 * answer, exit code, message and values read are compared with the row. A second table probes
 * whole-number and real-number reading one option at a time, and a third checks how Split cuts
 * lists at commas.
 */
#include "sim/support/SimCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// What one command line leaves behind.
struct SRead
{
    // These defaults are what a row expects for any option its arguments leave alone: a row giving
    // only --log still expects port 7 and address 127.0.0.1.
    int port = 7;
    double depth = 0.0;
    bool refuse = false;
    std::string log;
    std::string address = "127.0.0.1";
    std::string mode;
    std::vector<std::string> others;
    std::vector<std::string> rest;
};

struct SRow
{
    const char* legend;
    std::vector<std::string> args;
    // exitCode is checked only when parsed is false; rows that parse carry 0.
    bool parsed;
    int exitCode;
    const char* said;  // on standard error; on standard output after --help
    SRead read;
};

// Lets gtest name each parameterised case by its legend in failure output.
std::ostream& operator<<(std::ostream& out, const SRow& row)
{
    return out << row.legend;
}

class SimCommandLineTest : public testing::TestWithParam<SRow>
{};

TEST_P(SimCommandLineTest, ReadsBothOptionFormsAndTellsTheFirstWrongArgument)
{
    const SRow& row = GetParam();
    SRead read;
    // The usage ends in a line feed, so a row can match its message followed by the start of the
    // usage.
    CSimCommandLine line("zvtestsim", "usage: zvtestsim [--port N] ...\n");
    line.Number("--port", 1, 65535, read.port);
    line.Number("--depth", 0, 100, read.depth);
    line.Flag("--refuse", read.refuse);
    line.Text("--log", read.log);
    line.Loopback("--address", read.address);
    line.Checked("--mode", [&read](const std::string& value) {
        read.mode = value;
        return value == "slow" || value == "fast" ? std::string() : "unknown mode: " + value;
    });
    line.Others([&read](const std::string& arg) {
        read.others.push_back(arg);
        return arg == "bad" ? std::string("no such command: bad") : std::string();
    });
    // After --once, every argument goes to this check, even ones that look like options, as the
    // row with "--port" after "A" shows.
    line.Rest("--once", [&read](const std::vector<std::string>& args) {
        read.rest = args;
        return std::string();
    });
    std::vector<std::string> texts = row.args;
    // Parse skips argv[0], so the program's name is put in front of the row's arguments.
    texts.insert(texts.begin(), "zvtestsim");
    std::vector<char*> argv;
    // argv points into the strings of texts, which must outlive the Parse call.
    for (std::string& t : texts)
        argv.push_back(t.data());

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool parsed = line.Parse(static_cast<int>(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(parsed, row.parsed);
    if (!parsed) {
        EXPECT_EQ(line.ExitCode(), row.exitCode);
    }
    // A row that stops for the usage (exit 0, not parsed) looks for its text on standard output,
    // and every other row looks on standard error; an empty said matches any output.
    EXPECT_NE((row.exitCode == 0 && !row.parsed ? out : err).find(row.said), std::string::npos) << out << err;
    if (row.parsed) {
        // A line that parses must say nothing on standard error.
        EXPECT_EQ(err, "");
        EXPECT_EQ(read.port, row.read.port);
        EXPECT_EQ(read.depth, row.read.depth);
        EXPECT_EQ(read.refuse, row.read.refuse);
        EXPECT_EQ(read.log, row.read.log);
        EXPECT_EQ(read.address, row.read.address);
        EXPECT_EQ(read.others, row.read.others);
        EXPECT_EQ(read.rest, row.read.rest);
    }
}

// These builders make the expected SRead for one row, changing only the fields they name from the
// defaults.
SRead Port(int port)
{
    SRead r;
    r.port = port;
    return r;
}

SRead Others(std::vector<std::string> others, std::vector<std::string> rest = {})
{
    SRead r;
    r.others = std::move(others);
    r.rest = std::move(rest);
    return r;
}

SRead Log(std::string log, bool refuse = false, double depth = 0.0)
{
    SRead r;
    r.log = std::move(log);
    r.refuse = refuse;
    r.depth = depth;
    return r;
}

SRead Address(std::string address)
{
    SRead r;
    r.address = std::move(address);
    return r;
}

// The failing rows show that the first wrong argument ends the reading: with "bad" before
// "--port=1" only the "bad" message appears. In "--log --refuse", the second argument becomes the
// text of --log and is not read as a flag.
INSTANTIATE_TEST_SUITE_P(
    Rows, SimCommandLineTest,
    testing::Values(
        SRow{"value after a space", {"--port", "2020"}, true, 0, "", Port(2020)},
        SRow{"value after an equals sign", {"--port=2020"}, true, 0, "", Port(2020)},
        SRow{"the value keeps its own equals signs",
             {"--log=a=b", "--refuse", "--depth=2.5"},
             true,
             0,
             "",
             Log("a=b", true, 2.5)},
        SRow{"a space value may start like an option", {"--log", "--refuse"}, true, 0, "", Log("--refuse")},
        SRow{"a loopback address is kept as given", {"--address=127.0.0.2"}, true, 0, "", Address("127.0.0.2")},
        SRow{"other arguments in turn, the rest after its option",
             {"one", "two", "--once", "A", "--port"},
             true,
             0,
             "",
             Others({"one", "two"}, {"A", "--port"})},
        SRow{"a fraction for a whole number", {"--port=80.5"}, false, 2, "zvtestsim: --port: bad value: 80.5\n", {}},
        SRow{"out of range", {"--port", "0"}, false, 2, "zvtestsim: --port: bad value: 0\n", {}},
        SRow{"an empty value after the equals sign", {"--port="}, false, 2, "zvtestsim: --port: bad value: \n", {}},
        SRow{"an empty text", {"--log="}, false, 2, "zvtestsim: --log: bad value: \n", {}},
        SRow{"not loopback", {"--address=10.0.0.1"}, false, 2, "zvtestsim: --address: bad value: 10.0.0.1\n", {}},
        SRow{"an option's own words", {"--mode=odd"}, false, 2, "zvtestsim: unknown mode: odd\n", {}},
        SRow{"another argument's own words", {"bad", "--port=1"}, false, 2, "zvtestsim: no such command: bad\n", {}},
        SRow{"unknown, with the usage",
             {"--colour", "red"},
             false,
             2,
             "zvtestsim: unknown argument: --colour\nusage: zvtestsim",
             {}},
        SRow{"a flag takes no value",
             {"--refuse=yes", "--port=1"},
             false,
             2,
             "zvtestsim: unknown argument: --refuse=yes\n",
             {}},
        SRow{"a value missing at the end",
             {"--port"},
             false,
             2,
             "zvtestsim: unknown argument or missing value: --port\n",
             {}},
        SRow{"the rest needs one argument at least",
             {"--once"},
             false,
             2,
             "zvtestsim: unknown argument or missing value: --once\n",
             {}},
        SRow{"the usage asked for", {"--port=1", "--help"}, false, 0, "usage: zvtestsim [--port N] ...\n", {}},
        SRow{"the usage asked for briefly", {"-h"}, false, 0, "usage: zvtestsim", {}}));

// A whole-number option takes an optional sign and decimal digits, and
// nothing else; a real-valued one reads as a C number does.
TEST(SimCommandLineHostileTwo, WholeNumberOptionsTakeASignAndDecimalDigitsOnly)
{
    // --port and --offset are whole-number targets and --depth a real one, so the same text can be
    // tried both ways.
    struct
    {
        const char* legend;
        const char* option;
        const char* value;
        bool taken;
        double read;  // what the option holds after it was taken
    } const rows[] = {
        {"decimal digits", "--port", "80", true, 80},
        {"a plus sign", "--port", "+80", true, 80},
        {"leading zeros are decimal, not octal", "--port", "0080", true, 80},
        {"the top of the range", "--port", "65535", true, 65535},
        {"a minus sign where the range allows it", "--offset", "-5", true, -5},
        {"hexadecimal", "--port", "0x50", false, 0},
        {"an exponent", "--port", "1e3", false, 0},
        {"a fraction of zero", "--port", "80.0", false, 0},
        {"a leading blank", "--port", " 80", false, 0},
        {"a trailing blank", "--port", "80 ", false, 0},
        {"a trailing line feed", "--port", "80\n", false, 0},
        {"a sign alone", "--port", "+", false, 0},
        {"two signs", "--offset", "+-5", false, 0},
        {"a letter among the digits", "--port", "8O", false, 0},
        {"beyond any whole number", "--port", "99999999999999999999999", false, 0},
        {"beyond the range", "--port", "65536", false, 0},
        {"infinity", "--port", "inf", false, 0},
        {"not a number", "--port", "nan", false, 0},
        {"negative hexadecimal", "--offset", "-0x5", false, 0},
        {"a real value with an exponent", "--depth", "1e1", true, 10},
        {"a real value with a fraction", "--depth", "2.5", true, 2.5},
        {"a real value beyond its range", "--depth", "1e3", false, 0},
    };
    // Each row gets a fresh line and fresh targets, so one row's value cannot carry into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        int port = 0;
        long long offset = 0;
        double depth = 0.0;
        CSimCommandLine line("zvtestsim", "usage: zvtestsim\n");
        line.Number("--port", 1, 65535, port);
        line.Number("--offset", -100, 100, offset);
        line.Number("--depth", 0, 100, depth);
        std::string name = "zvtestsim", option = row.option, value = row.value;
        // Parse receives the program name, the option and its value as a separate argument.
        char* argv[] = {name.data(), option.data(), value.data()};
        testing::internal::CaptureStderr();
        const bool taken = line.Parse(3, argv);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taken, row.taken) << said;
        if (row.taken) {
            // Each row sets only one of the three targets and the others stay 0, so their sum is
            // the value read: --offset -5 sums to -5 and --depth 1e1 sums to 10.
            EXPECT_EQ(port + static_cast<double>(offset) + depth, row.read);
        } else {
            // A refused value is reported exactly as given, blanks and line feed included.
            EXPECT_EQ(said, std::string("zvtestsim: ") + row.option + ": bad value: " + row.value + "\n");
            EXPECT_EQ(line.ExitCode(), 2);
        }
    }
}

TEST(SimCommandLine, SplitsListsAtEveryComma)
{
    // In these rows the number of items is the number of commas plus one, so an empty list gives
    // one empty item and a trailing comma adds an empty one.
    const struct
    {
        const char* list;
        std::vector<std::string> items;
    } rows[] = {
        {"P00,PU0", {"P00", "PU0"}},
        {"", {""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CSimCommandLine::Split(row.list), row.items) << row.list;
}

}  // namespace
