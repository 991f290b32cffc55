// The lines a peer simulator prints and logs, and the serial line it opens.
#include "sim/support/SimLineLog.h"
#include "sim/support/SimSerialLine.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

class SimLinesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path of the folder
        // it created.
        std::string pattern = (std::filesystem::temp_directory_path() / "zvsimlines-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
};

TEST_F(SimLinesTest, LogPrintsEveryLineAndLogsItBehindTheMilliseconds)
{
    const std::string path = (folder / "peer.log").string();
    testing::internal::CaptureStdout();
    {
        CSimLineLog log("zvtestpeer");
        ASSERT_TRUE(log.Open(path));
        log.Print("SENT P00");
        log.Print("STATUS 1 2 3");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SENT P00\nSTATUS 1 2 3\n");
    std::ifstream file(path);
    std::string first, second, more;
    ASSERT_TRUE(std::getline(file, first) && std::getline(file, second));
    EXPECT_FALSE(std::getline(file, more));
    // The milliseconds differ from run to run, so only their digits are matched.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]+ SENT P00"))) << first;
    EXPECT_TRUE(std::regex_match(second, std::regex("[0-9]+ STATUS 1 2 3"))) << second;
}

TEST_F(SimLinesTest, LogWithoutAFileOnlyPrintsAndOneThatCannotBeWrittenIsTold)
{
    CSimLineLog quiet("zvtestpeer");
    // An empty path opens no file and still succeeds.
    EXPECT_TRUE(quiet.Open(""));
    testing::internal::CaptureStdout();
    quiet.Print("LINE x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LINE x\n");

    // The folder "missing" does not exist, so fopen fails and Open reports it on standard error.
    const std::string nowhere = (folder / "missing" / "peer.log").string();
    CSimLineLog log("zvtestpeer");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log.Open(nowhere));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zvtestpeer: cannot write " + nowhere + "\n");
}

TEST_F(SimLinesTest, SerialLineOpensRawAtTheRateOrNineThousandSixHundred)
{
    // The last two rows check the fallback to B9600 for an unlisted rate and for 0.
    const struct
    {
        unsigned baud;
        speed_t speed;
    } rows[] = {{4800, B4800},   {9600, B9600},     {19200, B19200}, {38400, B38400},
                {57600, B57600}, {115200, B115200}, {1200, B9600},   {0, B9600}};
    for (const auto& row : rows) {
        int master = -1, slave = -1;
        char name[128] = "";
        // Each row gets a fresh pseudo-terminal; name is the slave's path, which OpenRaw opens as
        // a third descriptor.
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        std::string error;
        const int fd = CSimSerialLine::OpenRaw(name, row.baud, error);
        ASSERT_GE(fd, 0) << error;
        termios mode{};
        ASSERT_EQ(tcgetattr(fd, &mode), 0);
        // Only the output speed is read back, since one check is enough to confirm the mapping.
        EXPECT_EQ(cfgetospeed(&mode), row.speed) << row.baud;
        // Raw mode clears canonical input and echo, so both bits must be off.
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u) << row.baud;
        // All three descriptors are closed in each row so that open terminals do not pile up
        // across rows.
        close(fd);
        close(slave);
        close(master);
    }
}

TEST_F(SimLinesTest, SerialLineThatCannotBeOpenedSaysWhichAndWhy)
{
    const std::string path = (folder / "ttyNONE").string();
    std::string error;
    EXPECT_EQ(CSimSerialLine::OpenRaw(path, 9600, error), -1);
    // The error is the path followed by the strerror text for a missing file.
    EXPECT_EQ(error, path + ": No such file or directory");
}

}  // namespace
