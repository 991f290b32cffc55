/*
 * Tests the CSearchNVU wait dialog: SetDone, whether called before exec or from another thread,
 * ends it with Accepted, and Cancel ends it with Rejected and stops the animation. The tests also
 * check the bar's NextPosition step on its own, RunWait ended by its check function, and that the
 * text control is wide enough for its message.
 */
#include "transceivers/ui/SearchNVU.h"
#include "testsupport/ui/QtTestApp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using zv::test::QtTestApp;

// Presses Cancel as a user would, through the button box found among the dialog's children.
void ClickCancel(CSearchNVU& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
}

TEST(SearchNVU, DoneBeforeTheDialogOpensIsNotLost)
{
    QtTestApp();
    CSearchNVU dialog;
    dialog.SetMessageText("Wait for response from 127.0.0.2");
    dialog.SetDone();
    // SetDone came before exec, so this exec must end with Accepted without any click.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.IsCancelled());
    // The next wait starts afresh: it is not ended by the old answer.
    QTimer::singleShot(100, &dialog, [&] { ClickCancel(dialog); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsCancelled());
}

TEST(SearchNVU, DoneFromAnotherThreadEndsTheDialogWithOk)
{
    QtTestApp();
    CSearchNVU dialog;
    std::atomic<bool> shown{false};
    std::thread waiter;
    // A zero-delay timer fires only once exec's event loop runs, so the animation is sampled while
    // the dialog is shown; SetDone then comes from a second thread.
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.IsAnimating();
        waiter = std::thread([&] { dialog.SetDone(); });
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Joined only after exec returns, because the thread uses the dialog by reference.
    waiter.join();
    EXPECT_TRUE(shown.load());
    EXPECT_FALSE(dialog.IsAnimating());
}

TEST(SearchNVU, CancelWhileAnimatingEndsWithCancel)
{
    QtTestApp();
    CSearchNVU dialog;
    QTimer::singleShot(60, &dialog, [&] { ClickCancel(dialog); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_FALSE(dialog.IsAnimating());
    auto* bar = dialog.findChild<QProgressBar*>("1558");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), CSearchNVU::kTop);
}

TEST(SearchNVU, BarClimbsToFiftyThenFallsToZero)
{
    bool rising = true;
    int pos = 0;
    std::vector<int> seen;
    // Over 101 steps the positions run 0 to 50 and then 49 down to 0, and the direction flag
    // carries over between calls.
    for (int i = 0; i < 101; ++i) {
        seen.push_back(pos);
        pos = CSearchNVU::NextPosition(pos, rising);
    }
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    for (int i = 51; i <= 100; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], 100 - i);
    // By now rising has turned back, so from 0 the next position is 1.
    EXPECT_EQ(CSearchNVU::NextPosition(0, rising), 1) << "turns at 0";
}

TEST(SearchNVU, DoneCheckOfTheOwnerEndsTheWait)
{
    QtTestApp();
    std::atomic<bool> answered{false};
    std::thread unit([&] { answered = true; });
    // The thread may set the flag before or after RunWait starts; either way the check returning
    // true must end the wait with true.
    EXPECT_TRUE(CSearchNVU::RunWait("Wait for response from 127.0.0.2", [&] { return answered.load(); }));
    unit.join();
}

// The text is shown whole, whatever the address: the control that shows it
// gives it at least the width it takes.
TEST(SearchNVU, TheWholeTextIsShown)
{
    QtTestApp();
    for (const QString& text :
         {QString("Wait for response from 127.0.0.2"), QString("Wait for response from 192.168.100.250")}) {
        CSearchNVU dialog;
        dialog.SetMessageText(text.toStdString());
        // Starting room at -1 makes a missing control fail the width check.
        int room = -1;
        int needed = 0;
        QString shown;
        // Runs once the dialog is shown and the control has its size, then closes the dialog.
        QTimer::singleShot(0, &dialog, [&] {
            auto* control = dialog.findChild<QWidget*>(QString::number(CSearchNVU::IDC_TEXT));
            if (control) {
                shown = control->property("text").toString();
                needed = control->fontMetrics().horizontalAdvance(shown);
                room = control->contentsRect().width();
            }
            dialog.reject();
        });
        dialog.exec();
        EXPECT_EQ(shown, text);
        EXPECT_GE(room, needed) << text.toStdString();
    }
}

}  // namespace
