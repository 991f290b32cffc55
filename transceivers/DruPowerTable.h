// The power translation of an ISA card channel: the power (raw units) of
// each of the 4096 values its converter gives. A channel starts on the
// default table and is calibrated once its file is read: 4096 lines of at
// most 80 characters, each a decimal integer of 16 bits.
#pragma once

#include "transceivers/DruBlock.h"

#include <string>

class CDruPowerTable
{
public:
    using Table = CDruBlock::Table;
    static constexpr int kEntries = CDruBlock::kTableEntries;
    static constexpr std::size_t kMaxLine = 80;

    // Entry i is trunc(2.5 i) - 12800.
    static const Table& Default();

    enum class Result { Loaded, CannotOpen, TooFewLines, IllegalValue };
    struct Outcome
    {
        Result result = Result::CannotOpen;
        int line = 0;  // the line of an illegal value, from 1
    };

    // Reads the file into table, which keeps what it held unless the whole
    // file is good.
    static Outcome Read(const std::string& path, Table& table);
    // The same of a file's text.
    static Outcome Parse(const char* text, std::size_t length, Table& table);
    // The error box's text of a failed read of the high (or low) frequency
    // channel's file.
    static std::string Message(const Outcome& outcome, const std::string& path, bool highFrequency);
};
