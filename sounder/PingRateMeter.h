// The ping rate the status bar shows: the mean of the last five rates, the
// first ones averaged with the zeros the ring starts with, so that the figure
// climbs to the real rate over five pings instead of jumping about.
//
// Threads: the ping-data thread (rates from ping times) or the trigger thread
// (the wide-band unit's trace rate) adds, the user-interface thread reads the
// text; both under the meter's own lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class CPingRateMeter
{
public:
    // What the text shows: the mean rate, "Single" in single-step mode, or a
    // blank while multipulse or the pinger paces the pings.
    enum class Shown { Mean, Single, Blank };
    static constexpr int kRates = 5;

    // The rate (Hz) of two pings the given file times (100 ns units) apart,
    // counted in whole milliseconds; none when the times are equal or
    // reversed (a clock set back) or less than a millisecond apart.
    static std::optional<double> RateBetween(std::uint64_t previous, std::uint64_t current);

    // Adds the rate, when there is one, in place of the oldest, and sets the
    // text as shown asks.
    void Add(std::optional<double> rate, Shown shown);
    std::string GetText() const;

private:
    mutable std::mutex m_lock;
    std::array<double, kRates> m_rates{};
    int m_index = 0;
    std::string m_text;
};
