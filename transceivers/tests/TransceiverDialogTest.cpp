// The channel dialogs as the transceiver runs them, with a runner of the
// test's own in place of the windows: what each dialog is shown, what OK
// does to the channel record, the channel, the registry and the unit's next
// set-up, that Cancel does nothing, and that a transceiver that goes while
// its dialog runs is never touched again.
#include "transceivers/Transceiver.h"

#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "platform/MessageDispatcher.h"
#include "platform/TempHives.h"
#include "transceivers/TransceiverChannelDialogs.h"
#include "transceivers/TransceiverDialogs.h"
#include "transceivers/tests/TestTransceiver.h"
#include "transceivers/tests/TestTransceiverDialogs.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// The fixture is a test transceiver with one channel. Its record gets a registry key of its own,
// five pulse lengths with matching gains, ten power steps, and a current pulse length, power and
// label. The services carry the dialog runner and a tide value that the dialogs show.
class TransceiverDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root keys open before any key under them, and TearDown closes them last.
        ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
        services.dialogs = &dialogs;
        // The tide is an unusual value, so the tests can see it passed through unchanged.
        services.tide = -1.25;
        MakeUnit();
    }
    void TearDown() override
    {
        // record is found through the unit, so it is used only while the unit exists. Tests that
        // delete the unit close the key themselves beforehand.
        if (unit)
            reg.CloseKey(record->key);
        unit.reset();
        reg.CloseRootKeys();
    }
    void MakeUnit()
    {
        CTestTransceiver::Options o;
        o.name = "DLG";
        o.services = &services;
        unit = std::make_unique<CTestTransceiver>(o);
        channel = unit->GetChannelId(0);
        record = unit->FindRecord(channel);
        // The dialog's values are stored under this key, and the tests read them back from it.
        record->key = reg.OpenKey(CRegistrySupport::UserRootKey(), "Transceiver\\DLG 1", TRUE);
        const double pulses[5] = {0.000256, 0.000512, 0.001024, 0.002048, 0.004096};
        const double gains[5] = {21.0, 22.0, 23.0, 24.0, 25.0};
        // Gain i belongs to pulse length i: choosing the fourth pulse length must give gain 24.
        // The power steps run 200, 400, up to 2000 W.
        std::copy(std::begin(pulses), std::end(pulses), record->pulseLengthTable);
        std::copy(std::begin(gains), std::end(gains), record->gainTable);
        for (int i = 0; i < 10; ++i)
            record->powerSteps[i] = 200.0 * (i + 1);
        record->pulseLength = 0.001024;
        record->txPower = 1000.0;
        record->transducerLabel = "Hull";
    }
    bool HasValue(const char* name)
    {
        DWORD type = 0;
        // No buffer is passed, so only whether the value exists is tested.
        return RegQueryValueEx(record->key, name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    }
    double RegDouble(const char* name)
    {
        // The value starts as a sentinel, so a read that wrote nothing shows up in the result.
        double v = -12345.0;
        EXPECT_TRUE(reg.GetDouble(record->key, "", name, v, FALSE)) << name;
        return v;
    }
    DWORD RegDword(const char* name)
    {
        DWORD v = 12345;
        EXPECT_TRUE(reg.GetDword(record->key, "", name, v, FALSE)) << name;
        return v;
    }

    CTempHives hives;
    CRegistrySupport reg;
    CTestTransceiverDialogs dialogs;
    CTestTransceiverServices services;
    std::unique_ptr<CTestTransceiver> unit;
    CChannel* channel = nullptr;
    CTransceiver::StructChannelParameters* record = nullptr;
};

}  // namespace

TEST_F(TransceiverDialog, ShowsTheChannelsValuesInTheFormOfTheModel)
{
    // Each sounder model has its own dialog template. These are the ids the runner is expected to
    // receive.
    const std::pair<SounderModel, int> cases[] = {{SounderModel::QY310, 135}, {SounderModel::QYNVU, 283}};
    for (const auto& [model, templateId] : cases) {
        services.model = model;
        TransceiverDialogValues shown;
        // The runner copies what it is shown and returns 0, the Cancel result, so nothing is taken
        // back.
        dialogs.channel = [&](TransceiverDialogValues& v) {
            shown = v;
            return 0;
        };
        // RunChannelDialog returns 1 after OK and after Cancel alike. The other tests show 0 when
        // there is no runner and -1 when the unit is gone.
        EXPECT_EQ(unit->RunChannelDialog(channel), 1);
        EXPECT_EQ(shown.templateId, templateId);
        EXPECT_FALSE(shown.testModeAllowed);
        EXPECT_DOUBLE_EQ(shown.pulseLength, 0.001024);
        EXPECT_DOUBLE_EQ(shown.pulseLengths[4], 0.004096);
        EXPECT_DOUBLE_EQ(shown.powerSteps[9], 2000.0);
        // The 38000 Hz comes from the test unit's channel; the fixture does not set it.
        EXPECT_DOUBLE_EQ(shown.frequency, 38000.0);
        EXPECT_DOUBLE_EQ(shown.tide, -1.25);
        EXPECT_EQ(shown.label, "Hull");
        EXPECT_EQ(shown.channelName, "DLG 1");
        EXPECT_FALSE(shown.remark.has_value()) << "a live unit's channel has no remark";
    }
}

// OK: the values are the record's and the channel's for the next ping, the
// gain follows the pulse length, the unit sets its transmit up afresh, the
// registry has every value and the channel status window is told.
TEST_F(TransceiverDialog, ConfirmedValuesReachRecordChannelRegistryAndUnit)
{
    unsigned statusUpdates = 0;
    // A message window stands in for the main frame and counts channel status updates. The count
    // is awaited with PumpUntil further down, since the message comes through the queue.
    const HWND frame = CreateMessageWindow([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        statusUpdates += message == app::WM_ES_UPDATECHANNELSTATUS ? 1 : 0;
        return 0;
    });
    SetMainWindow(frame);
    dialogs.channel = [](TransceiverDialogValues& v) {
        // The runner picks the fourth pulse length and the third power step: 0.002048 s and 600 W.
        v.pulseLength = v.pulseLengths[3];
        v.power = v.powerSteps[2];
        v.draught = 1.5;
        v.z = 4.0;
        v.x = -2.0;
        v.label = "Keel";
        // Mode 1 is stored as kPassive.
        v.mode = 1;
        return 1;
    };
    EXPECT_EQ(unit->RunChannelDialog(channel), 1);

    EXPECT_DOUBLE_EQ(record->pulseLength, 0.002048);
    EXPECT_DOUBLE_EQ(record->txPower, 600.0);
    // The runner does not set the gain. It is taken from gainTable at the index of the chosen
    // pulse length, and index 3 gives 24.
    EXPECT_DOUBLE_EQ(record->gain, 24.0) << "the gain of the pulse length";
    EXPECT_DOUBLE_EQ(record->gain2, 24.0);
    // z 4.0 less the draught 1.5 gives 2.5.
    EXPECT_DOUBLE_EQ(record->transducerZMinusDepth, 2.5);
    EXPECT_EQ(record->transceiverMode, CTransceiver::kPassive);
    // The label becomes the channel's name.
    EXPECT_EQ(unit->GetChannelName(channel), "Keel");

    const ChannelParameters next = channel->GetNextParameters();
    EXPECT_DOUBLE_EQ(next.PulseLength, 0.002048);
    EXPECT_DOUBLE_EQ(next.TransmitPower, 600.0);
    EXPECT_DOUBLE_EQ(next.Draught(), 1.5);
    EXPECT_EQ(next.TransceiverMode, 1);

    CTransceiver::StructChannelParameters copy;
    // TakeForPing hands the record over once after a change, then returns false until the next
    // change.
    EXPECT_TRUE(unit->TakeForPing(*record, copy)) << "a new transmit set-up at the next Start";
    EXPECT_DOUBLE_EQ(copy.pulseLength, 0.002048);
    EXPECT_FALSE(unit->TakeForPing(*record, copy)) << "once";

    // OK writes the full set of values, including those the runner left alone.
    for (const char* name : {"enumTransceiverMode", "PulseLength",        "TxPower",          "TransducerDepth",
                             "TransducerZ",         "TransducerX",        "TransducerY",      "TransducerRoll",
                             "TransducerPitch",     "TransducerAzimuth",  "TransducerLabel",  "TrFixedDraft",
                             "TrVariableDraft",     "bFMpulse",           "FmPulseLength",    "FmResolutionLength",
                             "DoubleSampleRate",    "CWResolutionLength", "ResolutionLength", "FilterType"})
        EXPECT_TRUE(HasValue(name)) << name;
    EXPECT_EQ(RegDword("enumTransceiverMode"), 1u);
    EXPECT_DOUBLE_EQ(RegDouble("PulseLength"), 0.002048);
    EXPECT_DOUBLE_EQ(RegDouble("TxPower"), 600.0);
    EXPECT_DOUBLE_EQ(RegDouble("TransducerX"), -2.0);
    std::string label;
    EXPECT_TRUE(reg.GetString(record->key, "", "TransducerLabel", label, FALSE));
    EXPECT_EQ(label, "Keel");

    // The test waits up to five seconds for exactly one status update, then detaches the frame
    // before destroying it.
    EXPECT_TRUE(PumpUntil([&] { return statusUpdates == 1; }, std::chrono::milliseconds(5000)));
    SetMainWindow(0);
    DestroyWindow(frame);
}

// Each value of the channel dialog is its own field of the record: shown
// from it and taken back into it, none mixed up with another.
TEST_F(TransceiverDialog, EachValueOfTheChannelDialogIsItsOwnField)
{
    using V = TransceiverDialogValues;
    using R = CTransceiver::StructChannelParameters;
    // Member pointers pair each dialog value with the record field it comes from and goes back to.
    // A swapped field would then show up as a wrong number.
    struct Row
    {
        const char* legend;
        double V::*shown;
        double R::*field;
    };
    const Row numbers[] = {
        {"draught", &V::draught, &R::transducerDepth},
        {"x", &V::x, &R::transducerX},
        {"y", &V::y, &R::transducerY},
        {"z", &V::z, &R::transducerZ},
        {"roll", &V::roll, &R::transducerRoll},
        {"pitch", &V::pitch, &R::transducerPitch},
        {"azimuth", &V::azimuth, &R::transducerAzimuth},
        {"FM pulse length", &V::fmPulseLength, &R::fmPulseLength},
        {"FM resolution", &V::fmResolutionLength, &R::fmResolutionLength},
        {"resolution", &V::resolutionLength, &R::resolutionLength},
        {"CW resolution", &V::cwResolutionLength, &R::cwResolutionLength},
        {"pulse length", &V::pulseLength, &R::pulseLength},
        {"power", &V::power, &R::txPower},
    };
    struct WordRow
    {
        const char* legend;
        int V::*shown;
        int R::*field;
    };
    const WordRow words[] = {
        {"double sample rate", &V::doubleSampleRate, &R::doubleSampleRate},
        {"FM pulse", &V::fmPulse, &R::fmPulse},
        {"filter type", &V::filterType, &R::filterType},
        {"mode", &V::mode, &R::transceiverMode},
    };
    // A value of its own for each row, before and after the dialog.
    double value = 1.0;
    // The record fields get 1, 2, up to 13, and the int fields alternate 0, 1, 0, 1, so each row
    // starts from its own value.
    for (const Row& r : numbers)
        (*record).*(r.field) = value++;
    int word = 0;
    for (const WordRow& r : words)
        (*record).*(r.field) = word++ % 2;
    // The runner first checks each value it is shown, then writes 101 onward into the doubles and
    // flips each int.
    dialogs.channel = [&](V& v) {
        double before = 1.0;
        for (const Row& r : numbers)
            EXPECT_EQ(v.*(r.shown), before++) << "shown: " << r.legend;
        int beforeWord = 0;
        for (const WordRow& r : words)
            EXPECT_EQ(v.*(r.shown), beforeWord++ % 2) << "shown: " << r.legend;
        double after = 101.0;
        for (const Row& r : numbers)
            v.*(r.shown) = after++;
        for (const WordRow& r : words)
            v.*(r.shown) = 1 - v.*(r.shown);
        return 1;
    };
    // The dialog helper runs here directly instead of through the unit.
    EXPECT_EQ(CTransceiverChannelDialogs(*unit).RunChannel(channel), 1);
    double after = 101.0;
    for (const Row& r : numbers)
        EXPECT_EQ((*record).*(r.field), after++) << "taken: " << r.legend;
    // After the flip the ints read 1, 0, 1, 0.
    int afterWord = 1;
    for (const WordRow& r : words)
        EXPECT_EQ((*record).*(r.field), afterWord++ % 2) << "taken: " << r.legend;
    // z is the fourth row and the draught the first, so they come back as 104 and 101, and
    // transducerZMinusDepth is 3.
    EXPECT_EQ(record->transducerZMinusDepth, 104.0 - 101.0) << "z less the draught";
}

TEST_F(TransceiverDialog, TestModeFallsBackToActiveWhereTheUnitHasNone)
{
    struct Row
    {
        const char* legend;
        bool unitAllowsTest;
        int chosen;
        int stored;
    };
    // Test is offered only when the unit allows it, and it is kept only then. Otherwise a chosen
    // Test is stored as Active. Passive passes through unchanged.
    const Row rows[] = {
        {"Test on a unit without it", false, CTransceiver::kTest, CTransceiver::kActive},
        {"Test on a unit with it", true, CTransceiver::kTest, CTransceiver::kTest},
        {"Passive stays passive", false, CTransceiver::kPassive, CTransceiver::kPassive},
    };
    for (const Row& r : rows) {
        unit->testMode = r.unitAllowsTest ? 1 : 0;
        bool offered = false;
        dialogs.channel = [&](TransceiverDialogValues& v) {
            offered = v.testModeAllowed;
            v.mode = r.chosen;
            return 1;
        };
        EXPECT_EQ(unit->RunChannelDialog(channel), 1) << r.legend;
        EXPECT_EQ(offered, r.unitAllowsTest) << r.legend;
        EXPECT_EQ(record->transceiverMode, r.stored) << r.legend;
        EXPECT_EQ(RegDword("enumTransceiverMode"), static_cast<DWORD>(r.stored)) << r.legend;
    }
}

// With pinger mode on, the pulse length is the pinger's over 2000, the
// nearest of the first four.
TEST_F(TransceiverDialog, PingerModeSetsThePulseLength)
{
    services.pingerPulseLength = 1.5;  // 0.75 ms: nearest 0.512 ms
    dialogs.channel = [](TransceiverDialogValues& v) {
        v.pulseLength = v.pulseLengths[4];
        return 1;
    };
    EXPECT_EQ(unit->RunChannelDialog(channel), 1);
    // The runner's pulse length is overridden. 1.5 over 2000 is 0.00075, which is 0.000238 from
    // 0.000512 and 0.000274 from 0.001024. The nearest is therefore 0.000512, and its gain 22
    // follows.
    EXPECT_DOUBLE_EQ(record->pulseLength, 0.000512);
    EXPECT_DOUBLE_EQ(record->gain, 22.0);
}

TEST_F(TransceiverDialog, CancelChangesNothing)
{
    // The runner changes values but returns 0, so none of them may reach the record, the channel,
    // the registry or the ping mark.
    dialogs.channel = [](TransceiverDialogValues& v) {
        v.pulseLength = v.pulseLengths[0];
        v.label = "Changed";
        return 0;
    };
    const ChannelParameters before = channel->GetNextParameters();
    EXPECT_EQ(unit->RunChannelDialog(channel), 1);
    EXPECT_DOUBLE_EQ(record->pulseLength, 0.001024);
    EXPECT_EQ(record->transducerLabel, "Hull");
    EXPECT_DOUBLE_EQ(channel->GetNextParameters().PulseLength, before.PulseLength);
    // The registry held no values before, so their absence shows that nothing was written.
    EXPECT_FALSE(HasValue("PulseLength"));
    EXPECT_FALSE(HasValue("enumTransceiverMode"));
    CTransceiver::StructChannelParameters copy;
    EXPECT_FALSE(unit->TakeForPing(*record, copy));
}

TEST_F(TransceiverDialog, WithoutRecordOrRunnerNothingIsShown)
{
    // A null channel has no record. Both dialogs return 1 without calling the runner.
    EXPECT_EQ(unit->RunChannelDialog(nullptr), 1) << "no record: nothing to show";
    EXPECT_EQ(unit->RunAdvancedDialog(nullptr), 1);
    EXPECT_EQ(dialogs.runs, 0);
    EXPECT_TRUE(unit->HasChannelDialog(channel));
    EXPECT_FALSE(unit->HasChannelDialog(nullptr));
    // Without a runner, HasChannelDialog is false and every dialog returns 0.
    services.dialogs = nullptr;
    EXPECT_FALSE(unit->HasChannelDialog(channel)) << "no one to show it to";
    EXPECT_EQ(unit->RunChannelDialog(channel), 0);
    EXPECT_EQ(unit->RunGeoChannelDialog(channel), 0);
    EXPECT_EQ(unit->RunAdvancedDialog(channel), 0);
    // A transceiver without the program's services (replay) offers none.
    CTestTransceiver alone(CTestTransceiver::Options{});
    EXPECT_FALSE(alone.HasChannelDialog(alone.GetChannelId(0)));
}

// The sounder is deleted while a dialog runs (a stop, a remote command): the
// dialog ends with -1, and neither the transceiver nor its channel is
// touched afterwards (the sanitizers see to that).
TEST_F(TransceiverDialog, TransceiverGoneWhileItsDialogRunsIsNotTouched)
{
    // The key is closed here because TearDown skips it once unit is null.
    reg.CloseKey(record->key);
    dialogs.channel = [&](TransceiverDialogValues& v) {
        v.pulseLength = v.pulseLengths[0];
        unit.reset();
        return 1;
    };
    // The raw pointer keeps the call going on the unit that the runner then deletes. The call must
    // return -1 without touching that unit again.
    CTestTransceiver* running = unit.get();
    EXPECT_EQ(running->RunChannelDialog(channel), -1);
    EXPECT_EQ(unit, nullptr);

    // The same from the advanced dialog opened inside the channel dialog.
    MakeUnit();
    reg.CloseKey(record->key);
    dialogs.channel = [](TransceiverDialogValues& v) {
        v.advanced();
        return 1;
    };
    dialogs.advanced = [&](const AdvancedTransceiverDialogValues&) {
        unit.reset();
        return 1;
    };
    running = unit.get();
    EXPECT_EQ(running->RunChannelDialog(channel), -1);
    // There are three runs in all: the first channel dialog, then the channel dialog and the
    // advanced dialog of the second unit.
    EXPECT_EQ(dialogs.runs, 3);
}

TEST_F(TransceiverDialog, AdvancedShowsFourteenValuesInTheirFormats)
{
    using A = AdvancedTransceiverDialogValues;
    record->frequency = 38000.4;
    record->angleOffsetAlongship = 0.125;
    record->angleOffsetAthwartship = -0.5;
    record->beamWidthAlongship = 7.1;
    record->beamWidthAthwartship = 7.0;
    record->beamType = 1;
    record->bandwidth = 2425.6;
    record->gain = 25.555;
    record->sampleDistance = 0.0768;
    record->twoWayBeamAngle = -20.7;
    record->angleSensitivityAlongship = 21.9;
    record->angleSensitivityAthwartship = 21.875;
    record->absorption = 0.0098;
    unit->SetSoundVelocity(1494.6);
    A shown;
    dialogs.advanced = [&](const A& v) {
        shown = v;
        return 1;
    };
    EXPECT_EQ(unit->RunAdvancedDialog(channel), 1);
    // Frequency, bandwidth and sound velocity show as whole numbers, and angles and gain with two
    // decimals. The sample interval shows with four decimals, and absorption times 1000 with two,
    // so 0.0098 gives 9.80. 0.125 shows as 0.12 and 21.875 as 21.88.
    const std::pair<A::Control, const char*> expected[] = {
        {A::kFrequency, "38000"},
        {A::kAngleOffsetAlongship, "0.12"},
        {A::kAngleOffsetAthwartship, "-0.50"},
        {A::kBeamWidthAlongship, "7.10"},
        {A::kBeamWidthAthwartship, "7.00"},
        {A::kBeamType, "Split"},
        {A::kBandwidth, "2426"},
        {A::kGain, "25.55"},
        {A::kSampleInterval, "0.0768"},
        {A::kSoundVelocity, "1495"},
        {A::kTwoWayBeamAngle, "-20.70"},
        {A::kAngleSensitivityAlongship, "21.90"},
        {A::kAngleSensitivityAthwartship, "21.88"},
        {A::kAbsorption, "9.80"},
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ(shown.Text(id), text) << id;
    // A beam type of 0 shows as Single, and 1 as Split.
    record->beamType = 0;
    EXPECT_EQ(unit->RunAdvancedDialog(channel), 1);
    EXPECT_EQ(shown.Text(A::kBeamType), "Single");
}

TEST_F(TransceiverDialog, GeoDialogStoresTheSampleIntervalAndTransducer)
{
    // The GEO dialog chooses from capability.sampleInterval; the third entry gives 0.00008.
    const double intervals[5] = {0.00002, 0.00004, 0.00008, 0.00008, 0.00008};
    std::copy(std::begin(intervals), std::end(intervals), record->capability.sampleInterval);
    record->sampleInterval = 0.00004;
    record->transceiverMode = CTransceiver::kTest;
    GeoTransceiverDialogValues shown;
    dialogs.geo = [&](GeoTransceiverDialogValues& v) {
        shown = v;
        v.sampleInterval = v.sampleIntervals[2];
        v.roll = 1.5;
        v.azimuth = 270.0;
        v.z = 3.0;
        v.draught = 2.0;
        return 1;
    };
    EXPECT_EQ(unit->RunGeoChannelDialog(channel), 1);
    EXPECT_DOUBLE_EQ(shown.sampleInterval, 0.00004);
    EXPECT_DOUBLE_EQ(shown.tide, -1.25);
    EXPECT_DOUBLE_EQ(record->sampleInterval, 0.00008);
    EXPECT_DOUBLE_EQ(record->transducerRoll, 1.5);
    // z 3 less the draught 2 gives 1.
    EXPECT_DOUBLE_EQ(record->transducerZMinusDepth, 1.0);
    EXPECT_EQ(record->transceiverMode, CTransceiver::kActive) << "Test falls back here too";
    EXPECT_DOUBLE_EQ(RegDouble("TransducerAzimuth"), 270.0);
    EXPECT_EQ(RegDword("enumTransceiverMode"), 0u);
    // Only the GEO dialog's own values are written; the pulse and FM keys stay absent.
    EXPECT_FALSE(HasValue("PulseLength")) << "the GEO dialog keeps to its own values";
    EXPECT_FALSE(HasValue("bFMpulse"));
    CTransceiver::StructChannelParameters copy;
    EXPECT_TRUE(unit->TakeForPing(*record, copy));
}

// The marks that ask a unit for a new transmit set-up: every record when a
// sounder is made, a changed mode, and new values handed over by the
// sounder's refresh; a unit not ready for it keeps the mark.
TEST_F(TransceiverDialog, ChangedMarkIsTakenOnceByAUnitThatCanSendIt)
{
    CTransceiver::StructChannelParameters copy;
    unit->MarkChannelsChanged();
    EXPECT_FALSE(unit->TakeForPing(*record, copy, false)) << "not ready: kept";
    EXPECT_TRUE(unit->TakeForPing(*record, copy));
    EXPECT_FALSE(unit->TakeForPing(*record, copy));

    // The record's own values are copied into the next parameters, so setting them is no change.
    ChannelParameters p = channel->GetNextParameters();
    p.PulseLength = record->pulseLength;
    p.TransmitPower = record->txPower;
    p.FmPulse = record->fmPulse;
    p.FmPulseLength = record->fmPulseLength;
    p.FmResolutionLength = record->fmResolutionLength;
    p.ResolutionLength = record->resolutionLength;
    p.CwResolutionLength = record->cwResolutionLength;
    p.DoubleSampleRate = record->doubleSampleRate;
    unit->SetChannelParameters(channel, p);
    EXPECT_FALSE(unit->TakeForPing(*record, copy)) << "the same values again ask for nothing";
    // A different pulse length marks the record again.
    p.PulseLength = 0.004096;
    unit->SetChannelParameters(channel, p);
    EXPECT_TRUE(unit->TakeForPing(*record, copy));

    // A mode change marks the record once; setting the same mode again does not.
    unit->SetChannelMode(channel, CTransceiver::kPassive);
    EXPECT_TRUE(unit->TakeForPing(*record, copy));
    unit->SetChannelMode(channel, CTransceiver::kPassive);
    EXPECT_FALSE(unit->TakeForPing(*record, copy));
}

TEST(TransceiverDialogModeless, EndedWithFourAndDeletedUnlessReleased)
{
    // The window records the EndDialog result and its own deletion through references, so both can
    // be seen after the unit is gone.
    struct Window final : IModelessDialog
    {
        Window(int& ended, int& deleted) : m_ended(ended), m_deleted(deleted) {}
        ~Window() override { ++m_deleted; }
        void EndDialog(int result) override { m_ended = result; }
        void BringToForeground() override {}
        int& m_ended;
        int& m_deleted;
    };
    int ended = 0, deleted = 0;
    {
        CTestTransceiver unit(CTestTransceiver::Options{});
        unit.SetModelessDialog(std::make_unique<Window>(ended, deleted));
    }
    // Destroying the unit ends the dialog it holds with 4 and deletes it.
    EXPECT_EQ(ended, 4);
    EXPECT_EQ(deleted, 1);

    ended = deleted = 0;
    auto window = std::make_unique<Window>(ended, deleted);
    Window* itself = window.get();
    {
        CTestTransceiver unit(CTestTransceiver::Options{});
        unit.SetModelessDialog(std::move(window));
        // Releasing hands the window back. The unit neither ends nor deletes it, so the test
        // deletes it itself.
        unit.ReleaseModelessDialog();  // it closed itself
        EXPECT_EQ(unit.GetModelessDialog(), nullptr);
    }
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(deleted, 0);
    delete itself;
}
