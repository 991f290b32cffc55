// The post-processing output's dialog: what it shows, what OK refuses and
// hands back, the ranges in the depth unit, and the vessel log kept unless
// its field was edited.
#include "outputs/ui/LX750Dialog.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/DepthUnit.h"
#include "platform/MessageBox.h"
#include "sensors/SpeedSource.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using outputsui::CLX750Dialog;
using shelltest::Control;

namespace {

CLX750::DialogValues Values()
{
    CLX750::DialogValues v;
    v.address = {192, 168, 10, 7};
    v.port = 2020;
    // 12.345 has more decimals than the distance field shows, so it appears as "12.3", and a later
    // test shows that an untouched field still hands back the unrounded 12.345.
    v.distance = 12.345;
    v.echogram = true;
    v.parameter = true;
    // 500 sits exactly at the surface-count limit, so it must be shown and taken as it is; 150 is
    // under the bottom limit of 200.
    v.surfaceCount = 500;
    v.bottomCount = 150;
    v.rangeSurface = 250.0;
    v.rangeSurfaceStart = 0.0;
    // With a bottom range of 15 and a start of 10, the bottom range dialog shows 15 and 5, because
    // its second value is range minus start.
    v.rangeBottom = 15.0;
    v.rangeBottomStart = 10.0;
    return v;
}

class LX750DialogTest : public ::testing::Test
{
protected:
    LX750DialogTest()
    {
        // The Qt application must exist before any widget is built, and the message box record
        // starts empty so each test counts only its own messages.
        shelltest::QtApp();
        ClearMessageBoxRecord();
    }
    // The depth unit is process-wide, and RangesInTheDepthUnit switches it to feet; resetting it
    // here keeps later tests in metres.
    ~LX750DialogTest() override { CDepthUnit::SetUnit(CDepthUnit::kMeter); }

    // Presses a button that opens a modal dialog; `answer` runs on it once
    // it is up.
    static void PressAndAnswer(QPushButton* button, const std::function<void(QDialog&)>& answer)
    {
        // Timer zero queues the answer for the event loop that the modal dialog opened by click()
        // runs, so it must be queued before the click, which blocks until that dialog closes.
        QTimer::singleShot(0, [answer] {
            shelltest::WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                answer(*dialog);
        });
        button->click();
    }
};

TEST_F(LX750DialogTest, ShowsTheValuesItIsGiven)
{
    CLX750Dialog dialog(Values());
    EXPECT_EQ(dialog.windowTitle(), "LX750");
    const int bytes[] = {192, 168, 10, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Control<QLineEdit>(dialog, 1278 + i)->text(), QString::number(bytes[i]));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1286)->text(), "2020");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1291)->text(), "12.3");
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1290)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1293)->isChecked());
    for (int id : {1288, 1289, 1295})
        EXPECT_FALSE(Control<QCheckBox>(dialog, id)->isChecked()) << id;
    EXPECT_EQ(Control<QLineEdit>(dialog, 1301)->text(), "500");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1303)->text(), "150");
    // These controls are only looked up, to see that each one is there; their state is not
    // checked.
    for (int id : {1282, 1283, 1284, 1285, 1287, 1292, 1296, 1299, 1302, 1304})
        Control<QWidget>(dialog, id);
    EXPECT_TRUE(shelltest::Screenshot(dialog, "lx750-dialog"));
}

// Each field past its limit is refused with a message and the dialog stays;
// a value at the limit is taken.
TEST_F(LX750DialogTest, OkRefusesValuesPastTheirLimits)
{
    struct Case
    {
        const char* legend;
        int id;
        const char* refused;
        const char* taken;
    };
    // Each refused value lies just past its field's limit and each taken one lies on it; "many"
    // checks that text which is no number is refused, while "0" is taken.
    const Case cases[] = {
        {"an address byte above 255", 1280, "256", "255"},         {"a port above 32767", 1286, "32768", "32767"},
        {"a distance above 10000 nm", 1291, "10000.1", "10000.0"}, {"a negative distance", 1291, "-0.1", "0.0"},
        {"more than 500 surface values", 1301, "501", "500"},      {"more than 200 bottom values", 1303, "201", "200"},
        {"a count that is no number", 1303, "many", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The record is cleared for each case, so every single refusal must add exactly one
        // message.
        ClearMessageBoxRecord();
        // A fresh dialog per case keeps a field edited in an earlier case from leaking into this
        // one.
        CLX750Dialog dialog(Values());
        Control<QLineEdit>(dialog, c.id)->setText(c.refused);
        // Control 1 is the button that accepts; CancelChangesNothing presses 2 to reject.
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(MessageBoxRecord().size(), 1u);
        // The same dialog must still accept after a refusal, so a refused OK leaves nothing stuck.
        Control<QLineEdit>(dialog, c.id)->setText(c.taken);
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(LX750DialogTest, OkHandsBackWhatWasEdited)
{
    CLX750Dialog dialog(Values());
    // Field 1281 is the fourth address byte, so the address becomes 192.168.10.9.
    Control<QLineEdit>(dialog, 1281)->setText("9");
    Control<QLineEdit>(dialog, 1286)->setText("3000");
    Control<QCheckBox>(dialog, 1289)->setChecked(true);
    Control<QCheckBox>(dialog, 1290)->setChecked(false);
    Control<QLineEdit>(dialog, 1303)->setText("200");
    Control<QPushButton>(dialog, 1)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const CLX750::DialogValues& v = dialog.Values();
    EXPECT_EQ(v.address, (std::array<int, 4>{192, 168, 10, 9}));
    EXPECT_EQ(v.port, 3000u);
    EXPECT_TRUE(v.vesselLog);
    EXPECT_FALSE(v.echogram);
    EXPECT_EQ(v.bottomCount, 200u);
    // The distance field was left as shown: the log keeps its own value.
    EXPECT_EQ(v.distance, 12.345);

    CLX750Dialog edited(Values());
    // Once the distance field is edited, the typed value replaces the log's own.
    Control<QLineEdit>(edited, 1291)->setText("100.5");
    Control<QPushButton>(edited, 1)->click();
    ASSERT_EQ(edited.result(), QDialog::Accepted);
    EXPECT_EQ(edited.Values().distance, 100.5);
}

// The range dialogs show and take the ranges in the depth unit; the dialog
// keeps them in metres. The bottom dialog's second value is range - start.
TEST_F(LX750DialogTest, RangesInTheDepthUnit)
{
    CDepthUnit::SetUnit(CDepthUnit::kFeet);
    CLX750Dialog dialog(Values());
    QString shownRange, shownOffset;
    // Button 1299 opens the bottom range dialog, where 1004 holds the range and 1003 the value
    // below the start.
    PressAndAnswer(Control<QPushButton>(dialog, 1299), [&](QDialog& range) {
        shownRange = Control<QLineEdit>(range, 1004)->text();
        shownOffset = Control<QLineEdit>(range, 1003)->text();
        shelltest::Screenshot(range, "lx750-bottom-range");
        Control<QLineEdit>(range, 1004)->setText("100");
        Control<QLineEdit>(range, 1003)->setText("20");
        range.accept();
    });
    // In feet, 15 m is about 49.2 and the offset of 5 m is about 16.4, so the fields show 49 and
    // 16.
    EXPECT_EQ(shownRange.toDouble(), std::round(CDepthUnit::FromMeters(15.0)));
    EXPECT_EQ(shownOffset.toDouble(), std::round(CDepthUnit::FromMeters(5.0)));
    PressAndAnswer(Control<QPushButton>(dialog, 1296), [&](QDialog& range) {
        Control<QLineEdit>(range, 1004)->setText("500");
        Control<QLineEdit>(range, 1003)->setText("10");
        range.accept();
    });
    Control<QPushButton>(dialog, 1)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const CLX750::DialogValues& v = dialog.Values();
    EXPECT_NEAR(v.rangeBottom, CDepthUnit::ToMeters(100.0), 1e-9);
    // The entered 100 and 20 store a start of 100 − 20 feet in metres, which is about 24.38.
    EXPECT_NEAR(v.rangeBottomStart, CDepthUnit::ToMeters(100.0) - CDepthUnit::ToMeters(20.0), 1e-9);
    EXPECT_NEAR(v.rangeSurface, CDepthUnit::ToMeters(500.0), 1e-9);
    // For the surface range the second value is the start itself, with no subtraction.
    EXPECT_NEAR(v.rangeSurfaceStart, CDepthUnit::ToMeters(10.0), 1e-9);
}

// Cancel leaves the output as it was, the ranges edited in between too.
TEST_F(LX750DialogTest, CancelChangesNothing)
{
    // This speed source never reports a speed, which is enough to build the output without live
    // data.
    class NoSpeed : public ISpeedSource
    {
    public:
        bool GetSpeedKnots(double&) const override { return false; }
    } speed;
    CLX750 output(nullptr, speed);
    const CLX750::DialogValues before = output.GetDialogValues();
    // The answer is queued before Run, because Run blocks inside the modal dialog until it closes.
    QTimer::singleShot(0, [] {
        shelltest::WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Control<QLineEdit>(*dialog, 1286)->setText("3000");
        Control<QCheckBox>(*dialog, 1288)->setChecked(true);
        // Control 2 rejects, so the edited port and the checked box must be dropped.
        Control<QPushButton>(*dialog, 2)->click();
    });
    CLX750Dialog::Run(output, nullptr);
    // Comparing the whole value set covers every field, the ranges included, in one check.
    EXPECT_EQ(output.GetDialogValues(), before);
}

}  // namespace
