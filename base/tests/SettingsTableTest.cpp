// The settings table: every kind of row through a temporary hive, missing
// values written back with the record's, numbered rows as four values, and
// stored numbers that cannot stand left out.
#include "base/SettingsTable.h"

#include "platform/TempHives.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The record under test, one member of each kind a row can hold; its defaults are what the loads
// are compared against.
struct SRecord
{
    std::uint32_t Port = 2020;
    std::string Address = "127.0.0.1";
    double Range = 250.0;
    std::array<std::uint32_t, 4> Channel{};
    std::uint32_t Unlisted = 7;  // no row: never stored
    bool operator==(const SRecord&) const = default;
};

using R = SRecord;
// Each row ties a stored value's name to a member; as the tests read back, the four-value Channel
// is kept as Channel1 to Channel4.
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
    // The hives member is constructed before this body runs, so the key is created while the
    // temporary hives are in place; it is closed in the destructor body, before the members go.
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
    kTable.Load(root, "Section", s);
    EXPECT_EQ(s, SRecord{});
    // channel4 starts at 1, so reading 0 proves that the default was written rather than left
    // unread.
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
    EXPECT_FALSE(reg.GetDword(root, "Section", "Unlisted", unlisted, FALSE));
}

TEST_F(SettingsTableTest, RecordsRoundTrip)
{
    struct Row
    {
        const char* section;
        SRecord record;
    };
    // Edge values: the largest 16-bit port, an empty address, a negative fraction; an empty
    // section name stores the values in the test key itself.
    const Row rows[] = {
        {"Section", {65535, "10.0.0.255", 0.5, {1, 0, 0, 1}, 7}},
        {"Section", {0, "", -12.25, {0, 2, 3, 4}, 7}},
        {"", {4711, "192.168.1.20", 1e6, {1, 1, 1, 1}, 7}},  // the key itself
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.record.Address);
        EXPECT_TRUE(kTable.Save(root, r.section, r.record));
        SRecord back;
        back.Unlisted = 7;
        kTable.Load(root, r.section, back);
        EXPECT_EQ(back, r.record);
    }
    // After the loop "Section" holds the second row's values, so Channel2 reads back as 2 from {0,
    // 2, 3, 4}.
    DWORD channel2 = 0;
    EXPECT_TRUE(reg.GetDword(root, "Section", "Channel2", channel2, FALSE));
    EXPECT_EQ(channel2, 2u);
}

// A record whose rows carry ranges, beside one without.
struct SLimited
{
    std::uint32_t Line = 5;
    double Temp = 10.0;
    double Free = 1.5;
    std::array<std::uint32_t, 4> Channel{};
    bool operator==(const SLimited&) const = default;
};

using L = SLimited;
// A range is {low, high}; Free has none, and Channel's range applies to each of its four values.
constexpr CSettingsTable<L>::Row kLimitedRows[] = {
    {"Line", &L::Line, {0, 9999}},
    {"Temp", &L::Temp, {0.0, 30.0}},
    {"Free", &L::Free},
    {"Channel", &L::Channel, {0, 3}},
};
constexpr CSettingsTable<L> kLimitedTable(kLimitedRows);

TEST_F(SettingsTableTest, StoredNumbersThatCannotStandAreLeftOut)
{
    struct Case
    {
        const char* legend;
        const char* name;
        std::optional<DWORD> dword;  // else stored as text
        const char* text;
        SLimited expected;
    };
    // An expected {} means the stored value was rejected and the member kept its default. Bounds
    // are inclusive: 9999 and 30.0 are taken, while 10000 and -0.5 are not. A text "12" is
    // rejected for a number row, nan and inf are rejected even without a range, and -1e300 is
    // finite and taken.
    const Case cases[] = {
        {"upper bound taken", "Line", 9999, "", {.Line = 9999}},
        {"above the range", "Line", 10000, "", {}},
        {"a number stored as text", "Line", std::nullopt, "12", {}},
        {"double at its bound", "Temp", std::nullopt, "30.000000", {.Temp = 30.0}},
        {"double below the range", "Temp", std::nullopt, "-0.500000", {}},
        {"no number within a range", "Temp", std::nullopt, "nan", {}},
        {"no number without a range", "Free", std::nullopt, "nan", {}},
        {"infinite without a range", "Free", std::nullopt, "inf", {}},
        {"far but finite", "Free", std::nullopt, "-1e300", {.Free = -1e300}},
        {"one numbered value out of range", "Channel3", 4, "", {}},
        {"a numbered value in range", "Channel4", 3, "", {.Channel = {0, 0, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Each case gets its own section named after its legend, so no case reads another case's
        // values.
        const std::string section = std::string("Limited\\") + c.legend;
        if (c.dword)
            ASSERT_TRUE(reg.SetDword(root, section, c.name, *c.dword));
        else
            ASSERT_TRUE(reg.SetString(root, section, c.name, c.text));
        SLimited s;
        kLimitedTable.Load(root, section, s);
        EXPECT_EQ(s, c.expected);
        // What was stored stays as it was: the program does not write over it.
        DWORD dword = 0;
        std::string text;
        if (c.dword) {
            EXPECT_TRUE(reg.GetDword(root, section, c.name, dword, FALSE));
            EXPECT_EQ(dword, *c.dword);
        } else {
            EXPECT_TRUE(reg.GetString(root, section, c.name, text, FALSE));
            EXPECT_EQ(text, c.text);
        }
    }
}

}  // namespace
