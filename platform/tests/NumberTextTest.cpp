/*
 * Tests that CNumberText writes and reads numbers with a decimal point whatever the process
 * locale. Format and Fixed are checked against printf output in the C locale, ParseDouble and
 * ParseLong against how many characters they consume, the TryParse calls against refusing partial
 * text, and TruncateToInt against the int range. The CommaLocale fixture then switches the whole
 * process to a comma-decimal locale, so the last two tests can show that the point survives while
 * the rest of the locale stays as set.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <string>

namespace {

TEST(NumberText, FormatsLikePrintfInTheCLocale)
{
    EXPECT_EQ(CNumberText::Format("%f", 1.5), "1.500000");
    // -0.125 is exact in binary, so %.2f meets a true tie and rounds it to the even -0.12.
    EXPECT_EQ(CNumberText::Format("%.2f|%d|%s", -0.125, -7, "x"), "-0.12|-7|x");
    EXPECT_EQ(CNumberText::Fixed(2.0 / 3.0, 3), "0.667");
    EXPECT_EQ(CNumberText::Fixed(1.0), "1.000000");
    EXPECT_EQ(CNumberText::Fixed(5.5, -4), "6") << "negative decimals clamp to 0";
    // Longer than the small buffer of the formatter.
    const std::string longText(1000, 'a');
    EXPECT_EQ(CNumberText::Format("%s%d", longText.c_str(), 12), longText + "12");
}

TEST(NumberText, ParseStopsWhereANumberCannotContinue)
{
    // Leading blanks count as consumed: two spaces plus "-3.25e2" make 9. An exponent mark with no
    // digits after it ("1e") is not taken.
    const struct
    {
        const char* text;
        double value;
        size_t consumed;
    } cases[] = {
        {"12.5", 12.5, 4}, {"  -3.25e2xyz", -325.0, 9},
        {"1,5", 1.0, 1},  // a comma never continues a number here
        {"7.", 7.0, 2},    {".5m", 0.5, 2},
        {"abc", 0.0, 0},   {"", 0.0, 0},
        {"1e", 1.0, 1},
    };
    for (const auto& c : cases) {
        // Starting at 99 makes a case fail if ParseDouble leaves consumed unwritten, even where 0
        // is expected.
        size_t consumed = 99;
        EXPECT_DOUBLE_EQ(CNumberText::ParseDouble(std::string(c.text), &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    const char* end = nullptr;
    // A null text gives 0 and leaves end null, since there is no position to point into.
    EXPECT_EQ(CNumberText::ParseDouble(static_cast<const char*>(nullptr), &end), 0.0);
    EXPECT_EQ(end, nullptr);

    size_t consumed = 0;
    // The space and "0x1F" make 5 characters, and 0x1F is 31. The 'g' is no hex digit, so parsing
    // stops there.
    EXPECT_EQ(CNumberText::ParseLong(std::string(" 0x1Fg"), &consumed, 16), 31);
    EXPECT_EQ(consumed, 5u);
    // A value past the range of long is expected to clamp to LONG_MAX rather than wrap.
    EXPECT_EQ(CNumberText::ParseLong(std::string("99999999999999999999"), nullptr), LONG_MAX);
}

TEST(NumberText, TryParseWantsTheWholeText)
{
    double d = -1;
    long l = -1;
    EXPECT_TRUE(CNumberText::TryParseDouble(" 4.25 ", d));
    EXPECT_EQ(d, 4.25);
    EXPECT_FALSE(CNumberText::TryParseDouble("4.25x", d));
    EXPECT_FALSE(CNumberText::TryParseDouble("", d));
    // The explicit length 4 keeps the NUL inside the string. A parse that stopped at the NUL would
    // accept "1".
    EXPECT_FALSE(CNumberText::TryParseDouble(std::string("1\0 2", 4), d)) << "embedded NUL";
    // d still holds 4.25 from the first call after three refused texts.
    EXPECT_EQ(d, 4.25) << "a refused text leaves the value alone";
    EXPECT_TRUE(CNumberText::TryParseLong("-12", l));
    EXPECT_EQ(l, -12);
    EXPECT_FALSE(CNumberText::TryParseLong("12.0", l));
}

TEST(NumberText, TruncateToIntRefusesWhatDoesNotFit)
{
    const struct
    {
        double number;
        bool fits;
        int value;
    } rows[] = {
        {12.9, true, 12},
        {-12.9, true, -12},
        {2147483647.9, true, 2147483647},
        {-2147483648.9, true, -2147483647 - 1},
        {2147483648.0, false, 0},
        {-2147483649.0, false, 0},
        {1e10, false, 0},
        {HUGE_VAL, false, 0},
        {-HUGE_VAL, false, 0},
        {std::nan(""), false, 0},
    };
    for (const auto& row : rows) {
        // A refused row expects 0, so TruncateToInt must leave this reset value untouched or write
        // 0.
        int value = 0;
        EXPECT_EQ(CNumberText::TruncateToInt(row.number, value), row.fits) << row.number;
        EXPECT_EQ(value, row.value) << row.number;
    }
}

// Builds a comma-decimal locale into a temporary folder when the system has
// the tools and sources for it; the process locale is then switched to it.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "loc-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the writable buffer in place. m_dir receives the created
        // folder's path.
        m_dir = mkdtemp(pattern.data());
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "no comma-decimal locale can be built here";
        // LOCPATH makes the C library look for locales in the temporary folder, where localedef
        // just wrote one.
        setenv("LOCPATH", m_dir.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "comma-decimal locale did not load";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // A locale that loads but still prints a point fails here instead of letting the tests
        // pass vacuously.
        ASSERT_STREQ(probe, "1,5") << "the locale really uses a decimal comma";
    }
    void TearDown() override
    {
        // Restoring "C" keeps later tests in this process from inheriting the comma.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
};

TEST_F(CommaLocale, NumbersKeepTheDecimalPoint)
{
    EXPECT_EQ(CNumberText::Format("%.2f", 3.25), "3.25");
    EXPECT_EQ(CNumberText::Fixed(0.5), "0.500000");
    size_t consumed = 0;
    EXPECT_EQ(CNumberText::ParseDouble(std::string("3.75;1"), &consumed), 3.75);
    EXPECT_EQ(consumed, 4u);
    // The comma ends the number, so only "3" is read.
    EXPECT_EQ(CNumberText::ParseDouble(std::string("3,75"), &consumed), 3.0);
    // The process locale itself is left as the program set it.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");
}

TEST_F(CommaLocale, TheCLibraryGetsThePointBackAndTheRestStaysTheUsers)
{
    CNumberText::UsePointInTheCLibrary();
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.2f,%5.1f", 3.25, -0.5);
    // With a comma decimal, "3,25,-0,5" could not be split back into its two fields.
    EXPECT_STREQ(probe, "3.25, -0.5") << "a comma-separated line keeps its fields";
    EXPECT_EQ(std::strtod("3.75", nullptr), 3.75);
    // Only the numeric side changes; other categories keep the locale name set in SetUp.
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "de_DE.UTF-8");
}

}  // namespace
