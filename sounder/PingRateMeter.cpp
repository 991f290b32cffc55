/*
 * Turns ping times into a rate and keeps a five-slot ring whose mean becomes the status-bar text.
 * Add writes the ring and text, and GetText reads the text, both under one lock.
 */
#include "sounder/PingRateMeter.h"

#include "platform/NumberText.h"

namespace {

constexpr std::uint64_t kTicksPerMs = 10000;

}  // namespace

std::optional<double> CPingRateMeter::RateBetween(std::uint64_t previous, std::uint64_t current)
{
    if (current <= previous)
        return std::nullopt;
    // The difference is truncated to whole milliseconds: 15,000 ticks give 1 ms and 1000 Hz, and
    // under 10,000 ticks give 0 and no rate.
    const std::uint64_t ms = (current - previous) / kTicksPerMs;
    if (ms == 0)
        return std::nullopt;
    return 1000.0 / static_cast<double>(ms);
}

void CPingRateMeter::Add(std::optional<double> rate, Shown shown)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (rate) {
        // The index advances before the write, so the first rate lands in slot 1.
        m_index = (m_index + 1) % kRates;
        m_rates[static_cast<std::size_t>(m_index)] = *rate;
    }
    switch (shown) {
    case Shown::Single:
        m_text = "Single";
        break;
    case Shown::Blank:
        m_text = " ";
        break;
    case Shown::Mean: {
        double sum = 0.0;
        for (double r : m_rates)
            sum += r;
        m_text = CNumberText::Format("% 3.1f Hz", sum / kRates);
        break;
    }
    }
}

std::string CPingRateMeter::GetText() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
}
