// The printing's pages: history files written to a folder of the test's
// own (names, numbers, the 16-colour layout read back by our reader and by
// Qt, the half page a stop writes, the pages a program's end writes), the
// columns, texts and marks of a page, and paper pages printed to PDF and
// looked at with the system's PDF tools. Also the settings dialog.
#include "display/ui/tests/PrintingFixture.h"

#include "base/File.h"
#include "display/HistoryFolder.h"
#include "display/ui/PaperPrinter.h"
#include "display/ui/PrintDlg.h"
#include "display/ui/PrinterDevices.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using printingtest::PrintingFixture;

namespace {

// Lists every entry of the folder, sorted by full path. The error_code form of the iterator means
// a folder that is missing or cannot be read gives an empty list instead of throwing.
std::vector<fs::path> HistoryFiles(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A page column in page colours, top to foot.
std::string Column(const CPrinterPage& page, int x, int from, int to)
{
    // Each page colour becomes one character: 0..9 as digits and 10..15 as 'a'..'f'. So colour 13,
    // the separator, reads 'd', and colour 5, the echo, reads '5'.
    std::string s;
    for (int y = from; y < to; ++y)
        s += static_cast<char>(page.Pixel(x, y) < 10 ? '0' + page.Pixel(x, y) : 'a' + page.Pixel(x, y) - 10);
    return s;
}

// Runs a system tool with this process's environment and returns only its standard output; the
// exit code is ignored. After 30 s the result is "did not finish", which holds no "Pages:" and so
// makes PdfPages give -1.
std::string Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return "did not finish";
    return process.readAllStandardOutput().toStdString();
}

// The page count pdfinfo reports; -1 when it reports none.
int PdfPages(const std::string& info)
{
    // Reads the number after the six characters of "Pages:". atoi skips the spaces pdfinfo pads
    // with, so "Pages:          1" gives 1.
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

TEST(Printing, HistoryPagesAreWrittenNumberedAndReadBack)
{
    PrintingFixture f;
    // No depth lines, so no scale marks lie over the columns the pixel checks below read.
    f.echogram.m_depthLines = 0;
    f.printer.SetDefaults();
    f.printer.StartPrinting();
    ASSERT_TRUE(f.printer.HasPrintingView());
    EXPECT_FALSE(f.printer.IsPaperPrinting());
    // A page of the history view is 100 columns; the last one ends it.
    f.Pings(100);
    // The 100th ping fills the last column of the 100-column history page, so the page is written
    // and the column wraps to 0.
    EXPECT_EQ(f.historyView->GetCurrentColumn(), 0) << "a new page began";
    f.Pings(30);
    // Stopping after 30 more pings writes the second, partly filled page.
    f.printer.StopPrinting();
    EXPECT_FALSE(f.printer.HasPrintingView());
    // The pages are written on the worker, so the files can only be counted once it is idle.
    f.printer.Worker().WaitIdle();

    const auto files = HistoryFiles(f.folder.File("history"));
    ASSERT_EQ(files.size(), 2u) << "a full page and the half page of the stop";
    EXPECT_EQ(CHistoryFolder::NumberOf(files[0].filename().string()), 0);
    EXPECT_EQ(CHistoryFolder::NumberOf(files[1].filename().string()), 1);
    // Pages 0 and 1 were written, so the next number to give out is 2.
    EXPECT_EQ(f.printer.GetHistoryFileNumber(), 2);
    EXPECT_EQ(f.printer.GetHistoryFiles().size(), 2u);

    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        CFile in;
        ASSERT_TRUE(in.Open(file.string(), CFile::modeRead));
        CDIBSection dib;
        ASSERT_TRUE(dib.Load(in));
        EXPECT_EQ(dib.GetHeader().biBitCount, 4);
        EXPECT_EQ(dib.GetHeader().biWidth, 100);
        EXPECT_EQ(dib.GetHeader().biHeight, 128);
        EXPECT_EQ(dib.GetColourCount(), 16u);
        // 54 header bytes, 16 colour entries of 4 bytes, then 128 rows. 100 pixels at 4 bits make
        // 50 bytes, padded to 52, so 54 + 64 + 6656 = 6774.
        EXPECT_EQ(fs::file_size(file), 54u + 16 * 4 + 52u * 128) << "rows of 50 bytes padded to 52";

        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(file.string()), "BMP"));
        ASSERT_EQ(image.size(), QSize(100, 128));
        // Column 25 lies clear of the range texts (and there are no scale
        // marks): the band of samples 10..40 of 100 rows, stretched to 92
        // rows from row 4, in echo colour 5.
        const RGBQUAD echo = dib.ColourTable()[5];
        // Row 24 is strip row 20, which lies inside the band. Row 74 is strip row 70, past sample
        // 40 of the stretched 100, so it is background colour 0.
        EXPECT_EQ(image.pixel(25, 4 + 20), qRgb(echo.rgbRed, echo.rgbGreen, echo.rgbBlue));
        const RGBQUAD back = dib.ColourTable()[0];
        EXPECT_EQ(image.pixel(25, 4 + 70), qRgb(back.rgbRed, back.rgbGreen, back.rgbBlue));
    }
    // The half page: columns past the 30th hold nothing but the header.
    QImage half(QString::fromStdString(files[1].string()), "BMP");
    // Columns 25 and 29 both lie among the 30 pinged columns, so at row 24 both show the band.
    // Column 31 lies past them.
    EXPECT_EQ(half.pixel(29, 24), half.pixel(25, 24)) << "ping columns";
    EXPECT_NE(half.pixel(31, 24), half.pixel(29, 24)) << "an empty column after the stop";
}

TEST(Printing, AColumnStacksTheEchogramsAndItsMarksAndTexts)
{
    PrintingFixture f;
    // Four depth lines over a 100 m range give the five marks checked below.
    f.echogram.m_depthLines = 4;
    f.printer.SetDefaults();
    f.printer.StartPrinting();
    // A status text given before the ping is the first text of the column, at x 1.
    f.printer.PrintStatusText("Bottom lost");
    f.Pings(1);
    const CPrinterPage page = f.historyView->GetPage();
    // Rows 0..3 kept free, the strip of 92 rows (the page's 128 less the
    // margins and the header), then the separator.
    EXPECT_EQ(Column(page, 0, 0, 4), "0000");
    EXPECT_EQ(Column(page, 0, 4 + 10, 4 + 12), "05") << "sample 10 starts at row 10 x 0.92 = 9.2";
    // Strip rows 4..95 (92 rows) are followed by four rows of colour 13.
    EXPECT_EQ(Column(page, 0, 96, 100), "dddd") << "the separator";
    // Rows 100..127 make up the 28 rows of the header: 128 less 4, 92 and 4.
    EXPECT_EQ(Column(page, 0, 100, 128), std::string(28, '0')) << "the header's rows";

    const auto texts = f.historyView->GetTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Bottom lost");
    EXPECT_EQ(texts[0].x, 1);
    EXPECT_EQ(texts[1].text, "0 m");
    EXPECT_TRUE(texts[1].below);
    EXPECT_EQ(texts[2].text, "100 m");
    // "100 m" sits at the strip's foot and is drawn above that row. "0 m" is drawn below the
    // strip's top.
    EXPECT_EQ(texts[2].y, 4 + 92);
    EXPECT_FALSE(texts[2].below);
    const auto marks = f.historyView->GetScaleTexts();
    ASSERT_EQ(marks.size(), 5u) << "0, 25, 50, 75, 100";
    EXPECT_EQ(marks[1].text, "25");
    // 25 m of 100 m over 92 rows is 23 rows, plus the 4-row margin, gives row 27.
    EXPECT_EQ(marks[1].y, 4 + 23);

    // The range texts come again only when the range changes.
    f.Pings(1);
    // A second ping at the same range adds no text.
    EXPECT_EQ(f.historyView->GetTexts().size(), 3u);
    f.echogram.m_range = 50.0;
    f.Pings(1);
    // Changing the range to 50 m adds two range texts, so 3 + 2 = 5.
    EXPECT_EQ(f.historyView->GetTexts().size(), 5u);
}

TEST(Printing, NothingToPrintGivesNoColumnAndNoMarks)
{
    struct Case
    {
        const char* legend;
        std::function<void(PrintingFixture&)> set;
        int columns, marks;
    };
    // Each case gives the column count and mark count expected after one ping. A frozen echogram
    // prints nothing, no depth lines still prints a column, and an empty view list prints nothing.
    const Case cases[] = {
        {"every echogram frozen: no scale", [](PrintingFixture& f) { f.echogram.m_frozen = true; }, 0, 0},
        {"no depth lines: no step", [](PrintingFixture& f) { f.echogram.m_depthLines = 0; }, 1, 0},
        {"no echogram at all", [](PrintingFixture& f) { f.printer.ClearViewList(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        PrintingFixture f;
        f.printer.SetDefaults();
        f.printer.StartPrinting();
        // The change is made after printing starts and before the ping, so it is what that ping's
        // column sees.
        c.set(f);
        f.Pings(1);
        EXPECT_EQ(f.historyView->GetCurrentColumn(), c.columns);
        EXPECT_EQ(static_cast<int>(f.historyView->GetScaleTexts().size()), c.marks);
    }
}

// Two channels' echograms, the first channel's unit lost after three
// rounds: its strip goes on in step with the other's in paper colour, its
// last column not printed again, and a page begun while it is lost takes
// the time of the ping made, not that of its channel's last ping.
TEST(Printing, AChannelThatMakesNoPingKeepsItsStripInStepInPaperColour)
{
    PrintingFixture f;
    // The second channel is channel 1 of the sounder. Its strip is printed below the first.
    PrintingFixture::SPrinted& second = f.AddSecondChannel();
    // The chained assignment turns off depth lines for both echograms, so no marks disturb the
    // strip comparison.
    f.echogram.m_depthLines = second.echogram.m_depthLines = 0;
    f.printer.SetDefaults();
    f.printer.StartPrinting();
    f.Pings(3);
    // From now on, Pings adds no ping to the first channel and records it as not pinged in each
    // round.
    f.first.pings = false;
    f.Pings(4);
    const CPrinterPage page = f.historyView->GetPage();
    // 3 rounds with both channels plus 4 rounds with only the second give 7 columns.
    ASSERT_EQ(f.historyView->GetCurrentColumn(), 7) << "a column for every round";
    // 88 rows of the page's 128 for the two strips (its margin, two
    // separators and the header less), 44 each: the first from row 4, the
    // second from row 52.
    const std::string paper(44, '0');
    for (int x = 0; x < 7; ++x) {
        SCOPED_TRACE(x);
        const std::string firstStrip = Column(page, x, 4, 48), secondStrip = Column(page, x, 52, 96);
        EXPECT_EQ(Column(page, x, 48, 52), "dddd") << "the separator";
        EXPECT_NE(secondStrip.find('5'), std::string::npos) << "the echo band of the channel that pings";
        // Both channels use the same band, so while both ping their strips match character for
        // character.
        if (x < 3)
            EXPECT_EQ(firstStrip, secondStrip) << "both channels' bands";
        else
            EXPECT_EQ(firstStrip, paper) << "the lost channel's strip";
    }

    // Stopping writes page 0. The next start opens page 1 while the first channel still makes no
    // ping.
    f.printer.StopPrinting();
    f.printer.StartPrinting();
    f.Pings(1);
    // The round's time, set by the last Pings call, is the time of the ping made.
    const std::uint64_t made = f.pingTime;
    f.printer.StopPrinting();
    f.printer.Worker().WaitIdle();
    const auto files = HistoryFiles(f.folder.File("history"));
    ASSERT_EQ(files.size(), 2u);
    SYSTEMTIME local;
    CFileTime::ToLocalSystemTime(made, local);
    // Page 1's name must carry that round's time in local time, not the first channel's last ping
    // time.
    EXPECT_EQ(files[1].filename().string(), CHistoryFolder::FileName(1, local)) << "the page's time";
}

TEST(Printing, SounderDetailsKeepTheFirstFortyColumns)
{
    PrintingFixture f;
    // With sounder details on, the first 40 columns of a page are held for them, so printing
    // starts at column 40.
    f.Set("SounderDetails", 1);
    f.printer.SetDefaults();
    f.printer.StartPrinting();
    EXPECT_EQ(f.historyView->GetCurrentColumn(), 40);
    f.Pings(1);
    const auto texts = f.historyView->GetTexts();
    ASSERT_GE(texts.size(), 2u);
    // The first text starts at column 0 and holds a power figure. The second, at column 15, holds
    // a dB figure.
    EXPECT_NE(texts[0].text.find(" 0 W "), std::string::npos) << texts[0].text;
    EXPECT_EQ(texts[0].x, 0);
    EXPECT_EQ(texts[1].x, 15);
    EXPECT_NE(texts[1].text.find("dB"), std::string::npos) << texts[1].text;
    // 1 + 59 pings fill columns 40..99, so the next page again begins at column 40.
    f.Pings(59);
    EXPECT_EQ(f.historyView->GetCurrentColumn(), 40) << "the next page starts at column 40 too";
}

TEST(Printing, APageThatCannotBeWrittenIsReportedAndKeepsTheNumber)
{
    PrintingFixture f;
    // The history folder cannot be made: a file is in its way.
    {
        CFile blocker;
        // Opening with modeCreate leaves an empty file at the history path. The scope closes it
        // before printing starts.
        ASSERT_TRUE(blocker.Open(f.folder.File("history"), CFile::modeCreate | CFile::modeWrite));
    }
    // The record is cleared so that back() can only be a message from this run.
    ClearMessageBoxRecord();
    f.printer.SetDefaults();
    f.printer.StartPrinting();
    f.Pings(5);
    f.printer.StopPrinting();
    f.printer.Worker().WaitIdle();
    ASSERT_FALSE(MessageBoxRecord().empty());
    EXPECT_EQ(MessageBoxRecord().back().text, "History path error!!");
    // Since no page was written, the number stays at 0 for the next try.
    EXPECT_EQ(f.printer.GetHistoryFileNumber(), 0);
}

TEST(Printing, PagesQueuedBeforeAFolderChangeKeepTheirFolderAndNumber)
{
    PrintingFixture f;
    std::string named = f.folder.File("before");
    // The lambda captures named by reference, so reassigning it later changes the folder seen by
    // pages queued after that.
    f.shell.historyPath = [&] { return named; };
    f.printer.SetDefaults();
    // Page numbers of the folder's files, in name order. A name NumberOf cannot read shows as -1.
    const auto numbers = [](const std::string& folder) {
        std::vector<int> found;
        for (const fs::path& file : HistoryFiles(folder))
            found.push_back(CHistoryFolder::NumberOf(file.filename().string()).value_or(-1));
        return found;
    };
    // Each call queues one partly filled page.
    const auto page = [&f] {
        f.printer.StartPrinting();
        f.Pings(5);
        f.printer.StopPrinting();
    };
    // The worker is held, so that every page below waits for it.
    std::promise<void> release;
    // The promise's future is shared so that the posted lambda can be copied. The worker blocks on
    // it until release is set, so all three pages wait in the queue.
    f.printer.Worker().Post([held = release.get_future().share()] { held.wait(); });
    page();
    page();
    named = f.folder.File("after");
    fs::create_directories(named);
    // A page numbered 40 already lies in the new folder, so the third page is numbered one past
    // it.
    std::ofstream(named + "/H0040-D20260101-T000000.bmp") << "x";
    page();
    release.set_value();
    f.printer.Worker().WaitIdle();

    // The first two pages keep the folder and numbers they had when queued, even though they were
    // written after the change.
    EXPECT_EQ(numbers(f.folder.File("before")), (std::vector<int>{0, 1}));
    EXPECT_EQ(numbers(named), (std::vector<int>{40, 41}));
    // 41 is the highest number written, so 42 is next.
    EXPECT_EQ(f.printer.GetHistoryFileNumber(), 42);
    const auto listed = f.printer.GetHistoryFiles();
    ASSERT_EQ(listed.size(), 2u) << "the pages of the folder before are not listed in this one";
    EXPECT_EQ(CHistoryFolder::NumberOf(fs::path(listed[1]).filename().string()), 41);
    EXPECT_EQ(f.printer.GetNewestHistoryFile(), 2);
}

TEST(Printing, AtTheEndRunningJobsWriteAndPrintWhatTheyHave)
{
    TempFolder pdf;
    CPdfPaperPrinter paper(QString::fromStdString(pdf.File("")));
    CPrinterDevices devices(paper);
    std::string history;
    {
        PrintingFixture f(&devices, &paper);
        history = f.folder.File("history");
        f.Set("PrinterOn", 1);
        f.printer.SetDefaults();
        f.printer.StartPrinting();
        ASSERT_TRUE(f.printer.IsPaperPrinting());
        f.Pings(7);
        // The views are destroyed after 7 pings, and the files are counted with no WaitIdle. So
        // destroying the views must have finished the history page and the paper job.
        f.paperView.reset();
        f.historyView.reset();
        EXPECT_EQ(HistoryFiles(history).size(), 1u);
        EXPECT_EQ(paper.Jobs(), 1);
    }
}

TEST(Printing, PaperPagesPrintAsPdfWithStripsPageLineAndOrientation)
{
    if (QProcess::execute("pdfinfo", {"-v"}) != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    TempFolder pdf;
    CPdfPaperPrinter paper(QString::fromStdString(pdf.File("")));
    CPrinterDevices devices(paper);
    PrintingFixture f(&devices, &paper);
    f.Set("PrinterOn", 1);
    f.Set("OrientationLandscape", 1);
    // A paper page is 200 columns wide, so 250 pings give one full page and one page of 50
    // columns.
    ASSERT_TRUE(f.PrintPings(200 + 50));
    ASSERT_EQ(paper.Jobs(), 2) << "a full page and the last half page";

    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const QString file = QString::fromStdString(pdf.File("page-" + std::to_string(n) + ".pdf"));
        const std::string info = Tool("pdfinfo", {file});
        EXPECT_EQ(PdfPages(info), 1) << info;
        // Each PDF holds the text "Page n" matching its job number.
        EXPECT_NE(Tool("pdftotext", {file, "-"}).find("Page " + std::to_string(n)), std::string::npos);
        const QString png = QString::fromStdString(pdf.File("p" + std::to_string(n)));
        // At 30 dpi with -singlefile, pdftoppm writes the image to the given name plus ".png".
        Tool("pdftoppm", {"-r", "30", "-png", "-singlefile", file, png});
        QImage image(png + ".png");
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(image.width(), image.height()) << "landscape";
        // The echo band lies over rows 10..40 of the 100, stretched over
        // 97 % of the height; below it the white of paper.
        const int x = n == 1 ? image.width() * 3 / 4 : image.width() / 10;
        // A quarter of the strip height is row 25 of 100, inside the band 10..40. 0.7 of it lies
        // below the band.
        const QColor echo = image.pixelColor(x, static_cast<int>(image.height() * 0.97 * 0.25));
        const QColor paperWhite = image.pixelColor(x, static_cast<int>(image.height() * 0.97 * 0.7));
        EXPECT_GT(paperWhite.lightness(), 240);
        EXPECT_LT(echo.lightness(), 230) << "the echo colour";
        if (n == 2) {
            // Three quarters across page 2 is column 150, past its 50 pinged columns.
            const QColor empty = image.pixelColor(image.width() * 3 / 4, static_cast<int>(image.height() * 0.25));
            EXPECT_GT(empty.lightness(), 240) << "the half page is empty past its last column";
        }
    }
}

// Pages to PDF, and the thread each printer was asked for on.
class CThreadRecordingPrinter final : public IPaperPrinter
{
public:
    explicit CThreadRecordingPrinter(QString folder) : m_pdf(std::move(folder)) {}
    bool HasPrinter() const override
    {
        // Every call records the calling thread, whatever it returns.
        Record();
        return true;
    }
    std::unique_ptr<QPrinter> MakePrinter(bool landscape, const std::string& jobName) override
    {
        Record();
        return m_pdf.MakePrinter(landscape, jobName);
    }
    std::vector<std::thread::id> Threads() const
    {
        // The lock lets the test read the thread list while a worker could still be adding to it.
        std::lock_guard lk(m_lock);
        return m_threads;
    }
    int Jobs() const { return m_pdf.Jobs(); }

private:
    void Record() const
    {
        std::lock_guard lk(m_lock);
        m_threads.push_back(std::this_thread::get_id());
    }
    CPdfPaperPrinter m_pdf;
    mutable std::mutex m_lock;
    // The members are mutable because HasPrinter is const and still records.
    mutable std::vector<std::thread::id> m_threads;
};

TEST(Printing, TheWorkerPrintsOnThePrinterFoundOnTheUserInterfaceThread)
{
    if (QProcess::execute("pdfinfo", {"-v"}) != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    TempFolder pdf;
    CThreadRecordingPrinter paper(QString::fromStdString(pdf.File("")));
    // No printer devices are given; only the paper printer, which records threads.
    PrintingFixture f(nullptr, &paper);
    f.Set("PrinterOn", 1);
    // 220 pings give a full 200-column page and a page of 20 columns, hence two jobs.
    ASSERT_TRUE(f.PrintPings(200 + 20));
    ASSERT_EQ(paper.Jobs(), 2);
    const auto threads = paper.Threads();
    ASSERT_FALSE(threads.empty());
    // The test body runs on the Qt user-interface thread, so every recorded call must come from
    // this thread.
    for (const std::thread::id id : threads)
        EXPECT_EQ(id, std::this_thread::get_id()) << "a printer asked for off the user-interface thread";
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(PdfPages(Tool("pdfinfo", {QString::fromStdString(pdf.File("page-" + std::to_string(n) + ".pdf"))})),
                  1);
}

TEST(Printing, TheDialogDisablesPrintingWithoutAPrinterAndTakesItsValues)
{
    shelltest::QtApp();
    IPrinterDevices::SPrintDialogValues values;
    values.status = 1;
    values.navigationTg = 60;
    values.speed = 3;
    values.textBackground = 1;
    // With and without a printer: controls 1237 and 1209 are enabled only with a printer, while
    // 1235 and 1013 stay checked in both cases.
    for (bool printer : {false, true}) {
        SCOPED_TRACE(printer);
        CPrintDlg dialog(values, printer, {});
        EXPECT_EQ(shelltest::Control<QCheckBox>(dialog, 1237)->isEnabled(), printer);
        EXPECT_EQ(shelltest::Control<QPushButton>(dialog, 1209)->isEnabled(), printer);
        EXPECT_TRUE(shelltest::Control<QCheckBox>(dialog, 1235)->isChecked());
        EXPECT_TRUE(shelltest::Control<QRadioButton>(dialog, 1013)->isChecked());
        shelltest::Screenshot(dialog, printer ? "print-dialog" : "print-dialog-no-printer");
    }
    // "Print Setup.." runs the printer's set-up dialog; its OK brings the
    // orientation back.
    TempFolder pdf;
    CPdfPaperPrinter paper(QString::fromStdString(pdf.File("")));
    // RunPageSetup blocks in a modal loop, so a timer polling every 10 ms finds the set-up dialog
    // by object name and answers it.
    QTimer answer;
    answer.setInterval(10);
    std::string setupShown;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!setup || setup->objectName() != "dialog_print_setup")
            return;
        setupShown = setup->windowTitle().toStdString();
        shelltest::Screenshot(*setup, "print-setup");
        // Rejecting it is a Cancel, so RunPageSetup returns false.
        setup->reject();
    });
    answer.start();
    bool landscape = false;
    EXPECT_FALSE(paper.RunPageSetup(nullptr, landscape)) << "answered with Cancel";
    answer.stop();
    EXPECT_FALSE(setupShown.empty());

    // The set-up callback sets landscape and reports OK. Clicking button 1209 runs it, and the
    // orientation comes back in the values.
    CPrintDlg dialog(values, true, [](bool& landscape) {
        landscape = true;
        return true;
    });
    shelltest::Control<QPushButton>(dialog, 1209)->click();
    shelltest::Control<QLineEdit>(dialog, 1241)->setText("1000");
    ClearMessageBoxRecord();
    dialog.accept();
    // The bad count makes accept show a message box instead of closing the dialog.
    EXPECT_FALSE(MessageBoxRecord().empty()) << "1000 is past the 999 the count may be";
    shelltest::Control<QLineEdit>(dialog, 1241)->setText("0");
    shelltest::Control<QRadioButton>(dialog, 1008)->setChecked(true);
    dialog.accept();
    // With the count at 0 and radio button 1008 chosen, accept succeeds. The values then carry
    // navigationTg 0, speed 4 and landscape from the callback.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetValues().navigationTg, 0);
    EXPECT_EQ(dialog.GetValues().speed, 4);
    EXPECT_EQ(dialog.GetValues().landscape, 1);
}

}  // namespace
