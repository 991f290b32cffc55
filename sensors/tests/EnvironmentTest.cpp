/*
 * These tests drive CEnvironment through doubles: a settable deepest channel depth, a sink that
 * keeps the profile texts sent to the outputs and those recorded, and a dialog runner whose edit
 * and answer each test chooses. A message window stands in for the main frame, and a temporary
 * directory holds the profile files each test writes. The fixture opens the registry root keys
 * before any load and restores the message box presenter and main window afterwards. The tests
 * check the velocity formula, the depth-weighted profile mean, absorption, the sensor temperature
 * rules, profile parsing and travel-time depths, the handling of newly delivered profiles, and the
 * storing of settings.
 */
#include "sensors/Environment.h"
#include "sensors/tests/TestEnvironmentDialog.h"

#include "base/RegistrySupport.h"
#include "base/tests/StoredValues.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/TempHives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class EnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The box record is cleared so that each test sees only its own message boxes.
        ClearMessageBoxRecord();
        // Root() and LoadUserSettings read and write beneath these root keys.
        ASSERT_TRUE(registry.OpenRootKeys("Zelvar\\EchoSounder\\QY210\\1.0\\"));
        // The window procedure records every message the main frame is sent, and Posts()
        // dispatches the pending ones first.
        mainFrame = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            posted.push_back({msg, w, l});
            return 0;
        });
        SetMainWindow(mainFrame);
        // mkdtemp replaces the X's with a unique name and creates the directory, and its result is
        // checked before use.
        char pattern[] = "/tmp/environmentXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The runner records the values as shown, lets edit change them in place, and answers with
        // dialogAnswer.
        dialog.run = [this](SEnvironmentDialogValues& v) {
            shown.push_back(v);
            if (edit)
                edit(v);
            return dialogAnswer;
        };
    }
    void TearDown() override
    {
        // The headless presenter is restored and the main window cleared before the window is
        // destroyed, so nothing posted later targets a dead window.
        SetMessageBoxPresenter({});
        SetMainWindow(0);
        DestroyWindow(mainFrame);
        registry.CloseRootKeys();
        fs::remove_all(dir);
    }

    struct Posted
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // What reached the main frame so far.
    std::vector<Posted> Posts()
    {
        MSG msg;
        // A posted message is only recorded once it is dispatched, so the queue is emptied first.
        while (PeekMessage(&msg))
            DispatchMessage(&msg);
        return posted;
    }

    std::string WriteProfile(const std::string& name, const std::string& rows)
    {
        // Every file gets the same header line followed by the rows as given. Binary mode keeps
        // the "\r\n" endings as written.
        std::ofstream(dir / name, std::ios::binary) << "( SoundVelocity 1.00  0 0 0 0 0 0 0 SSP PE 0 )\r\n" << rows;
        return name;
    }

    // Runs the environment command with the dialog answering OK after edit.
    void Configure(std::function<void(SEnvironmentDialogValues&)> change)
    {
        // The edit applies to this command only and is cleared afterwards, so later dialogs run
        // unedited.
        edit = std::move(change);
        dialogAnswer = TRUE;
        env.OnEnvironment();
        edit = nullptr;
    }

    void UseProfile(const std::string& name)
    {
        Configure([&](SEnvironmentDialogValues& v) {
            v.svpType = CEnvironment::SvpTypeProfile;
            v.folder = dir.string();
            v.fileName = name;
        });
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : MessageBoxRecord())
            texts.push_back(b.text);
        return texts;
    }

    CTempHives hives;
    CRegistrySupport registry;
    fs::path dir;
    HWND mainFrame = 0;
    std::vector<Posted> posted;
    // The running sounder's deepest channel depth.
    struct CDeepest final : IChannelDepths
    {
        double depth = 0.0;
        // No channel ever reports its own depth, so only the deepest depth counts.
        bool GetChannelDepth(int, double&) const override { return false; }
        double GetDeepestChannelDepth() const override { return depth; }
    } deepest;
    const TFixedLink<IChannelDepths> channelDepths{deepest};
    // The profile texts as the outputs and the recorder took them.
    struct CTexts final : IProfileTexts
    {
        void SendToOutputs(const std::string& t, std::uint64_t) override { sent.push_back(t); }
        void RecordText(const std::string& t, std::uint64_t) override { recorded.push_back(t); }
        std::vector<std::string> sent;
        std::vector<std::string> recorded;
    } texts;
    const TFixedLink<IProfileTexts> textsLink{texts};
    CTestEnvironmentDialog dialog;
    TFixedLink<IEnvironmentDialogRunner> dialogLink{dialog};
    // Members initialize in declaration order, so env is built after the doubles and links it
    // refers to.
    CEnvironment env{channelDepths, textsLink, dialogLink};
    // These references let the tests read and clear the sink's lists directly.
    std::vector<std::string>& sent = texts.sent;
    std::vector<std::string>& recorded = texts.recorded;
    std::vector<SEnvironmentDialogValues> shown;
    std::function<void(SEnvironmentDialogValues&)> edit;
    // A dialog opened without Configure is cancelled.
    BOOL dialogAnswer = FALSE;
};

}  // namespace

TEST(EnvironmentFormula, ComputedVelocity)
{
    // At 10 degrees and salinity 35 the formula gives 1489.77 within 0.005.
    EXPECT_NEAR(CEnvironment::ComputeVelocity(10.0, 35.0), 1489.77, 0.005);
    // Fresh water: the salinity term becomes -35 times its factor.
    EXPECT_NEAR(CEnvironment::ComputeVelocity(10.0, 0.0), 1489.77 - 35.0 * (1.333 - 10.0 * (0.0126 - 0.0009)), 0.005);
    // At 0 degrees and salinity 35 the result must match 1449.05 almost exactly.
    EXPECT_NEAR(CEnvironment::ComputeVelocity(0.0, 35.0), 1449.05, 1e-9);
}

TEST(EnvironmentFormula, ProfileMeanIsDepthWeighted)
{
    // Each layer takes its upper point's velocity. At 15 m that gives (10 × 1500 + 5 × 1480) / 15
    // = 22400 / 15 ≈ 1493.33.
    SAppliedProfile p{{0.0, 10.0, 20.0}, {1500.0, 1480.0, 1460.0}};
    struct Case
    {
        const char* legend;
        double depth;
        double mean;
    };
    const Case cases[] = {
        {"inside the first layer", 5.0, 1500.0},
        {"on the second point", 10.0, 1500.0},
        {"half way down the second layer", 15.0, (10 * 1500.0 + 5 * 1480.0) / 15.0},
        {"on the last point", 20.0, (10 * 1500.0 + 10 * 1480.0) / 20.0},
        {"below the last point the last velocity continues", 40.0, (10 * 1500.0 + 10 * 1480.0 + 20 * 1460.0) / 40.0},
        {"zero depth leaves the fallback", 0.0, 1234.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CEnvironment::ProfileMean(p, c.depth, 1234.0), c.mean, 1e-9) << c.legend;
    // An empty profile always gives the fallback.
    EXPECT_EQ(CEnvironment::ProfileMean(SAppliedProfile{}, 10.0, 1234.0), 1234.0);
}

TEST_F(EnvironmentTest, AbsorptionMatchesTheReferenceValues)
{
    // The water is salt, at a constant 10 degrees and salinity 35.
    Configure([](SEnvironmentDialogValues& v) {
        v.svpType = CEnvironment::SvpTypeConstant;
        v.constantVelocity = 1490.0;
        v.temperatureType = 0;
        v.temperatureConstant = 10.0;
        v.waterType = 1;
        v.salinity = 35.0;
    });
    EXPECT_NEAR(env.GetAbsorption(38000.0), 0.00981, 0.000005);
    EXPECT_NEAR(env.GetAbsorption(200000.0), 0.0528, 0.00005);
}

TEST_F(EnvironmentTest, AbsorptionInFreshWaterHasNoBoricAcidTermAndNeverNaN)
{
    Configure([](SEnvironmentDialogValues& v) {
        v.waterType = 0;
        v.temperatureType = 0;
        v.temperatureConstant = 0.0;
    });
    for (double hz : {0.0, 38000.0, 200000.0}) {
        double a = env.GetAbsorption(hz);
        EXPECT_TRUE(std::isfinite(a)) << hz;
        EXPECT_GE(a, 0.0) << hz;
    }
    // Zero frequency gives exactly zero.
    EXPECT_EQ(env.GetAbsorption(0.0), 0.0);
    // Only the pure-water term remains: A3 P3 f^2 at 0 degrees, 250 m.
    const double p3 = 1.0 - 3.83e-5 * 250.0 + 4.9e-10 * 250.0 * 250.0;
    // That gives 4.937e-4 × 0.99046 × 1444 / 1000, about 7.06e-4.
    EXPECT_NEAR(env.GetAbsorption(38000.0), 4.937e-4 * p3 * 38.0 * 38.0 / 1000.0 + 0.0, 2e-6);
}

TEST_F(EnvironmentTest, SoundVelocityByType)
{
    Configure([](SEnvironmentDialogValues& v) {
        v.svpType = CEnvironment::SvpTypeConstant;
        v.constantVelocity = 1477.0;
    });
    // The constant type returns its velocity unchanged.
    EXPECT_EQ(env.GetSoundVelocity(), 1477.0);

    // The probe velocity is set before the type switches to probe.
    env.SetProbeVelocity(1502.5);
    Configure([](SEnvironmentDialogValues& v) { v.svpType = CEnvironment::SvpTypeProbe; });
    EXPECT_EQ(env.GetSoundVelocity(), 1502.5);
    EXPECT_EQ(env.GetProbeVelocity(), 1502.5);

    Configure([](SEnvironmentDialogValues& v) {
        v.svpType = CEnvironment::SvpTypeComputed;
        v.temperatureType = 0;
        v.temperatureConstant = 10.0;
        v.salinity = 35.0;
    });
    EXPECT_NEAR(env.GetSoundVelocity(), 1489.77, 0.005);
    EXPECT_FALSE(env.IsRealSvp());
    // The constant, probe and computed types each record "Constant", so three configures record
    // three.
    EXPECT_EQ(recorded, (std::vector<std::string>(3, "Constant")));
}

TEST_F(EnvironmentTest, SensorVelocityMovesOnlyWhenTheTemperatureMovesMoreThanHalfADegree)
{
    // A valid reading at 10 degrees comes before switching to computed from the sensor.
    env.SetSensorTemperature(10.0, TRUE);
    Configure([](SEnvironmentDialogValues& v) {
        v.svpType = CEnvironment::SvpTypeComputed;
        v.temperatureType = 1;
        v.salinity = 35.0;
    });
    const double at10 = env.GetSoundVelocity();
    EXPECT_NEAR(at10, CEnvironment::ComputeVelocity(10.0, 35.0), 1e-9);
    // 10.4 is within half a degree of 10, so the velocity stays. At 10.8 the change is 0.8, and
    // the reading is taken.
    env.SetSensorTemperature(10.4, TRUE);
    EXPECT_EQ(env.GetSoundVelocity(), at10);
    env.SetSensorTemperature(10.8, TRUE);
    EXPECT_NEAR(env.GetSoundVelocity(), CEnvironment::ComputeVelocity(10.8, 35.0), 1e-9);
    // Readings outside -2..30 are not taken.
    env.SetSensorTemperature(31.0, TRUE);
    // The refused reading leaves the sensor temperature at 10.8.
    EXPECT_EQ(env.GetSettings().tempSensor, 10.8);
}

TEST_F(EnvironmentTest, FortyOneInvalidReadingsFallBackToTheConstantTemperatureOnce)
{
    env.SetSensorTemperature(12.0, TRUE);
    Configure([](SEnvironmentDialogValues& v) {
        v.svpType = CEnvironment::SvpTypeComputed;
        v.temperatureType = 1;
        v.temperatureConstant = 4.0;
    });
    // Each GetSoundVelocity call made while the reading is invalid counts as one invalid reading.
    env.SetSensorTemperature(12.0, FALSE);
    for (int i = 0; i < 40; ++i)
        env.GetSoundVelocity();
    // a valid reading in between starts the count again
    env.SetSensorTemperature(12.0, TRUE);
    env.GetSoundVelocity();
    env.SetSensorTemperature(12.0, FALSE);
    for (int i = 0; i < 40; ++i)
        env.GetSoundVelocity();
    // The valid reading in between restarted the count, so 40 more calls do not switch.
    EXPECT_EQ(env.GetSettings().temperatureType, 1u);
    EXPECT_TRUE(Posts().empty());

    env.GetSoundVelocity();  // the 41st in a row
    // The type falls back to constant, and the computed velocity uses the constant 4 degrees with
    // the default salinity of 35.
    EXPECT_EQ(env.GetSettings().temperatureType, 0u);
    EXPECT_NEAR(env.GetSettings().svpComputed, CEnvironment::ComputeVelocity(4.0, 35.0), 1e-9);
    // No further calls post anything: exactly one message reaches the main frame, and its message
    // number and wParam are pinned to fixed values.
    for (int i = 0; i < 50; ++i)
        env.GetSoundVelocity();
    auto posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, 0x470u);
    EXPECT_EQ(posts[0].wParam, 57679u);
    EXPECT_EQ(posts[0].lParam, 0);
}

TEST_F(EnvironmentTest, DialogWithoutAValidSensorOffersTheConstantTemperature)
{
    // While the sensor has never been valid, the second showing offers the constant temperature
    // and no sensor.
    Configure([](SEnvironmentDialogValues& v) { v.temperatureType = 1; });
    env.OnEnvironment();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].temperatureType, 0u);
    EXPECT_FALSE(shown[1].sensorAvailable);

    // After a valid reading the sensor type is kept and offered.
    env.SetSensorTemperature(8.0, TRUE);
    Configure([](SEnvironmentDialogValues& v) { v.temperatureType = 1; });
    env.OnEnvironment();
    EXPECT_EQ(shown.back().temperatureType, 1u);
    EXPECT_TRUE(shown.back().sensorAvailable);
}

TEST_F(EnvironmentTest, SetSvpTypeTakesOnlyConstantAndProfile)
{
    struct Case
    {
        DWORD type;
        BOOL answer;
        DWORD after;
    };
    // Types 3 and 0 are accepted. Types 2, 1 and 7 are refused, and the type stays at the last one
    // accepted.
    const Case cases[] = {{3, TRUE, 3}, {0, TRUE, 0}, {2, FALSE, 0}, {1, FALSE, 0}, {7, FALSE, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(env.SetSvpType(c.type), c.answer) << c.type;
        EXPECT_EQ(env.GetSettings().svpType, c.after) << c.type;
    }
}

TEST_F(EnvironmentTest, AppliedProfileAnswersDepthsFromTravelTimes)
{
    // The file's rows come out sorted by depth as 0/1500, 15/1450 and 30/1480. The sent text
    // starts with the point count and then gives each depth,velocity pair to two decimals.
    UseProfile(WriteProfile("p.asvp", "15.0 1450.0\r\n0.0 1500.0\r\n30.0 1480.0\r\n"));
    ASSERT_TRUE(env.IsRealSvp());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "3,0.00,1500.00,15.00,1450.00,30.00,1480.00");

    struct Case
    {
        const char* legend;
        double t;
        double z0;
        double depth;
    };
    // Travel time is multiplied by velocity as it stands. 0.005 s at 1500 gives 7.5 m, and the
    // first 15 m take 0.01 s, so 0.02 s gives 15 + 0.01 × 1450 = 29.5 m. From a 5 m start, the
    // remaining 10 m of the first layer take 10/1500 s.
    const Case cases[] = {
        {"inside the first layer", 0.005, 0.0, 7.5},
        {"exactly at the second point", 0.01, 0.0, 15.0},
        {"into the second layer", 0.02, 0.0, 15.0 + 0.01 * 1450.0},
        {"from a start inside the first layer", 0.01, 5.0, 15.0 + (0.01 - 10.0 / 1500.0) * 1450.0},
        {"from a start on a point", 0.001, 15.0, 15.0 + 1.45},
        {"below the last point", 1.0, 0.0, 30.0 + (1.0 - 0.01 - 15.0 / 1450.0) * 1480.0},
        {"start below the last point", 0.5, 40.0, 40.0 + 0.5 * 1480.0},
        {"no time", 0.0, 3.0, 3.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(env.GetDepthFromTravelTime(c.t, c.z0), c.depth, 1e-9) << c.legend;
}

// A recording line that starts records what is in force: the applied
// profile (to the outputs, which record it too), or "Constant" for every
// other type.
TEST_F(EnvironmentTest, AStartingLineRecordsTheProfileInForce)
{
    UseProfile(WriteProfile("line.asvp", "0.0 1450.0\r\n20.0 1470.0\r\n"));
    sent.clear();
    recorded.clear();
    env.RecordCurrentProfile();
    EXPECT_EQ(sent, (std::vector<std::string>{"2,0.00,1450.00,20.00,1470.00"}));
    // The applied profile goes to the outputs only and is not recorded directly.
    EXPECT_TRUE(recorded.empty());

    Configure([](SEnvironmentDialogValues& v) { v.svpType = CEnvironment::SvpTypeProbe; });
    sent.clear();
    recorded.clear();
    env.RecordCurrentProfile();
    EXPECT_TRUE(sent.empty());
    // The probe type records "Constant" and sends nothing.
    EXPECT_EQ(recorded, (std::vector<std::string>{"Constant"}));
}

TEST_F(EnvironmentTest, PointsAboveTheSurfaceGiveNoLayer)
{
    // Points above the surface drop out: the surface keeps its own velocity,
    // and no layer has a zero or negative thickness.
    deepest.depth = 20.0;
    // The points at −10 and −5 drop out, leaving 0/1480 and 10/1470.
    UseProfile(WriteProfile("above.asvp", "-10.0 1500.0\r\n-5.0 1490.0\r\n0.0 1480.0\r\n10.0 1470.0\r\n"));
    auto p = env.GetAppliedProfile();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->depth, (std::vector<double>{0.0, 10.0}));
    EXPECT_EQ(p->velocity, (std::vector<double>{1480.0, 1470.0}));
    // With the deepest channel at 20 m this gives (10 × 1480 + 10 × 1470) / 20 = 1475.
    EXPECT_NEAR(env.GetSoundVelocity(), (10 * 1480.0 + 10 * 1470.0) / 20.0, 1e-9);
    // 10/1480 s reaches exactly the 10 m point.
    EXPECT_NEAR(env.GetDepthFromTravelTime(10.0 / 1480.0, 0.0), 10.0, 1e-9);

    // A file of nothing but such points applies no profile at all.
    ClearMessageBoxRecord();
    UseProfile(WriteProfile("all-above.asvp", "-10.0 1500.0\r\n-5.0 1490.0\r\n"));
    // The rejected file leaves the same profile object in force and raises one box.
    EXPECT_EQ(env.GetAppliedProfile(), p) << "the profile in force stays";
    EXPECT_EQ(MessageBoxRecord().size(), 1u);
}

TEST_F(EnvironmentTest, DepthFromTravelTimeWithoutProfileIsZero)
{
    // With no profile the depth is always 0.
    EXPECT_EQ(env.GetDepthFromTravelTime(0.1, 2.0), 0.0);
}

TEST_F(EnvironmentTest, ProfileVelocityFollowsTheDeepestChannel)
{
    deepest.depth = 0.0;
    // This profile starts at 10 m, and its stored mean is 1500.
    UseProfile(WriteProfile("p.asvp", "10.0 1500.0\r\n20.0 1480.0\r\n"));
    // No channel depth yet: the stored mean stands.
    EXPECT_EQ(env.GetSoundVelocity(), 1500.0);
    deepest.depth = 5.0;  // above the first point, which became a surface layer
    EXPECT_EQ(env.GetSoundVelocity(), 1500.0);
    deepest.depth = 40.0;
    // At 40 m the surface layer (0–10 m) and the first layer (10–20 m) give 20 m at 1500 and the
    // rest gives 20 m at 1480, a mean of 1490.
    EXPECT_NEAR(env.GetSoundVelocity(), (20 * 1500.0 + 20 * 1480.0) / 40.0, 1e-9);
    // 15 to 25 m gives 5 m at each velocity, so 1490. Swapping the bounds gives the same mean, and
    // equal bounds give the velocity at that depth.
    EXPECT_NEAR(env.GetMeanSoundVelocity(15.0, 25.0), (5 * 1500.0 + 5 * 1480.0) / 10.0, 1e-9);
    EXPECT_NEAR(env.GetMeanSoundVelocity(25.0, 15.0), (5 * 1500.0 + 5 * 1480.0) / 10.0, 1e-9);
    EXPECT_EQ(env.GetMeanSoundVelocity(30.0, 30.0), 1480.0);
}

TEST_F(EnvironmentTest, UnreadableProfileFallsBackToConstant)
{
    // This file is never written.
    UseProfile("missing.asvp");
    EXPECT_EQ(env.GetSettings().svpType, CEnvironment::SvpTypeConstant);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Could not read Svp file\nNo file applied\nFall back to constant SVP"}));
    // The box carries the exclamation icon, travel times give no depth, and nothing is sent.
    EXPECT_EQ(MessageBoxRecord()[0].flags, MB_ICONEXCLAMATION);
    EXPECT_EQ(env.GetDepthFromTravelTime(0.1, 0.0), 0.0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(EnvironmentTest, MalformedNewProfileLeavesTheCurrentOneInForce)
{
    UseProfile(WriteProfile("good.asvp", "0.0 1500.0\r\n"));
    auto before = env.GetAppliedProfile();
    ASSERT_TRUE(before);

    // The bad file has a short header, a row that is not numbers, and an implausible velocity.
    std::ofstream(dir / "bad.asvp", std::ios::binary) << "( SoundVelocity 1.00 )\r\nnot a row\r\n1.0 9999.0\r\n";
    env.SetPendingProfile(TRUE, dir.string(), "bad.asvp");
    env.ApplyNewProfile();

    EXPECT_EQ(env.GetAppliedProfile(), before);
    EXPECT_EQ(env.GetSettings().svpType, CEnvironment::SvpTypeProfile);
    EXPECT_EQ(env.GetSettings().svpFileName, "good.asvp");
    // The 0/1500 profile still in force turns 0.01 s into 15 m.
    EXPECT_NEAR(env.GetDepthFromTravelTime(0.01, 0.0), 15.0, 1e-9);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Could not read Svp file\nNo file applied\nThe current profile stays in use");
}

TEST_F(EnvironmentTest, AutomaticNewProfileIsAppliedAtOnce)
{
    UseProfile(WriteProfile("old.asvp", "0.0 1500.0\r\n"));
    // The previous file was a CALC file: the delivered .asvp is still read.
    Configure([](SEnvironmentDialogValues& v) { v.extension = "cal"; });
    WriteProfile("new.asvp", "0.0 1450.0\r\n");
    // A folder given with a trailing backslash still finds the file.
    env.SetPendingProfile(TRUE, dir.string() + "\\", "new.asvp");
    env.ApplyNewProfile();
    EXPECT_TRUE(MessageBoxRecord().empty());
    EXPECT_EQ(env.GetSettings().svpFileName, "new.asvp");
    EXPECT_EQ(env.GetSettings().svpFormat, static_cast<DWORD>(CSvpProfile::FormatAsvp));
    // 0.01 s at 1450 gives 14.5 m.
    EXPECT_NEAR(env.GetDepthFromTravelTime(0.01, 0.0), 14.5, 1e-9);
    EXPECT_EQ(sent.back(), "1,0.00,1450.00");
}

TEST_F(EnvironmentTest, AnnouncedProfileReachesTheMainFrame)
{
    WriteProfile("new.asvp", "0.0 1450.0\r\n");
    // The announcement comes from another thread. Joining before Posts makes sure its message is
    // already queued.
    std::thread deliverer([this] { EXPECT_TRUE(env.AnnounceNewProfile(TRUE, dir.string(), "new.asvp")); });
    deliverer.join();
    auto posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, app::WM_ES_ENVIRONMENTCHANGED);
    env.ApplyNewProfile();  // what the main frame does with it
    EXPECT_NEAR(env.GetDepthFromTravelTime(0.01, 0.0), 14.5, 1e-9);

    SetMainWindow(0);
    // Without a main window the announcement fails.
    EXPECT_FALSE(env.AnnounceNewProfile(TRUE, dir.string(), "new.asvp"));
}

TEST_F(EnvironmentTest, ProfilesArrivingWhileTheQuestionIsOpenWaitAsTheNewestAndNeverNestIt)
{
    for (const char* name : {"a.asvp", "b.asvp", "c.asvp"})
        WriteProfile(name, "0.0 1450.0\r\n");
    // FALSE makes the profile a manual one, so applying it asks first.
    env.SetPendingProfile(FALSE, dir.string(), "a.asvp");
    int questions = 0;
    int depth = 0;
    // The presenter plays a modal box's loop, handling two more arrivals while the question is
    // open. depth counts nesting, so a nested question would get IDNO.
    SetMessageBoxPresenter([&](HWND, const std::string&, const std::string&, UINT) {
        ++questions;
        ++depth;
        // The box's loop handles the next profiles' messages.
        for (const char* name : {"b.asvp", "c.asvp"}) {
            env.SetPendingProfile(FALSE, dir.string(), name);
            env.ApplyNewProfile();
        }
        --depth;
        return depth == 0 ? IDYES : IDNO;
    });
    dialogAnswer = TRUE;
    env.ApplyNewProfile();
    // Only one question is asked, and the dialog shows the newest file, c.asvp.
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].fileName, "c.asvp");
    // Nothing is announced again: the newest was the one answered.
    EXPECT_TRUE(Posts().empty());

    // One that comes while the dialog is open is asked about after it.
    dialog.run = [this](SEnvironmentDialogValues&) {
        // A profile arrives while the dialog is open, and the dialog is then cancelled.
        env.SetPendingProfile(FALSE, dir.string(), "a.asvp");
        env.ApplyNewProfile();
        return FALSE;
    };
    env.ApplyNewProfile();
    // One further question follows, and the arrival during the dialog is posted once to the main
    // frame rather than handled inside it.
    EXPECT_EQ(questions, 2);
    auto posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, app::WM_ES_ENVIRONMENTCHANGED);
}

TEST_F(EnvironmentTest, ManualNewProfileAsksAndOpensTheDialogPreset)
{
    WriteProfile("new.asvp", "0.0 1450.0\r\n");
    env.SetPendingProfile(FALSE, dir.string(), "new.asvp");

    // Answering No means the dialog is never shown.
    SetMessageBoxPresenter([](HWND, const std::string&, const std::string&, UINT) { return IDNO; });
    env.ApplyNewProfile();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"A new Sound Velocity Profile was loaded.  \nApply it now ?\n"}));
    EXPECT_EQ(MessageBoxRecord()[0].flags, MB_YESNO | MB_ICONQUESTION);

    SetMessageBoxPresenter({});  // headless: the default button, Yes
    dialogAnswer = TRUE;
    env.ApplyNewProfile();
    ASSERT_EQ(shown.size(), 1u);
    // The dialog opens preset with the profile type, file and folder.
    EXPECT_EQ(shown[0].svpType, CEnvironment::SvpTypeProfile);
    EXPECT_EQ(shown[0].fileName, "new.asvp");
    EXPECT_EQ(shown[0].folder, dir.string());
    EXPECT_TRUE(env.IsRealSvp());
    EXPECT_NEAR(env.GetDepthFromTravelTime(0.01, 0.0), 14.5, 1e-9);
}

TEST_F(EnvironmentTest, EnvironmentCommandDuringReplayNeedsTheChangeFlag)
{
    // Outside replay the command is enabled. During replay it stays disabled until the update flag
    // is set.
    EXPECT_TRUE(env.IsEnvironmentCommandEnabled(FALSE));
    EXPECT_FALSE(env.IsEnvironmentCommandEnabled(TRUE));
    env.SetUpdateFlag(TRUE);  // opens the dialog at once
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(env.IsEnvironmentCommandEnabled(TRUE));
}

TEST_F(EnvironmentTest, DefaultsKeepTheAbsorptionDepth)
{
    Configure([](SEnvironmentDialogValues& v) {
        v.svpType = CEnvironment::SvpTypeComputed;
        v.salinity = 12.0;
        v.constantVelocity = 1400.0;
    });
    // The defaults reset the type, salinity, constant, file and path, and the depth is expected at
    // 250.
    env.SetDefaults();
    CEnvironment::Settings s = env.GetSettings();
    EXPECT_EQ(s.svpType, 0u);
    EXPECT_EQ(s.salinity, 35.0);
    EXPECT_EQ(s.svpConstant, 1500.0);
    EXPECT_EQ(s.svpFileName, "1500.asvp");
    EXPECT_EQ(s.svpFilePath, "C:\\QY210\\svp\\");
    EXPECT_EQ(s.depth, 250.0);
}

namespace {

HKEY Root()
{
    return CRegistrySupport::UserRootKey();
}

std::string StoredText(const char* name)
{
    // "<missing>" is a seed, so an absent value shows in the failure message.
    std::string value = "<missing>";
    CRegistrySupport().GetString(Root(), "Environment", name, value, FALSE);
    return value;
}

DWORD StoredDword(const char* name)
{
    // This is a seed value that shows a failed read, the same way.
    DWORD value = 0xDEAD;
    CRegistrySupport().GetDword(Root(), "Environment", name, value, FALSE);
    return value;
}

}  // namespace

TEST_F(EnvironmentTest, FirstLoadWritesEveryDefault)
{
    // The first load on an empty hive writes every default, with doubles as text to six decimals.
    // It also creates the Environment\User subkey and records "Constant" once.
    env.LoadUserSettings();
    EXPECT_EQ(StoredDword("dwSvpType"), 0u);
    EXPECT_EQ(StoredText("SvpConstant"), "1500.000000");
    EXPECT_EQ(StoredText("SvpComputed"), "1500.000000");
    EXPECT_EQ(StoredText("SvpConstFromFile"), "1500.000000");
    EXPECT_EQ(StoredText("SvpReal"), "1500.000000");
    EXPECT_EQ(StoredDword("dwWaterType"), 1u);
    EXPECT_EQ(StoredText("Salinity"), "35.000000");
    EXPECT_EQ(StoredDword("TemperatureType"), 0u);
    EXPECT_EQ(StoredText("TempConstant"), "10.000000");
    EXPECT_EQ(StoredText("TempSensor"), "10.000000");
    EXPECT_EQ(StoredText("Ph"), "8.000000");
    EXPECT_EQ(StoredText("Depth"), "250.000000");
    EXPECT_EQ(StoredText("SvpFileName"), "1500.asvp");
    EXPECT_EQ(StoredDword("SvpFormat"), 4u);
    EXPECT_EQ(StoredText("SvpFileExt"), "asvp");
    EXPECT_EQ(StoredText("SvpFilePath"), "C:\\QY210\\svp\\");
    HKEY user = registry.OpenKey(Root(), "Environment\\User", FALSE);
    EXPECT_NE(user, nullptr);
    registry.CloseKey(user);
    EXPECT_EQ(recorded, (std::vector<std::string>{"Constant"}));
}

TEST_F(EnvironmentTest, LoadAppliesTheStoredProfile)
{
    WriteProfile("stored.asvp", "0.0 1450.0\r\n");
    // The stored type is the profile type, pointing at the written file.
    registry.SetDword(Root(), "Environment", "dwSvpType", 3);
    registry.SetString(Root(), "Environment", "SvpFilePath", dir.string());
    registry.SetString(Root(), "Environment", "SvpFileName", "stored.asvp");
    env.LoadUserSettings();
    EXPECT_TRUE(env.IsRealSvp());
    EXPECT_NEAR(env.GetDepthFromTravelTime(0.01, 0.0), 14.5, 1e-9);
    EXPECT_EQ(sent, (std::vector<std::string>{"1,0.00,1450.00"}));
    // A loaded profile goes to the outputs only, and nothing is recorded.
    EXPECT_TRUE(recorded.empty());
}

TEST_F(EnvironmentTest, UnreadableStoredProfileIsStoredAsConstant)
{
    registry.SetDword(Root(), "Environment", "dwSvpType", 3);
    registry.SetString(Root(), "Environment", "SvpFilePath", dir.string());
    env.LoadUserSettings();  // 1500.asvp is not there
    // The type is stored back as constant, one box is shown, and the velocity is 1500.
    EXPECT_EQ(StoredDword("dwSvpType"), 0u);
    EXPECT_EQ(MessageBoxRecord().size(), 1u);
    EXPECT_EQ(env.GetSoundVelocity(), 1500.0);
}

TEST_F(EnvironmentTest, StoredValuesThatMakeNoSenseAreNotTaken)
{
    // 45 is beyond the sensor's range, and "nan" and "inf" are no usable numbers, so each default
    // stays.
    registry.SetString(Root(), "Environment", "TempSensor", "45.000000");
    registry.SetString(Root(), "Environment", "SvpConstant", "nan");
    registry.SetString(Root(), "Environment", "Salinity", "inf");
    env.LoadUserSettings();
    CEnvironment::Settings s = env.GetSettings();
    EXPECT_EQ(s.tempSensor, 10.0);
    EXPECT_EQ(s.svpConstant, 1500.0);
    EXPECT_EQ(s.salinity, 35.0);
    EXPECT_EQ(env.GetSoundVelocity(), 1500.0);
}

TEST_F(EnvironmentTest, EveryStoredValueIsReadIntoItsMember)
{
    // Each row holds a name, its default and another value. A TempSensor of 30 sits at its upper
    // limit and is still taken.
    const StoredRow rows[] = {
        {"dwSvpType", 0u, 1u},
        {"SvpConstant", "1500.000000", "1490.000000"},
        {"SvpComputed", "1500.000000", "1491.000000"},
        {"SvpConstFromFile", "1500.000000", "1492.000000"},
        {"SvpReal", "1500.000000", "1493.000000"},
        {"dwWaterType", 1u, 0u},
        {"Salinity", "35.000000", "7.500000"},
        {"TemperatureType", 0u, 1u},
        {"TempConstant", "10.000000", "4.250000"},
        {"TempSensor", "10.000000", "30.000000"},  // its upper limit
        {"Ph", "8.000000", "7.750000"},
        {"Depth", "250.000000", "120.000000"},
        {"SvpFileName", "1500.asvp", "cast.svp"},
        {"SvpFormat", 4u, 2u},
        {"SvpFileExt", "asvp", "svp"},
        {"SvpFilePath", "C:\\QY210\\svp\\", "/survey/svp/"},
    };
    PutStored(Root(), "Environment", rows, &StoredRow::other);
    env.LoadUserSettings();
    CEnvironment::Settings expected;
    expected.svpType = 1;
    expected.svpConstant = 1490.0;
    expected.svpComputed = 1491.0;
    expected.svpConstFromFile = 1492.0;
    expected.svpReal = 1493.0;
    expected.waterType = 0;
    expected.salinity = 7.5;
    expected.temperatureType = 1;
    expected.tempConstant = 4.25;
    expected.tempSensor = 30.0;
    expected.ph = 7.75;
    expected.depth = 120.0;
    expected.svpFileName = "cast.svp";
    expected.svpFormat = 2;
    expected.svpFileExt = "svp";
    expected.svpFilePath = "/survey/svp/";
    EXPECT_EQ(env.GetSettings(), expected);
}

TEST_F(EnvironmentTest, DialogChangesAndShutdownAreStored)
{
    {
        CTestEnvironmentDialog localDialog;
        localDialog.run = [](SEnvironmentDialogValues& v) {
            v.constantVelocity = 1488.5;
            v.salinity = 7.0;
            return TRUE;
        };
        const TFixedLink<IEnvironmentDialogRunner> localDialogLink(localDialog);
        // Null links stand in for the channel depths and the profile texts.
        CEnvironment local(NullLink<IChannelDepths, CNoChannelDepths>(), NullLink<IProfileTexts, CNoProfileTexts>(),
                           localDialogLink);
        local.LoadUserSettings();
        // A dialog answered OK stores its changes at once.
        local.OnEnvironment();
        EXPECT_EQ(StoredText("SvpConstant"), "1488.500000");
        EXPECT_EQ(StoredText("Salinity"), "7.000000");
        // The probe velocity is only checked in the registry after local has been destroyed.
        local.SetProbeVelocity(1511.0);
    }
    EXPECT_EQ(StoredText("SvpReal"), "1511.000000");
}
