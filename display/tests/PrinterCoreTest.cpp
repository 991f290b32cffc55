// The printing's pieces without a document: history file names and the
// folder scan, the page's pixels, the text placement rules and formats.
#include "display/HistoryFolder.h"
#include "display/PrinterPage.h"
#include "display/PrinterTexts.h"

#include <gtest/gtest.h>

namespace {

// The rows show what NumberOf accepts: an upper-case H, four to nine digits, an eight-digit date
// after -D, a time after -T and a lower-case .bmp with nothing after it. Any other name gives no
// number, and the row then expects -1.
TEST(HistoryFolder, OnlyThePrintingsOwnNamesAreNumbered)
{
    struct Row
    {
        const char* name;
        int number;  // -1: none
    };
    const Row rows[] = {
        {"H0012-D20260312-T143005.bmp", 12},
        {"H12345-D20260312-T143005.bmp", 12345},
        {"H000000007-D20260312-T143005.bmp", 7},
        {"H012-D20260312-T143005.bmp", -1},         // too few digits
        {"H1234567890-D20260312-T143005.bmp", -1},  // too many to count
        {"H0012-D2026031-T143005.bmp", -1},         // a short date
        {"H0012-D20260312-T143005.BMP", -1},        // not our spelling
        {"H0012-D20260312-T143005.bmp.bak", -1},
        {"h0012-D20260312-T143005.bmp", -1},
        {"Harbour.bmp", -1},
        {"H.bmp", -1},
        {"", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto number = CHistoryFolder::NumberOf(r.name);
        EXPECT_EQ(number.value_or(-1), r.number);
    }
    // FileName pads 12 to four digits and writes the date and time fields set here; NumberOf reads
    // 12 back from that name, so the two functions agree.
    SYSTEMTIME t;
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 12;
    t.wHour = 14;
    t.wMinute = 30;
    t.wSecond = 5;
    EXPECT_EQ(CHistoryFolder::FileName(12, t), "H0012-D20260312-T143005.bmp");
    EXPECT_EQ(CHistoryFolder::NumberOf(CHistoryFolder::FileName(12, t)), 12);
}

TEST(HistoryFolder, ForeignHistoryNamesAreListedButNeverNumberedFrom)
{
    // Scan takes name and time pairs. Every name ending in .bmp is listed, whatever the case of
    // the extension, while notes.txt is dropped. newest is 3, a position counted from 1:
    // H99999-x.bmp and hand.BMP share the latest time 9, and the first of them wins. nextNumber is
    // one above the highest number found, 2. A folder with no numbered name gives 0, not 1.
    const auto scan = CHistoryFolder::Scan("/h/", {{"H0002-D20260101-T000000.bmp", 5},
                                                   {"hand.BMP", 9},
                                                   {"notes.txt", 99},
                                                   {"H99999-x.bmp", 9},
                                                   {"H0001-D20260101-T000000.bmp", 7}});
    EXPECT_EQ(scan.paths, (std::vector<std::string>{"/h/H0001-D20260101-T000000.bmp", "/h/H0002-D20260101-T000000.bmp",
                                                    "/h/H99999-x.bmp", "/h/hand.BMP"}));
    EXPECT_EQ(scan.newest, 3) << "the first of the latest times";
    EXPECT_EQ(scan.nextNumber, 3);
    EXPECT_EQ(CHistoryFolder::Scan("/h/", {{"Harbour.bmp", 1}}).nextNumber, 0);
}

TEST(HistoryFolder, NamesOrderByTheirNumberPastFourDigits)
{
    // Read in name order H10000 would come before H9999 and the ring would
    // put the newest page between the oldest ones.
    const auto scan = CHistoryFolder::Scan("/h/", {{"H10001-D20260102-T000000.bmp", 4},
                                                   {"H9998-D20260101-T000000.bmp", 1},
                                                   {"H10000-D20260101-T000200.bmp", 3},
                                                   {"H9999-D20260101-T000100.bmp", 2}});
    // The paths come out in number order 9998, 9999, 10000, 10001. The last has the latest time,
    // 4, so newest is 4, and nextNumber is 10001 + 1.
    EXPECT_EQ(scan.paths,
              (std::vector<std::string>{"/h/H9998-D20260101-T000000.bmp", "/h/H9999-D20260101-T000100.bmp",
                                        "/h/H10000-D20260101-T000200.bmp", "/h/H10001-D20260102-T000000.bmp"}));
    EXPECT_EQ(scan.newest, 4) << "the newest is the last of the ring";
    EXPECT_EQ(scan.nextNumber, 10002);
}

// Create(5, 8) makes a 4-bit bitmap whose positive height means bottom-up rows. The map sends 160
// to 1 and 171 to 12, and every other byte to 0.
TEST(PrinterPage, ColumnsStretchThroughTheColourMapAndSurviveANewSize)
{
    CPrinterPage page;
    ASSERT_TRUE(page.Create(5, 8));
    EXPECT_EQ(page.Bitmap().GetHeader().biBitCount, 4);
    EXPECT_GT(page.Bitmap().GetHeader().biHeight, 0) << "rows bottom-up, as in the file";
    CPrinterPage::ColourMap map{};
    map[160] = 1;
    map[171] = 12;
    const BYTE source[4] = {160, 171, 171, 160};
    // Four source bytes are stretched over the column from row 2, two rows each: 1, 1, 12, 12, 12,
    // 12. The last 160 would land on rows 8 and 9, past the foot of the eight-row page, so it is
    // cut.
    page.CopyColumn(1, 2, 8, source, 4, 1, map);
    std::string column;
    for (int y = 0; y < 8; ++y)
        column += std::to_string(page.Pixel(1, y)) + " ";
    EXPECT_EQ(column, "0 0 1 1 12 12 12 12 ") << "clipped at the foot";
    EXPECT_EQ(page.Pixel(0, 3), 0);
    EXPECT_EQ(page.Pixel(2, 3), 0) << "the neighbour in the same byte is untouched";

    CPrinterPage taller;
    ASSERT_TRUE(taller.Create(6, 16));
    // Carried onto a page twice as tall, the column is stretched with it. Old rows 2 and 3 (value
    // 1) cover rows 4 to 7, and old rows 4 to 7 (value 12) cover rows 8 to 15, so rows 4 and 9 are
    // checked.
    taller.CarryColumns(page, 1);
    EXPECT_EQ(taller.Pixel(1, 4), 1);
    EXPECT_EQ(taller.Pixel(1, 9), 12);
    // A zero width makes Create fail.
    EXPECT_FALSE(CPrinterPage().Create(0, 5));
}

// Builds a 10 by 10 box at the given corner. Its text names the left edge and the priority, so a
// failing case shows which box is meant.
SPrintedText Text(int left, int top, int priority)
{
    SPrintedText t;
    t.left = left;
    t.top = top;
    t.right = left + 10;
    t.bottom = top + 10;
    t.priority = priority;
    t.text = std::to_string(left) + "/" + std::to_string(priority);
    return t;
}

// Thin marks suppressed texts in place. Boxes 0 to 10 and 5 to 15 overlap; boxes that share only
// the edge at 10 do not. In the last case the middle box, with priority 2, overlaps both others
// and wins against each, while the outer two do not meet.
TEST(PrinterTexts, OverlapsGiveWayByPriority)
{
    struct Case
    {
        const char* legend;
        std::vector<SPrintedText> texts;
        std::vector<bool> suppressed;
    };
    const Case cases[] = {
        {"equal priority: the later one goes", {Text(0, 0, 1), Text(5, 5, 1)}, {false, true}},
        {"a lower first one goes", {Text(0, 0, 0), Text(5, 5, 2)}, {true, false}},
        {"a lower later one goes", {Text(0, 0, 2), Text(5, 5, 0)}, {false, true}},
        {"touching edges do not meet", {Text(0, 0, 0), Text(10, 0, 0)}, {false, false}},
        {"a suppressed text no longer pushes", {Text(0, 0, 0), Text(5, 0, 2), Text(14, 0, 1)}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::vector<SPrintedText> texts = c.texts;
        CPrinterTexts::Thin(texts);
        std::vector<bool> suppressed;
        for (const SPrintedText& t : texts)
            suppressed.push_back(t.suppressed);
        EXPECT_EQ(suppressed, c.suppressed);
    }
}

TEST(PrinterTexts, FormatsOfTheTextsBesideTheEchograms)
{
    // Power is cut to whole watts, so 999.9 gives 999. A pulse of 0.001024 s prints as 1.0 ms and
    // 0.0001 s as 100.0 us. The range takes one decimal in a four-wide field, so 12.34 gives 12.3
    // and 1 gives " 1.0".
    EXPECT_EQ(CPrinterTexts::SounderDetails("T38 38 kHz", 999.9, 0.001024, 12.34), "T38 38 kHz 999 W  1.0 ms 12.3 m");
    EXPECT_EQ(CPrinterTexts::SounderDetails("A", 100, 0.0001, 1), "A 100 W 100.0 us  1.0 m");
    // Start and end take one decimal and the gain is cut to whole dB, 300.9 giving 300. The last
    // argument picks the name: 3 gives 20logR, 4 gives 30logR and 1 gives NoTVG.
    EXPECT_EQ(CPrinterTexts::Tvg(0, 1234.56, " m", 300.9, 3), "0.0 <-> 1234.6 m 300 dB 20logR");
    EXPECT_EQ(CPrinterTexts::Tvg(0, 1, " ft", 80, 4), "0.0 <-> 1.0 ft 80 dB 30logR");
    EXPECT_EQ(CPrinterTexts::Tvg(0, 1, " m", 80, 1), "0.0 <-> 1.0 m 80 dB NoTVG");
    // The nine digits and the space that starts the unit fill the ten characters, so the unit's
    // letter is lost.
    EXPECT_EQ(CPrinterTexts::RangeValue(123456789.0, " m"), "123456789 ") << "cut to 10 characters";

    struct Step
    {
        double start, end;
        int lines;
        double step;
    };
    // Spans of 100, 4, 7 and 26 over ten lines give 10, 0.25, 0.5 and 3, so a raw step of 0.4, 0.7
    // or 2.6 becomes a rounder value. No lines, or an empty span, gives 0.
    for (const Step& s : {Step{0, 100, 10, 10}, Step{0, 4, 10, 0.25}, Step{0, 7, 10, 0.5}, Step{0, 26, 10, 3},
                          Step{0, 100, 0, 0}, Step{5, 5, 10, 0}}) {
        SCOPED_TRACE(std::to_string(s.end) + "/" + std::to_string(s.lines));
        EXPECT_EQ(CPrinterTexts::ScaleStep(s.start, s.end, s.lines), s.step);
    }
    // Marks are six wide. The step decides the decimals: a step of 0.5 or 2 gives one, 0.25 gives
    // two and 10 gives none, so 120.4 prints as 120.
    EXPECT_EQ(CPrinterTexts::ScaleMark(2.5, 0.5, 200), "   2.5");
    EXPECT_EQ(CPrinterTexts::ScaleMark(20, 2, 50), "  20.0");
    EXPECT_EQ(CPrinterTexts::ScaleMark(1.25, 0.25, 200), "  1.25");
    EXPECT_EQ(CPrinterTexts::ScaleMark(120.4, 10, 200), "120");
}

}  // namespace
