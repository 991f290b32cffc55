#include "sensors/SvpCastPieces.h"

#include "sensors/SvpProfile.h"

#include <iterator>
#include <utility>

namespace {

std::string_view FirstField(std::string_view text)
{
    return text.substr(0, text.find(','));
}

bool Holds(std::string_view text, std::string_view word)
{
    return text.find(word) != std::string_view::npos;
}

// $ABS10,7,3,134502,17,05,2024,0.0,1500.0,0,0,0,...,5930.12,N,01020.45,E\ (end)
// A probe's profile sentence: its name ends in S10 (S00 for its header).
bool IsS10Sentence(std::string_view text)
{
    const std::string_view first = FirstField(text);
    return !text.empty() && text[0] == '$' && first.size() >= 3 && (first.ends_with("S10") || first.ends_with("S00"));
}

// The format of a cast whose piece holds its end mark, if it does.
std::optional<int> EndMarked(std::string_view piece)
{
    if (Holds(piece, "\\"))
        return CSvpProfile::FormatS10;
    if (Holds(piece, "0  0  0"))
        return CSvpProfile::FormatCalc;
    return std::nullopt;
}

// The format of a cast of a kind that ends by its sender's quiet, if it is
// one (else its end mark was lost).
std::optional<int> EndedByQuiet(std::string_view text)
{
    if (Holds(text, "PROFILE_HEADER"))
        return CSvpProfile::FormatXbt;
    if (Holds(text, "SvPlus"))
        return CSvpProfile::FormatSbe;
    if (FirstField(text) == "SV")
        return CSvpProfile::FormatZelvarA;
    return std::nullopt;
}

}  // namespace

bool CSvpCastPieces::IsTelegram(std::string_view text)
{
    if (!text.empty() && (text[0] == '$' || text[0] == '!'))
        return !IsS10Sentence(text);
    const std::string_view first = FirstField(text);
    return first == "PE" || first == "CS";
}

bool CSvpCastPieces::StartsCast(std::string_view text)
{
    return text.starts_with("CALC") || IsS10Sentence(text) || Holds(text, "SvPlus") || Holds(text, "PROFILE_HEADER") ||
           FirstField(text) == "SV";
}

std::optional<CSvpCastPieces::SCast> CSvpCastPieces::Take(std::string_view piece, std::uint32_t sender,
                                                          Clock::time_point now)
{
    if (IsTelegram(piece))
        return std::nullopt;
    auto cast = m_open.find(sender);
    if (cast == m_open.end()) {
        if (!StartsCast(piece))
            return std::nullopt;
        if (m_open.size() >= kMostSenders)
            DropQuietest(sender);
        cast = m_open.emplace(sender, SOpen{}).first;
    }
    SOpen& open = cast->second;
    open.text += piece;
    open.text += "\r\n";
    open.last = now;
    m_textInAll += piece.size() + 2;
    // An end mark stands within one line, and pieces are joined at line
    // ends: only the new piece can complete one.
    if (const std::optional<int> format = EndMarked(piece))
        return SCast{*format, Close(cast), sender};
    if (open.text.size() > kMostText) {
        Close(cast);
        return std::nullopt;
    }
    while (m_textInAll > kMostTextInAll && DropQuietest(sender)) {
    }
    return std::nullopt;
}

std::vector<CSvpCastPieces::SCast> CSvpCastPieces::TakeQuiet(Clock::time_point now)
{
    std::vector<SCast> ended;
    for (auto cast = m_open.begin(); cast != m_open.end();) {
        const auto next = std::next(cast);
        if (now - cast->second.last > kQuiet) {
            const std::uint32_t sender = cast->first;
            std::string text = Close(cast);
            if (const std::optional<int> format = EndedByQuiet(text))
                ended.push_back({*format, std::move(text), sender});
        }
        cast = next;
    }
    return ended;
}

void CSvpCastPieces::Clear()
{
    m_open.clear();
    m_textInAll = 0;
}

std::string CSvpCastPieces::Close(Open::iterator cast)
{
    std::string text = std::move(cast->second.text);
    m_textInAll -= text.size();
    m_open.erase(cast);
    return text;
}

bool CSvpCastPieces::DropQuietest(std::uint32_t keep)
{
    auto quietest = m_open.end();
    for (auto cast = m_open.begin(); cast != m_open.end(); ++cast)
        if (cast->first != keep && (quietest == m_open.end() || cast->second.last < quietest->second.last))
            quietest = cast;
    if (quietest == m_open.end())
        return false;
    Close(quietest);
    return true;
}
