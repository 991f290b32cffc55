/*
 * Loads a channel's power translation table from text. Read pulls the file, up to about a
 * megabyte, into memory and hands it to Parse. Parse checks each of the kEntries lines and
 * replaces the caller's table only when every line is good. Message turns a failed Outcome into
 * the error box's text, and Default builds the uncalibrated table once.
 */
#include "transceivers/DruPowerTable.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

// A translation file is 4096 short lines; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 1 << 20;

bool Blank(char c)
{
    // Taking '\r' as blank lets lines that end in CR LF parse the same as lines that end in LF.
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

const CDruPowerTable::Table& CDruPowerTable::Default()
{
    // Built on first call and then shared. For example, entry 0 is -12800 and entry 3 is
    // trunc(7.5) - 12800, which is -12793.
    static const Table table = [] {
        Table t{};
        for (int i = 0; i < kEntries; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(static_cast<int>(2.5 * i) - 12800);
        return t;
    }();
    return table;
}

CDruPowerTable::Outcome CDruPowerTable::Parse(const char* text, std::size_t length, Table& table)
{
    // Parsing into a local table means any failure leaves the caller's table as it was.
    Table read{};
    std::string_view rest(text, length);
    for (int line = 1; line <= kEntries; ++line) {
        if (rest.empty())
            return {Result::TooFewLines, line};
        const std::size_t end = rest.find('\n');
        std::string_view l = rest.substr(0, end);
        // A last line with no newline is taken whole. Text after line kEntries is never looked at.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The length is checked before trimming, so leading and trailing blanks count toward the
        // limit.
        if (l.size() > kMaxLine)
            return {Result::IllegalValue, line};
        while (!l.empty() && Blank(l.front()))
            l.remove_prefix(1);
        while (!l.empty() && Blank(l.back()))
            l.remove_suffix(1);
        if (!l.empty() && l.front() == '+')
            l.remove_prefix(1);
        int value = 0;
        const auto [at, error] = std::from_chars(l.data(), l.data() + l.size(), value);
        // An empty line is illegal, and trailing text such as "12a" fails the end-position check.
        if (l.empty() || error != std::errc() || at != l.data() + l.size() ||
            value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
            return {Result::IllegalValue, line};
        read[static_cast<std::size_t>(line - 1)] = static_cast<std::int16_t>(value);
    }
    table = read;
    return {Result::Loaded, 0};
}

CDruPowerTable::Outcome CDruPowerTable::Read(const std::string& path, Table& table)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {Result::CannotOpen, 0};
    std::string text;
    char buffer[4096];
    // Once read fails at end of file, gcount still holds the last partial block, so that block is
    // appended too.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes)
            break;
    }
    // Only a stream error fails here; reaching end of file is the normal way out of the loop.
    if (in.bad())
        return {Result::CannotOpen, 0};
    return Parse(text.data(), text.size(), table);
}

std::string CDruPowerTable::Message(const Outcome& outcome, const std::string& path, bool highFrequency)
{
    const char* channel = highFrequency ? "High" : "Low";
    char text[4608];
    switch (outcome.result) {
    case Result::CannotOpen:
        std::snprintf(text, sizeof text,
                      "Could not open DRU Power Translation File\n \"%s\"\n\nDRU Transceiver %s Frequency Channel "
                      "will not be calibrated.",
                      path.c_str(), channel);
        break;
    case Result::TooFewLines:
        std::snprintf(text, sizeof text,
                      "Error in DRU Power Translation File\n \"%s\"\n\nCould not read %d lines.\n\nDRU Transceiver %s "
                      "Frequency Channel will not be calibrated.",
                      path.c_str(), kEntries, channel);
        break;
    case Result::IllegalValue:
        std::snprintf(text, sizeof text,
                      "Error in DRU Power Translation File\n \"%s\"\n\nIllegal value in line %d.\n\nDRU Transceiver "
                      "%s Frequency Channel will not be calibrated.",
                      path.c_str(), outcome.line, channel);
        break;
    case Result::Loaded:
        // A good load has no message, so the caller gets an empty string.
        return {};
    }
    return text;
}
