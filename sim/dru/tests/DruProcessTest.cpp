// zvdrusim as the service manager runs it, its options given by the script
// that stands in for the driver file.
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ServiceControl.h"
#include "platform/TempMachine.h"
#include "sim/dru/DruCodec.h"
#include "testsupport/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kImage = "C:\\WINDOWS\\system32\\drivers\\DRUDriver.sys";

// The driver of service DRUDriver started with the options; false when it
// could not be.
bool StartDriver(const std::string& options)
{
    const std::string image = CPaths::MapWindowsPath(kImage);
    std::filesystem::create_directories(std::filesystem::path(image).parent_path());
    std::ofstream(image) << "#!/bin/sh\nexec '" << ZVDRUSIM_PATH << "' " << options << " \"$@\"\n";
    ::chmod(image.c_str(), 0755);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\DRUDriver\\Parameters", 0, nullptr, 0,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD io = 0x210;
    RegSetValueEx(key, "IoBaseAddress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&io), sizeof io);
    RegCloseKey(key);
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service =
        CreateService(manager, "DRUDriver", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                      SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, nullptr, nullptr, nullptr);
    const bool started = service != nullptr && StartService(service, 0, nullptr);
    if (service != nullptr)
        CloseServiceHandle(service);
    if (manager != nullptr)
        CloseServiceHandle(manager);
    return started;
}

HANDLE OpenCard()
{
    return CreateFile("\\\\.\\DruDev", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
}

DWORD Control(HANDLE h, DWORD code, DWORD size)
{
    DWORD value = 0;
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, code, nullptr, 0, &value, size, &returned, nullptr));
    return value;
}

bool Command(HANDLE h, BYTE code)
{
    const BYTE command[7] = {code};
    DWORD written = 0;
    return WriteFile(h, command, sizeof command, &written, nullptr) && written == 7;
}

// The block's last word and the start bit of high-frequency sample 100.
struct Read
{
    WORD last = 0;
    bool startAt100 = false;
};

Read ReadOne(HANDLE h)
{
    BYTE block[604] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, block, sizeof block, &read, nullptr));
    return {static_cast<WORD>(block[602] | block[603] << 8), (block[251] & 0x80) != 0};
}

TEST(DruProcess, TheDriverTakesTheCardsOptions)
{
    CTempMachine machine;
    ASSERT_TRUE(StartDriver("--card-id=0x32 --hardware-error --driver-error"));
    HANDLE h = OpenCard();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Control(h, CDruCodec::kReadCardId, 2), 0x32u);
    EXPECT_NE(Control(h, CDruCodec::kReadStatus8, 1) & 3, 3u);
    EXPECT_NE(Control(h, CDruCodec::kReadStatus32, 4) & 0xFFFFF, 0u);
    CloseHandle(h);
}

TEST(DruProcess, AFaultOfTheCommandLineWaitsForItsPing)
{
    CTempMachine machine;
    ASSERT_TRUE(StartDriver("--block-us=500 --queue-blocks=10000 --start-sample=100 --fault=bad-block@2"));
    HANDLE h = OpenCard();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A trigger before the start: the first block is the first ping's.
    ASSERT_TRUE(Command(h, 2));
    ASSERT_TRUE(Command(h, 5));
    const Read first = ReadOne(h);
    EXPECT_EQ(first.last, 0x4000);
    EXPECT_TRUE(first.startAt100);

    ASSERT_TRUE(Command(h, 2));
    // The blocks the card made while this thread was held off before the
    // trigger come first, however many they are.
    std::vector<WORD> counters;
    const auto until = std::chrono::steady_clock::now() + zv::test::kWaitTimeout;
    while ((counters.empty() || counters.back() >> 14 == 1) && std::chrono::steady_clock::now() < until)
        counters.push_back(ReadOne(h).last);
    ASSERT_FALSE(counters.empty());
    // The second ping's first block lacks the counter's mark; the blocks
    // before it counted on from the first ping's.
    EXPECT_EQ(counters.back(), 0x0000);
    for (std::size_t i = 0; i + 1 < counters.size(); ++i)
        EXPECT_EQ(counters[i], 0x4001 + i);
    CloseHandle(h);
}

}  // namespace
