// Sound velocity casts that come in pieces (the network input's datagrams,
// the serial hub's lines), gathered per sender until each ends: at its end
// mark (an S10 sentence's backslash, a CALC cast's "0  0  0" line), or, for
// the kinds whose text marks no end (SvPlus, an XBT file's PROFILE_HEADER
// block, a Zelvar-A "SV" profile on several lines), once its sender has
// been quiet for more than kQuiet. A cast whose end mark was lost is dropped
// then.
//
// A sender's pieces never mix with another's, and text the telegram decoder
// takes (an NMEA sentence other than a cast's own $..S10 or $..S00 line, a
// remote command "PE,...", an annotation "CS,...") is never part of a cast:
// a position feed on the same port or line leaves a cast whole.
//
// Bounds: one cast's text is kMostText at most (beyond, it is no cast and is
// dropped); at most kMostSenders casts and kMostTextInAll bytes are open at
// once, and room for more is made by dropping the cast of the sender quiet
// the longest.
//
// Threads: one at a time (the owner's reader, or under the owner's lock).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSvpCastPieces
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMostText = std::size_t{1} << 20;
    static constexpr std::size_t kMostSenders = 64;
    static constexpr std::size_t kMostTextInAll = std::size_t{8} << 20;
    static constexpr Clock::duration kQuiet = std::chrono::seconds(5);

    // A cast that ended: its text for the importer of that format.
    struct SCast
    {
        int format = 0;
        std::string text;
        std::uint32_t sender = 0;
    };

    // Text for the telegram decoder, never gathered into a cast.
    static bool IsTelegram(std::string_view text);
    // The first piece of a cast.
    static bool StartsCast(std::string_view text);

    // One piece from a sender, taken at a time of the owner's clock: the cast
    // it ends, if any. A piece that is a telegram, or that starts nothing
    // while the sender has no cast open, is left out.
    std::optional<SCast> Take(std::string_view piece, std::uint32_t sender, Clock::time_point now);
    // The casts whose sender has been quiet for more than kQuiet by now:
    // those of a kind without end mark ended, the others dropped.
    std::vector<SCast> TakeQuiet(Clock::time_point now);
    // Drops every open cast.
    void Clear();

    bool IsGathering() const { return !m_open.empty(); }
    std::size_t Senders() const { return m_open.size(); }
    std::size_t TextInAll() const { return m_textInAll; }

private:
    struct SOpen
    {
        std::string text;
        Clock::time_point last;
    };
    using Open = std::unordered_map<std::uint32_t, SOpen>;

    // Ends a cast: its text.
    std::string Close(Open::iterator cast);
    // Drops the cast of the sender quiet the longest, other than keep's;
    // false when there is none.
    bool DropQuietest(std::uint32_t keep);

    Open m_open;
    std::size_t m_textInAll = 0;
};
