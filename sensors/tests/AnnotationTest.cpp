/*
 * These tests drive CAnnotation through a host double that collects the texts it adds and the
 * event numbers it posts, using a registry key that each test's SetUp creates while a temporary
 * hive is held. One test checks that the event counter wraps both ways within 0..9999. Others
 * check an event's text, the saving and posting of its number, and that replay adds nothing. The
 * dialog's result is checked to be taken over, timer included, and to survive a reload. The last
 * test checks each stored setting's default, its round trip, and the clamping of values outside
 * the limits.
 */
#include "sensors/Annotation.h"

#include "base/RegistrySupport.h"
#include "base/tests/StoredValues.h"
#include "platform/TempHives.h"

#include <gtest/gtest.h>

namespace {

class AnnotationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hives member is constructed before SetUp runs, so it is already in place when the
        // key is created.
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, "Zelvar\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
    }
    void TearDown() override { RegCloseKey(key); }
    // The application as the annotation sees it: what it posts and adds is
    // kept here.
    struct CHost final : IAnnotationHost
    {
        explicit CHost(AnnotationTest& test) : m_test(test) {}
        // The replay state is read from the fixture, so a test can switch it part way through.
        bool IsReplaying() const override { return m_test.replaying; }
        void AddAnnotation(const std::string& t, std::uint64_t) override { m_test.texts.push_back(t); }
        // The position and the time are fixed texts, so an expected event line can be spelled out
        // in full.
        std::string PositionText() const override { return "$GPGGA,1,5957.1,N"; }
        void PostEventNumber(std::uint32_t n) override { m_test.posted.push_back(n); }
        AnnotationTest& m_test;
    };
    static std::string FormatTime(std::uint64_t) { return "12:34:56"; }
    CHost host{*this};
    // The link is what each CAnnotation under test is given as its host.
    TFixedLink<IAnnotationHost> hostLink{host};
    CTempHives hives;
    HKEY key = nullptr;
    bool replaying = false;
    std::vector<std::string> texts;
    std::vector<std::uint32_t> posted;
};

TEST(AnnotationCounter, WrapsBothWays)
{
    struct Case
    {
        std::uint32_t from;
        bool up;
        std::uint32_t to;
    } cases[] = {{0, false, 9999}, {9999, true, 0}, {5, true, 6}, {5, false, 4}, {20000, false, 9999}};
    for (const Case& c : cases)
        EXPECT_EQ(CAnnotation::NextEventNumber(c.from, c.up), c.to) << c.from << c.up;
}

TEST_F(AnnotationTest, EventTextAndItsNumberAreSavedAndPosted)
{
    // With 9999 stored and time and position switched on, SetUserKey posts 9999 at once.
    CRegistrySupport().SetDword(key, "Annotation", "EventNumber", 9999);
    CRegistrySupport().SetDword(key, "Annotation", "EventAddTime", 1);
    CRegistrySupport().SetDword(key, "Annotation", "EventAddPosition", 1);
    CAnnotation a(hostLink, FormatTime);
    a.SetUserKey(key);
    EXPECT_EQ(posted, (std::vector<std::uint32_t>{9999}));
    // The event raises 9999, which wraps to 0. The text is the number padded to four digits, then
    // the time, then the position, and the new number is posted and saved.
    a.OnEvent();
    EXPECT_EQ(texts, (std::vector<std::string>{"0000 12:34:56 $GPGGA,1,5957.1,N"}));
    EXPECT_EQ(posted.back(), 0u);
    // The 77 is a seed, so a read that fails would show in the check.
    DWORD stored = 77;
    CRegistrySupport().GetDword(key, "Annotation", "EventNumber", stored, FALSE);
    EXPECT_EQ(stored, 0u);

    // During replay OnEvent adds no text and leaves the number at 0.
    replaying = true;
    a.OnEvent();
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(a.GetSettings().EventNumber, 0u);
}

TEST_F(AnnotationTest, DialogResultIsTakenOver)
{
    CAnnotation a(hostLink, FormatTime);
    a.SetUserKey(key);
    // The post made by SetUserKey is cleared, so only Apply's post is checked.
    posted.clear();
    CAnnotation::DialogResult r;
    r.text = "line start";
    r.settings = a.GetSettings();
    r.settings.EventNumber = 42;
    r.settings.Navigation = 1;
    r.settings.NavigationInterval = 5;
    r.settings.Timer = 1;
    r.settings.TimerInterval = 0;  // below the dialog's limit
    a.Apply(r);
    EXPECT_EQ(texts, (std::vector<std::string>{"line start"}));
    EXPECT_EQ(posted, (std::vector<std::uint32_t>{42}));
    EXPECT_TRUE(a.GetNavigation());
    EXPECT_EQ(a.GetNavigationInterval(), 5u);
    // The interval of 0 comes back as 1, its lower limit.
    EXPECT_EQ(a.GetSettings().TimerInterval, 1u);
    EXPECT_TRUE(a.IsTimerRunning());
    // A timer tick adds the time text alone.
    a.OnTimer();
    EXPECT_EQ(texts.back(), "12:34:56");
    r.settings.Timer = 0;
    // Applying again with the timer off stops it.
    a.Apply(r);
    EXPECT_FALSE(a.IsTimerRunning());

    // A second annotation on the same key reads what Apply saved.
    CAnnotation again(hostLink, FormatTime);
    again.SetUserKey(key);  // what was saved comes back
    EXPECT_EQ(again.GetSettings().EventNumber, 42u);
    EXPECT_EQ(again.GetNavigationInterval(), 5u);
}

TEST_F(AnnotationTest, SettingsByNameAndTheirLimits)
{
    // Each row holds a name, the value stored by default, and another value within the limits.
    const StoredRow rows[] = {
        {"EventNumber", 0u, 9999u},
        {"EventIncrease", 1u, 0u},
        {"EventAddPosition", 0u, 2u},
        {"EventAddTime", 0u, 3u},
        {"Timer", 0u, 4u},
        {"TimerInterval", 60u, 3600u},
        {"Navigation", 0u, 5u},
        {"NavigationInterval", 60u, 1u},
    };
    {
        CAnnotation first(hostLink, FormatTime);
        first.SetUserKey(key);
        EXPECT_EQ(first.GetSettings(), CAnnotation::Settings{});
        // The first load on an empty key writes every default.
        ExpectStored(key, "Annotation", rows, &StoredRow::byDefault);
    }
    PutStored(key, "Annotation", rows, &StoredRow::other);
    {
        CAnnotation stored(hostLink, FormatTime);
        stored.SetUserKey(key);
        // The aggregate's values follow the rows' order.
        EXPECT_EQ(stored.GetSettings(), (CAnnotation::Settings{9999, 0, 2, 3, 4, 3600, 5, 1}));
        // Saving writes back exactly what was read.
        stored.SaveSettings();
        ExpectStored(key, "Annotation", rows, &StoredRow::other);
    }
    // Beyond the limits: taken at the nearest one.
    const StoredRow beyond[] = {
        {"EventNumber", 0u, 20000u},
        {"TimerInterval", 60u, 0u},
        {"NavigationInterval", 60u, 3601u},
    };
    PutStored(key, "Annotation", beyond, &StoredRow::other);
    CAnnotation limited(hostLink, FormatTime);
    limited.SetUserKey(key);
    // 20000 clamps to 9999, an interval of 0 to 1 and 3601 to 3600. The other values stay as the
    // earlier put left them.
    EXPECT_EQ(limited.GetSettings(), (CAnnotation::Settings{9999, 0, 2, 3, 4, 1, 5, 3600}));
}

}  // namespace
