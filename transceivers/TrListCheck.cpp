/*
 * Checks the values of a channel or transducer block against the rules in CTrListCheck and
 * collects what fails as one-line findings. Check passes every rule of a set to Problem, which
 * reads the numbers of the value with DecimalAtStart. Each rule that fails becomes a finding
 * through Add, which drops repeats. Message later joins the findings into the text of one box, and
 * the findings stay in m_findings until Clear.
 */
#include "transceivers/TrListCheck.h"

#include "base/StringHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// What a value shows in a finding: a hostile line is cut short.
std::string Shown(std::string_view value)
{
    // A value of 75 characters shows as its first 60 followed by "...", so one long line cannot
    // swell the box.
    constexpr std::size_t kLongest = 60;
    return value.size() > kLongest ? std::string(value.substr(0, kLongest)) + "..." : std::string(value);
}

}  // namespace

// std::from_chars accepts neither leading blanks nor a '+', so both are skipped first. Its default
// general format reads no hexadecimal, and a value too large for a double gives an error and so no
// number. It does read "inf" and "nan", which callers reject with std::isfinite.
std::optional<double> CTrListCheck::DecimalAtStart(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlankChar(s[i]))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    double v = 0.0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

std::string CTrListCheck::Problem(const Rule& rule, const std::optional<std::string>& value)
{
    if (!value)
        return std::string(rule.key) + " is missing";
    const std::string text = TrimBlanks(*value);
    if (text.empty())
        return std::string(rule.key) + " has no value";
    const std::string bound = std::string(rule.key) + Shown(text) + ": each number must lie above 0 and below " +
                              CNumberText::Format("%.10g", rule.upperBound) + " " + std::string(rule.unit);
    // The numbers as the installation walks the list: each is the number
    // at the start of what remains, the rest follows the next blank, and
    // once no blank is left the last one stands for the others.
    std::string_view rest = text;
    // Example: SAMPLEINTERVALDEFAULT= with count 5 and the text "0.000256 0.000512" checks
    // 0.000256, moves past the blank, checks 0.000512 and stops because no blank is left. The text
    // "0.000256 0" fails on its second number.
    for (int i = 0; i < rule.count; ++i) {
        const auto number = DecimalAtStart(rest);
        if (!number || !std::isfinite(*number) || !(*number > 0.0 && *number < rule.upperBound))
            return bound;
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos)
            break;
        rest = rest.substr(blank + 1);
    }
    return {};
}

template <std::size_t N>
bool CTrListCheck::Check(const std::string& where, const std::array<Rule, N>& rules, const Lookup& value)
{
    bool fits = true;
    // Every rule is checked even after one fails, so one block can add one finding per key.
    for (const Rule& rule : rules) {
        const std::string problem = Problem(rule, value(rule.key));
        if (!problem.empty()) {
            Add(where + ": " + problem);
            fits = false;
        }
    }
    return fits;
}

bool CTrListCheck::CheckChannel(const std::string& block, int channelNumber, const Lookup& value)
{
    return Check("transceiver \"" + Shown(block) + "\", CHANNEL" + std::to_string(channelNumber), kChannelRules, value);
}

bool CTrListCheck::CheckTransducer(const std::string& name, const Lookup& value)
{
    return Check("transducer \"" + Shown(name) + "\"", kTransducerRules, value);
}

void CTrListCheck::TransducerMissing(const std::string& name)
{
    Add("transducer \"" + Shown(name) + "\": its block is missing from TRANSDUCERDATA");
}

void CTrListCheck::NameWithoutTrailingBlank(const std::string& line, const std::string& readAs)
{
    Add("TRANSDUCER=" + Shown(line) +
        ": the name runs to the end of its line, but a blank must follow it; read "
        "without one, the name is \"" +
        Shown(readAs) + "\", which has no block in TRANSDUCERDATA");
}

void CTrListCheck::Add(std::string finding)
{
    // The same block can be checked on several reads, for instance a transducer named by many
    // channels, and each finding is still kept once.
    if (std::find(m_findings.begin(), m_findings.end(), finding) == m_findings.end())
        m_findings.push_back(std::move(finding));
}

std::string CTrListCheck::Message(const std::string& file) const
{
    std::string text = "Errors in the transceiver list file\n\"" + file +
                       "\"\n\nThese channels and transducers are not offered for installation:\n";
    // With 23 findings the box lists the first 20 and ends with "... and 3 more".
    const std::size_t shown = std::min(m_findings.size(), kShownFindings);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\n" + m_findings[i];
    if (m_findings.size() > shown)
        text += "\n... and " + std::to_string(m_findings.size() - shown) + " more";
    return text;
}
