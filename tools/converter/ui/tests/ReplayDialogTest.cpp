// Trovadel's dialog: its boxes and their defaults, the file dialog it opens,
// the conversion of the files picked and the boxes that tell of failures.
#include "tools/converter/ui/ReplayDialog.h"

#include "app/ui/tests/QtTestSupport.h"
#include "tools/converter/tests/ConverterTestSupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zv::converter;

namespace {

// The dialog with the file dialog and the message boxes replaced by what a
// test hands in and reads back.
class CTestDialog : public CReplayDialog
{
public:
    // The files that ChooseFiles returns. An empty list plays the part of a cancelled file dialog.
    QStringList files;
    // The text and detail of each Tell and Inform call, kept in the order the calls were made.
    std::vector<std::pair<QString, QString>> told, informed;

protected:
    QStringList ChooseFiles() override { return files; }
    void Tell(const QString& text, const QString& detail) override { told.emplace_back(text, detail); }
    void Inform(const QString& text, const QString& detail) override { informed.emplace_back(text, detail); }
};

// Finds a control by the object name made from its id. If none is found, it records a failure and
// returns null.
template <typename W>
W* Control(QWidget& dialog, int id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

class ReplayDialogTest : public ::testing::Test
{
protected:
    // Makes sure an application object exists before any widget is created.
    ReplayDialogTest() { shelltest::QtApp(); }
};

}  // namespace

TEST_F(ReplayDialogTest, BoxesCarryTheirIdsLabelsAndDefaults)
{
    CTestDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Trovadel");
    EXPECT_EQ(dialog.objectName(), "dialog_102");
    dialog.show();
    EXPECT_TRUE(shelltest::Screenshot(dialog, "trovadel"));
    // The expected label, starting state and option field for each of the six ids. GGA, GLL, Event
    // and Depth start checked.
    const struct
    {
        int id;
        const char* label;
        bool on;
        bool SConverterOptions::*value;
    } boxes[] = {
        {1007, "GGA position", true, &SConverterOptions::gga},
        {1008, "GLL position", true, &SConverterOptions::gll},
        {1009, "ASCII position", false, &SConverterOptions::ascii},
        {1010, "Annotation", false, &SConverterOptions::annotation},
        {1011, "Event", true, &SConverterOptions::event},
        {1012, "Depth", true, &SConverterOptions::depth},
    };
    for (const auto& b : boxes) {
        QCheckBox* box = Control<QCheckBox>(dialog, b.id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), b.label);
        EXPECT_EQ(box->isChecked(), b.on) << b.label;
        // Flipping a box must change only the field it belongs to in Options, which proves the
        // pairing of rows and boxes.
        EXPECT_EQ(dialog.Options().*b.value, b.on) << b.label;
        box->setChecked(!b.on);
        EXPECT_EQ(dialog.Options().*b.value, !b.on) << b.label;
    }
    EXPECT_EQ(Control<QPushButton>(dialog, 1006)->text(), "Select files...");
    EXPECT_EQ(Control<QPushButton>(dialog, 1)->text(), "Exit");
}

TEST_F(ReplayDialogTest, FileDialogOffersOutFilesWithTheNoteOfItsTemplate)
{
    CTestDialog dialog;
    // The unique_ptr deletes the file dialog at the end of the test, since MakeFileDialog leaves
    // deletion to its caller.
    std::unique_ptr<QFileDialog> files(dialog.MakeFileDialog());
    EXPECT_EQ(files->windowTitle(), "Convert dialog");
    EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(files->defaultSuffix(), "out");
    EXPECT_EQ(files->nameFilters(), (QStringList{"Out-files (*.out)", "All files (*)"}));
    EXPECT_EQ(Control<QLabel>(*files, 153)->text(), "Please select file(s) to convert and press open.");
    // The list under the note starts with no entries.
    EXPECT_EQ(Control<QListWidget>(*files, 1119)->count(), 0);
}

TEST_F(ReplayDialogTest, SelectFilesConvertsThemAndTellsOfEachFailure)
{
    TempFolder dir;
    converter_test::WriteOutFile(dir.File("good.out"), {"pings=3"});
    converter_test::WriteOutFile(dir.File("other.out"), {"pings=2"});
    // A file name with no dot makes the run refuse the file, as the detail "no \".\"" shows.
    converter_test::WriteOutFile(dir.File("nodot"), {"pings=3"});
    const std::string text = "Buoy 7 to port\r\n";
    converter_test::WriteBytes(dir.File("notes.out"), std::vector<std::uint8_t>(text.begin(), text.end()));
    CTestDialog dialog;
    // With depth off, good.out with three pings gives four records and other.out with two pings
    // gives three.
    Control<QCheckBox>(dialog, 1012)->setChecked(false);  // no depth records
    dialog.files = {QString::fromStdString(dir.File("nodot")), QString::fromStdString(dir.File("missing.out")),
                    QString::fromStdString(dir.File("good.out")), QString::fromStdString(dir.File("notes.out"))};
    Control<QPushButton>(dialog, 1006)->click();

    // The header and one GGA position a ping.
    EXPECT_EQ(converter_test::ReadRecords(dir.File("good.QY")).size(), 4u);
    // The files were handed in as nodot, missing, good and notes, but the failures are expected as
    // missing, nodot and notes. The run's order follows the paths, not the order in which the
    // files were picked.
    ASSERT_EQ(dialog.told.size(), 3u);
    EXPECT_EQ(dialog.told[0].first, "Check that the file is not used by another application !");
    // Only the failure to open gets the fixed hint text, with the cause after the path.
    EXPECT_TRUE(dialog.told[0].second.startsWith(QString::fromStdString(dir.File("missing.out") + ": cannot open")));
    EXPECT_EQ(dialog.told[1].first, QString::fromStdString(dir.File("nodot") + " was not converted."));
    EXPECT_TRUE(dialog.told[1].second.contains("no \".\"")) << dialog.told[1].second.toStdString();
    // A text file is no recording.
    EXPECT_EQ(dialog.told[2].first, QString::fromStdString(dir.File("notes.out") + " was not converted."));
    EXPECT_EQ(dialog.told[2].second, QString::fromStdString(dir.File("notes.out") +
                                                            ": holds no datagram of an out file; nothing was written"));
    // Then what was written.
    const std::vector<std::pair<QString, QString>> good{
        {"1 file written.", QString::fromStdString(dir.File("good.QY") + ": 4 records from " + dir.File("good.out"))}};
    // The two failures in the middle of the run do not stop good.out from being written and
    // reported.
    EXPECT_EQ(dialog.informed, good);

    dialog.told.clear();
    dialog.informed.clear();
    // Picking other.out before good.out still reports good.QY first. The second run also replaces
    // good.QY without complaint.
    dialog.files = {QString::fromStdString(dir.File("other.out")), QString::fromStdString(dir.File("good.out"))};
    Control<QPushButton>(dialog, 1006)->click();
    EXPECT_TRUE(dialog.told.empty());
    const std::vector<std::pair<QString, QString>> both{
        {"2 files written.",
         QString::fromStdString(dir.File("good.QY") + ": 4 records from " + dir.File("good.out") + "\n" +
                                dir.File("other.QY") + ": 3 records from " + dir.File("other.out"))}};
    EXPECT_EQ(dialog.informed, both);

    // A cancelled file dialog converts nothing.
    dialog.files.clear();
    dialog.told.clear();
    dialog.informed.clear();
    Control<QPushButton>(dialog, 1006)->click();
    EXPECT_TRUE(dialog.told.empty());
    EXPECT_TRUE(dialog.informed.empty());
}

TEST_F(ReplayDialogTest, AboutBoxIsReachedFromTheDialog)
{
    CTestDialog dialog;
    QString title, name;
    // The timer fires inside the about dialog's exec loop. It reads the active modal widget and
    // closes it so the click returns. With no modal widget open, the names stay empty and the
    // checks below fail.
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (!about)
            return;
        title = about->windowTitle();
        name = about->objectName();
        about->close();
    });
    // The click runs OnAbout right away and blocks until the timer closes the box.
    dialog.findChild<QPushButton*>("about")->click();
    EXPECT_EQ(name, "dialog_100");
    EXPECT_EQ(title, "About Trovadel");
}
