// The settings table: every kind of row through a temporary hive, missing
// values written back with the record's, and numbered rows as four values.
#include "outputs/SettingsTable.h"

#include "platform/TempHives.h"

#include <gtest/gtest.h>

namespace {

// The record the table maps: every field except Unlisted has a row, and the initialisers are the
// values a load writes back for missing entries.
struct SRecord
{
    std::uint32_t Port = 2020;
    std::string Address = "127.0.0.1";
    double Range = 250.0;
    // Stored as four values named Channel1 to Channel4, as the reads of Channel4 and Channel2
    // below show.
    std::array<std::uint32_t, 4> Channel{};
    std::uint32_t Unlisted = 7;  // no row: never stored
    bool operator==(const SRecord&) const = default;
};

using R = SRecord;
// Each row pairs a value name with a member pointer, and the member's type decides how the value
// is stored.
constexpr CSettingsTable<R>::Row kRows[] = {
    {"Port", &R::Port},
    {"Address", &R::Address},
    {"Range", &R::Range},
    {"Channel", &R::Channel},
};
constexpr CSettingsTable<R> kTable(kRows);

class SettingsTableTest : public ::testing::Test
{
protected:
    // The hives member is built before this body runs, so the key is created inside the temporary
    // hives; the destructor body closes it before the hives are destroyed.
    SettingsTableTest()
    {
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zelvar\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &root, nullptr),
                  ERROR_SUCCESS);
    }
    ~SettingsTableTest() override { RegCloseKey(root); }

    CTempHives hives;
    HKEY root = nullptr;
    CRegistrySupport reg;
};

TEST_F(SettingsTableTest, MissingValuesAreWrittenBackWithTheRecords)
{
    SRecord s;
    // Loading an empty section leaves the record at its defaults and writes each missing value
    // back.
    kTable.Load(root, "Section", s);
    EXPECT_EQ(s, SRecord{});
    DWORD port = 0, channel4 = 1;
    std::string address;
    double range = 0.0;
    EXPECT_TRUE(reg.GetDword(root, "Section", "Port", port, FALSE));
    EXPECT_TRUE(reg.GetString(root, "Section", "Address", address, FALSE));
    EXPECT_TRUE(reg.GetDouble(root, "Section", "Range", range, FALSE));
    EXPECT_TRUE(reg.GetDword(root, "Section", "Channel4", channel4, FALSE));
    EXPECT_EQ(port, 2020u);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(range, 250.0);
    EXPECT_EQ(channel4, 0u);
    DWORD unlisted = 0;
    // Unlisted has no row, so nothing was written for it.
    EXPECT_FALSE(reg.GetDword(root, "Section", "Unlisted", unlisted, FALSE));
}

TEST_F(SettingsTableTest, RecordsRoundTrip)
{
    struct Row
    {
        const char* section;
        SRecord record;
    };
    // The rows reach the edges: port 65535 and port 0, an empty address, a negative range, and a
    // channel array with mixed values.
    const Row rows[] = {
        {"Section", {65535, "10.0.0.255", 0.5, {1, 0, 0, 1}, 7}},
        {"Section", {0, "", -12.25, {0, 2, 3, 4}, 7}},
        {"", {4711, "192.168.1.20", 1e6, {1, 1, 1, 1}, 7}},  // the key itself
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.record.Address);
        EXPECT_TRUE(kTable.Save(root, r.section, r.record));
        SRecord back;
        // Unlisted is never loaded, so it must start equal to the saved record's 7 for the
        // comparison to hold.
        back.Unlisted = 7;
        kTable.Load(root, r.section, back);
        EXPECT_EQ(back, r.record);
    }
    // After the loop, "Section" holds the second row, whose Channel array {0,2,3,4} puts 2 into
    // Channel2.
    DWORD channel2 = 0;
    EXPECT_TRUE(reg.GetDword(root, "Section", "Channel2", channel2, FALSE));
    EXPECT_EQ(channel2, 2u);
}

}  // namespace
