// What the ISA card's driver and its calibration files hand the program.
// Input: one byte of options, then either sample blocks (bit 0 clear), cut
// into 604-byte pieces as the driver's reads deliver them and decoded
// through the default tables, or (bit 0 set) a power translation file: the
// line of its path, then its text, taken from memory (bit 2 clear) or read
// from a file (bit 2 set), its failure told for the high (bit 1 set) or the
// low frequency channel.
#include "fuzz/support/FuzzEnvironment.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/MemoryFile.h"

#include "transceivers/DruBlock.h"
#include "transceivers/DruPowerTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::uint16_t Word(const std::uint8_t* block, std::size_t index)
{
    return static_cast<std::uint16_t>(block[2 * index] | block[2 * index + 1] << 8);
}

void Blocks(std::string_view bytes)
{
    const CDruBlock::Table& table = CDruPowerTable::Default();
    // One object for all blocks, as the card thread keeps one: nothing of a
    // block may reach the next.
    CDruBlock out;
    for (std::size_t at = 0; at + CDruBlock::kBytes <= bytes.size(); at += CDruBlock::kBytes) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        if (!CDruBlock::Decode(block, table, table, out))
            continue;
        if (out.highCount < 0 || out.highCount > CDruBlock::kHighSamples || out.lowCount < 0 ||
            out.lowCount > CDruBlock::kLowSamples)
            __builtin_trap();
        for (int count : out.auxCount)
            if (count < 0 || count > CDruBlock::kAuxWords)
                __builtin_trap();
        // Without a ping start every sample of the block is there.
        if (!out.pingStart && (out.highCount != CDruBlock::kHighSamples || out.lowCount != CDruBlock::kLowSamples))
            __builtin_trap();
        // The two status words as the block holds them, under their marks.
        const std::uint16_t status = Word(block, 150);
        const std::uint16_t last = Word(block, CDruBlock::kWords - 1);
        if (out.status1 > 255 || out.status1 != status || out.pingCounter > CDruBlock::kMaxCounter ||
            out.pingCounter != (last & 0x3FFF) || (last >> 14) != 1)
            __builtin_trap();
        const std::uint16_t next = CDruBlock::NextCounter(out.pingCounter);
        if (next < 1 || next > CDruBlock::kMaxCounter)
            __builtin_trap();
        // Power and raw value of a sample come from the same converter value.
        auto same = [&table](std::int16_t power, std::int16_t raw) {
            const int value = raw / 16 + 2048;
            return raw % 16 == 0 && value >= 0 && value < CDruBlock::kTableEntries &&
                   table[static_cast<std::size_t>(value)] == power;
        };
        for (std::size_t i = 0; i < static_cast<std::size_t>(out.highCount); ++i)
            if (!same(out.highPower[i], out.highRaw[i]))
                __builtin_trap();
        for (std::size_t i = 0; i < static_cast<std::size_t>(out.lowCount); ++i)
            if (!same(out.lowPower[i], out.lowRaw[i]))
                __builtin_trap();
        for (std::size_t k = 0; k < out.aux.size(); ++k)
            for (std::size_t i = 0; i < static_cast<std::size_t>(out.auxCount[k]); ++i)
                if (out.aux[k][i] > 4095)
                    __builtin_trap();
    }
}

void TranslationFile(std::uint8_t options, const std::string& path, std::string_view text)
{
    // A table the channel had before: it stays unless the whole file is good.
    CDruPowerTable::Table table = CDruPowerTable::Default();
    table[7] = 7;
    const CDruPowerTable::Table before = table;
    CDruPowerTable::Outcome outcome;
    if ((options & 4) != 0) {
        const CMemoryFile file(text);
        outcome = CDruPowerTable::Read(file.Path(), table);
    } else {
        outcome = CDruPowerTable::Parse(text.data(), text.size(), table);
    }
    const std::string message = CDruPowerTable::Message(outcome, path, (options & 2) != 0);
    switch (outcome.result) {
    case CDruPowerTable::Result::Loaded: {
        if (!message.empty() || outcome.line != 0)
            __builtin_trap();
        // What was taken reads back the same from its own lines.
        std::string lines;
        for (std::int16_t entry : table)
            lines += std::to_string(entry) + "\n";
        CDruPowerTable::Table again = before;
        if (CDruPowerTable::Parse(lines.data(), lines.size(), again).result != CDruPowerTable::Result::Loaded ||
            again != table)
            __builtin_trap();
        break;
    }
    case CDruPowerTable::Result::TooFewLines:
    case CDruPowerTable::Result::IllegalValue:
        if (outcome.line < 1 || outcome.line > CDruPowerTable::kEntries)
            __builtin_trap();
        [[fallthrough]];
    case CDruPowerTable::Result::CannotOpen:
        if (table != before || message.empty())
            __builtin_trap();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzEnvironment::Get().ForgetMessageBoxes();
    CFuzzInput in(data, size);
    const std::uint8_t options = in.Byte();
    if ((options & 1) == 0) {
        Blocks(in.Rest());
    } else {
        const std::string path(in.Until('\n'));
        TranslationFile(options, path, in.Rest());
    }
    return 0;
}
