// Echogram columns of whatever words a unit or a recording hands over,
// through whatever window the view asks for: the stepped and interleaved
// column must give the plain column's words and write nothing past its end.
#include "engine/EchogramColumn.h"
#include "testsupport/PlainEchogramColumn.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Head: pixels (u16), window start and length in tenths of a sample
    // (i16, u16), sample distance in mm (u8); the rest are the samples.
    constexpr std::size_t kHead = 7;
    if (size < kHead)
        return 0;
    std::uint16_t pixels = 0, length = 0;
    std::int16_t start = 0;
    std::memcpy(&pixels, data, 2);
    std::memcpy(&start, data + 2, 2);
    std::memcpy(&length, data + 4, 2);
    const double d = (data[6] + 1) * 0.001;
    std::vector<std::int16_t> samples((size - kHead) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), data + kHead, samples.size() * 2);
    const int n = pixels % 4096;
    const int count = static_cast<int>(samples.size());
    const double from = start * 0.1 * d, span = length * 0.1 * d;

    constexpr std::int16_t kGuard = 777;
    std::vector<std::int16_t> out(static_cast<std::size_t>(n) + 8, kGuard), plain(static_cast<std::size_t>(n));
    echogram::ResampleColumn(samples.data(), count, d, from, span, out.data(), n);
    plaincolumn::ResampleColumn(samples.data(), count, d, from, span, plain.data(), n);
    if (!std::equal(plain.begin(), plain.end(), out.begin()))
        std::abort();  // a pixel the column draws differs from the plain formula
    if (std::any_of(out.begin() + n, out.end(), [](std::int16_t v) { return v != kGuard; }))
        std::abort();  // written past the column
    return 0;
}
