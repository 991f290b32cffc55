// The recorder's syncer against a collect that counts its calls: the
// interval runs only while a file is open, so that the syncer of a recorder
// that records nothing sleeps.
#include "recording/FileSyncer.h"

#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

using namespace zv::recording;
using namespace std::chrono_literals;

TEST(FileSyncerThreads, TheIntervalRunsOnlyWhileAFileIsOpen)
{
    std::atomic<int> collects{0};
    std::atomic<int> foundNone{0};  // collects that found no file open
    std::atomic<bool> open{false};
    CFileSyncer syncer(
        1ms,
        [&](std::vector<CFileSyncer::SHandle>&) {
            ++collects;
            if (open.load())
                return true;
            ++foundNone;
            return false;
        },
        [](int, const std::string&) {});
    // A hundred intervals' time with no file: with a collect each interval
    // this would be a hundred.
    EXPECT_FALSE(zv::test::WaitUntil([&] { return collects.load() > 0; }, 100ms));

    // A file is made: the interval runs while it is open ...
    open = true;
    syncer.HandFolderOf((std::filesystem::temp_directory_path() / "new.raw").string());
    EXPECT_TRUE(zv::test::WaitUntil([&] { return collects.load() > 5; }));
    // ... and rests after the collect that finds none open.
    open = false;
    EXPECT_TRUE(zv::test::WaitUntil([&] { return foundNone.load() > 0; }));
    const int rested = collects.load();
    EXPECT_FALSE(zv::test::WaitUntil([&] { return collects.load() > rested; }, 100ms));
}
