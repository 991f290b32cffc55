// What a channel or a transducer of "TrList.ini" must hold before it is
// offered: every key that the installed channel needs, and in each of them
// numbers above 0 and below a plausible bound. A channel that fails is no
// candidate and a transducer that fails is no choice, so that nothing is
// installed at 0 W, 0 dB or with a sample interval in the wrong unit.
//
// What fails is kept as a finding (block, key, what is wrong) until the
// installation shows the findings of its run together, in one box that
// names the file.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTrListCheck
{
public:
    struct Rule
    {
        std::string_view key;
        int count;          // numbers the value holds; fewer repeat the last
        double upperBound;  // every number lies below it (and above 0)
        std::string_view unit;
    };

    // The plausible bounds, each excluded.
    static constexpr double kMaxFrequencyKHz = 2000.0;
    static constexpr double kMaxSeconds = 0.1;  // sample intervals and pulse lengths
    static constexpr double kMaxPowerW = 50000.0;
    static constexpr double kMaxGainDb = 60.0;

    static constexpr std::array<Rule, 4> kChannelRules{{
        {"KHZ=", 1, kMaxFrequencyKHz, "kHz"},
        {"SAMPLEINTERVALDEFAULT=", 5, kMaxSeconds, "s"},
        {"MINMEDMAXTXPOWER=", 3, kMaxPowerW, "W"},
        {"MINMEDMAXTXPULSELENGTH=", 5, kMaxSeconds, "s"},
    }};
    static constexpr std::array<Rule, 3> kTransducerRules{{
        {"FREQUENCY=", 1, kMaxFrequencyKHz * 1000.0, "Hz"},
        {"GAIN=", 5, kMaxGainDb, "dB"},
        {"MAXTXPOWER=", 1, kMaxPowerW, "W"},
    }};
    // Findings listed in one box at most; the rest are counted.
    static constexpr std::size_t kShownFindings = 20;

    // The value of a key in the block at hand (the rest of its line), none
    // when the block lacks the key.
    using Lookup = std::function<std::optional<std::string>(std::string_view key)>;

    // True when the channel (CHANNELn of the transceiver block) passes;
    // otherwise what fails is kept.
    bool CheckChannel(const std::string& block, int channelNumber, const Lookup& value);
    // True when the transducer's block passes; otherwise what fails is kept.
    bool CheckTransducer(const std::string& name, const Lookup& value);
    // A transducer named by a channel has no block.
    void TransducerMissing(const std::string& name);
    // A "TRANSDUCER=" line whose name runs to the end of the line: read
    // without its last character, it names no block.
    void NameWithoutTrailingBlank(const std::string& line, const std::string& readAs);

    bool HasFindings() const { return !m_findings.empty(); }
    // One line each, in the order found, each once.
    const std::vector<std::string>& Findings() const { return m_findings; }
    void Clear() { m_findings.clear(); }
    // The text of the box that shows the findings, naming the file.
    std::string Message(const std::string& file) const;

    // A decimal number at the start of the text, after blanks and a '+';
    // none for anything else, a hexadecimal number included, and for what
    // does not fit a double. The one reading of a number of the list, so
    // that what passes the check is read alike wherever it is read.
    static std::optional<double> DecimalAtStart(std::string_view text);

    // What is wrong with a key's value under the rule; empty when nothing.
    static std::string Problem(const Rule& rule, const std::optional<std::string>& value);

private:
    template <std::size_t N>
    bool Check(const std::string& where, const std::array<Rule, N>& rules, const Lookup& value);
    void Add(std::string finding);

    std::vector<std::string> m_findings;
};
