/*
 * Finds the sections, blocks and "KEY=" values of the transceiver list text by matching words at
 * line starts inside position ranges, each range narrowing the one it lies in. Section gives a
 * top-level section, TransceiverBlock and TransducerBlock give a block inside it, and ChannelBlock
 * gives a channel inside a transceiver block. KeyValue reads values within any of these ranges.
 * Every channel and transducer is passed through the mutable m_check before it is handed out, and
 * failures are recorded there as findings. The Read and Build methods need SetText or
 * LoadTrListText to have filled m_text first; an empty text finds nothing.
 */
#include "transceivers/TrListFile.h"

#include "base/StringHelpers.h"
#include "platform/NumberText.h"
#include "transceivers/TransceiverTraits.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool IsEol(char c)
{
    // The file is read in binary mode, so CR and LF both arrive and each one ends a line.
    return c == '\r' || c == '\n';
}

std::size_t LineEnd(const std::string& t, std::size_t pos, std::size_t limit)
{
    // The limit keeps a value from running past the end of the range it was searched in.
    while (pos < limit && !IsEol(t[pos]))
        ++pos;
    return pos;
}

// First position in [from, to) where `word` stands at the start of a line
// (after blanks); with wholeLine, only blanks may follow it on that line.
std::size_t FindAtLineStart(const std::string& t, std::string_view word, std::size_t from, std::size_t to,
                            bool wholeLine)
{
    // An empty word or an empty range finds nothing.
    if (word.empty() || from >= to)
        return std::string::npos;
    std::size_t pos = from;
    while (pos < to) {
        const std::size_t hit = t.find(word, pos);
        // Later hits lie further on, so a hit that overruns the range ends the search.
        if (hit == std::string::npos || hit + word.size() > to)
            return std::string::npos;
        std::size_t b = hit;
        while (b > 0 && IsBlankChar(t[b - 1]))
            --b;
        // Only blanks may stand between the previous line end and the hit. For example, "RM38"
        // inside "TRANSDUCER=RM38" is skipped.
        const bool atStart = b == 0 || IsEol(t[b - 1]);
        bool endOk = true;
        if (wholeLine) {
            std::size_t e = hit + word.size();
            while (e < to && IsBlankChar(t[e]))
                ++e;
            // The end of the range also counts as the end of the line.
            endOk = e >= to || IsEol(t[e]);
        }
        if (atStart && endOk)
            return hit;
        // Searching again from the next character also finds a hit that overlaps the rejected one.
        pos = hit + 1;
    }
    return std::string::npos;
}

double LeadingNumber(std::string_view s)
{
    // Text that is not a number reads as 0.0, so a key with such a value sets its field to zero
    // and does not leave it as it was.
    const auto v = CTrListCheck::DecimalAtStart(s);
    // "inf" and "nan" are no decimal numbers of the file.
    return v && std::isfinite(*v) ? *v : 0.0;
}

}  // namespace

std::string CTrListFile::FilePath(const std::string& trListPath)
{
    std::string path = trListPath;
    // "C:\Data\" becomes "C:\Data\TrList.ini"; a path without a trailing separator is taken to be
    // the file itself.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path += "TrList.ini";
    return path;
}

bool CTrListFile::LoadTrListText(const std::string& trListPath)
{
    const std::string path = FilePath(trListPath);
    // The path is stored before the open, so GetPath names the file even when reading fails, and
    // the cleared text makes IsLoaded false.
    m_path = path;
    m_text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad())
        return false;
    SetText(all.str());
    return true;
}

void CTrListFile::SetText(std::string_view fileContents)
{
    // Only the text from ENDCOMMENTDATA onwards is kept, so section words inside the free comment
    // are never matched. A file without that word leaves the text empty.
    const std::size_t p = fileContents.find("ENDCOMMENTDATA");
    m_text = p == std::string_view::npos ? std::string() : std::string(fileContents.substr(p));
}

CTrListFile::Range CTrListFile::Section(std::string_view open, std::string_view close) const
{
    Range r;
    const std::size_t o = FindAtLineStart(m_text, open, 0, m_text.size(), true);
    if (o == std::string::npos)
        return r;
    // The closing word is searched only after the opening word. The range starts right after the
    // opening word and ends at the start of the closing word.
    const std::size_t c = FindAtLineStart(m_text, close, o + open.size(), m_text.size(), true);
    if (c == std::string::npos)
        return r;
    r.begin = o + open.size();
    r.end = c;
    return r;
}

bool CTrListFile::ReadMapping(std::string& code) const
{
    // The code is replaced in place by its description. Example: the line "017: DRU 38 kHz A  "
    // gives "DRU 38 kHz A", taken from 5 characters after the code (3 code characters plus 2
    // separators) up to 2 characters before the line end.
    if (code.size() != 3)
        return false;
    const Range sec = Section("DRUMAPPING", "ENDDRUMAPPING");
    if (!sec.valid())
        return false;
    const std::size_t hit = FindAtLineStart(m_text, code, sec.begin, sec.end, false);
    if (hit == std::string::npos)
        return false;
    const std::size_t eol = LineEnd(m_text, hit, sec.end);
    const std::size_t from = hit + 5;
    if (eol < from + 2)
        return false;
    code = m_text.substr(from, eol - 2 - from);
    return true;
}

TransceiverType CTrListFile::TypeFromDescription(const std::string& d)
{
    // Order matters: a description that contains "NVU" is NVU whatever else it holds. A text of
    // exactly three characters, such as a card's code word, is DRU, and everything else falls back
    // to HXU.
    if (d.find("NVU") != std::string::npos)
        return TransceiverType::NVU;
    if (d.find("QY42") != std::string::npos)
        return TransceiverType::QY42;
    if (d.find("GEO") != std::string::npos)
        return TransceiverType::GEO;
    if (d.size() == 3)
        return TransceiverType::DRU;
    return TransceiverType::HXU;
}

std::string CTrListFile::HxuBlockKey(const std::string& d)
{
    // "<header words> <version> <ethernet address>": the block header is the
    // description without its last word and all but the first character of
    // the version word.
    std::size_t end = d.size();
    // Trace with "AB CD 5.1 XY": the last blank precedes "XY", the blank before it precedes "5.1",
    // and the key is "AB CD 5". A single word or an all-blank text comes back unchanged.
    while (end > 0 && d[end - 1] == ' ')
        --end;
    const std::size_t lastBlank = d.rfind(' ', end == 0 ? 0 : end - 1);
    if (lastBlank == std::string::npos || end == 0)
        return d;
    std::size_t e2 = lastBlank;
    while (e2 > 0 && d[e2 - 1] == ' ')
        --e2;
    if (e2 == 0)
        return d;
    const std::size_t secondBlank = d.rfind(' ', e2 - 1);
    // With only two words, such as "V1 XY", there is no second blank, and the key is the first
    // character, "V".
    const std::size_t secondWord = secondBlank == std::string::npos ? 0 : secondBlank + 1;
    return d.substr(0, secondWord + 1);
}

std::string CTrListFile::BlockKey(const CTrList& entry)
{
    // The transceiver's traits choose which of the entry's texts names its block; cards and units
    // without an identity use the transceiver text.
    switch (StandardTransceiverTraits(entry.type).identity) {
    case UnitIdentity::DiscoveredHeader:
        return entry.transducerSetting;
    case UnitIdentity::OwnDescription:
        return HxuBlockKey(entry.transceiverId);
    case UnitIdentity::Card:
    case UnitIdentity::None:
        break;
    }
    return entry.transceiverId;
}

CTrListFile::Range CTrListFile::TransceiverBlock(const std::string& key, TransceiverType type) const
{
    Range r;
    const Range sec = Section("TRANSCEIVERDATA", "ENDTRANSCEIVERDATA");
    if (!sec.valid() || key.empty())
        return r;
    // Each type has its own word that ends its block, and a type without one has no block in the
    // list.
    const char* close = StandardTransceiverTraits(type).listBlockEnd;
    if (!close)
        return r;
    const std::string k = TrimBlanks(key);
    // The header must fill its line, so a key that is the prefix of another header does not match
    // that header.
    const std::size_t h = FindAtLineStart(m_text, k, sec.begin, sec.end, true);
    if (h == std::string::npos)
        return r;
    const std::size_t c = FindAtLineStart(m_text, close, h + k.size(), sec.end, true);
    if (c == std::string::npos)
        return r;
    r.begin = h + k.size();
    r.end = c;
    return r;
}

CTrListFile::Range CTrListFile::ChannelBlock(const Range& block, int channelNumber) const
{
    Range r;
    const std::string word = "CHANNEL" + std::to_string(channelNumber);
    const std::size_t h = FindAtLineStart(m_text, word, block.begin, block.end, true);
    if (h == std::string::npos)
        return r;
    // The channel ends at the first ENDCHANNEL after its own header, inside the transceiver block.
    const std::size_t e = FindAtLineStart(m_text, "ENDCHANNEL", h + word.size(), block.end, true);
    if (e == std::string::npos)
        return r;
    r.begin = h + word.size();
    r.end = e;
    return r;
}

int CTrListFile::ChannelCount(const std::string& key, TransceiverType type) const
{
    const Range b = TransceiverBlock(key, type);
    if (!b.valid())
        return -1;
    int n = 0;
    // Present headers are counted, not a run from CHANNEL1: a block with CHANNEL1 and CHANNEL3
    // counts 2.
    for (int ch = 1; ch <= 8; ++ch)
        if (FindAtLineStart(m_text, "CHANNEL" + std::to_string(ch), b.begin, b.end, true) != std::string::npos)
            ++n;
    return n;
}

namespace {

// Value of "KEY=" at a line start inside [from, to): the rest of its line.
bool KeyValue(const std::string& t, std::string_view key, std::size_t from, std::size_t to, std::string& value,
              std::size_t* next = nullptr)
{
    // Unlike a header, a key only needs to start its line; the value is the rest of the line,
    // untrimmed.
    const std::size_t h = FindAtLineStart(t, key, from, to, false);
    if (h == std::string::npos)
        return false;
    const std::size_t v = h + key.size();
    const std::size_t eol = LineEnd(t, v, to);
    value = t.substr(v, eol - v);
    // The caller resumes after this line, which lets Transducers walk repeated keys.
    if (next)
        *next = eol;
    return true;
}

int BeamTypeValue(const std::string& v)
{
    // A missing key and any text other than SPLIT both give 0.
    return TrimBlanks(v) == "SPLIT" ? 1 : 0;
}

int MarketSegmentValue(const std::string& v)
{
    const std::string s = TrimBlanks(v);
    if (s == "HYDROGRAPHY")
        return 1;
    if (s == "SCIENCE")
        return 2;
    return 0;
}

// A "TRANSDUCER=" line of a channel: the name it gives, and the line's
// value as it stands.
struct STransducerLine
{
    std::string name;
    std::string value;
    // The name ran to the end of the line, so the character dropped as the
    // trailing one was the name's own.
    bool NameCut() const { return !value.empty() && !IsBlankChar(value.back()); }
};

std::vector<STransducerLine> Transducers(const std::string& t, std::size_t from, std::size_t to)
{
    std::vector<STransducerLine> lines;
    std::string v;
    std::size_t pos = from, next = 0;
    // Every TRANSDUCER= line of the channel is collected in file order, repeats included.
    while (KeyValue(t, "TRANSDUCER=", pos, to, v, &next)) {
        // The line carries one trailing character after the name.
        std::string name = v;
        if (!name.empty())
            name.pop_back();
        lines.push_back({std::move(name), v});
        pos = next;
    }
    return lines;
}

}  // namespace

CTrListFile::Range CTrListFile::TransducerBlock(const std::string& name) const
{
    Range r;
    const Range sec = Section("TRANSDUCERDATA", "ENDTRANSDUCERDATA");
    const std::string n = TrimBlanks(name);
    if (!sec.valid() || n.empty())
        return r;
    // The name is trimmed before matching, and its header must fill its line; the block ends at
    // the first ENDTRANSDUCER after it.
    const std::size_t h = FindAtLineStart(m_text, n, sec.begin, sec.end, true);
    if (h == std::string::npos)
        return r;
    const std::size_t end = FindAtLineStart(m_text, "ENDTRANSDUCER", h + n.size(), sec.end, true);
    if (end == std::string::npos)
        return r;
    r.begin = h + n.size();
    r.end = end;
    return r;
}

CTrListCheck::Lookup CTrListFile::ValuesOf(const Range& range) const
{
    // The lambda keeps a pointer to this object and reads m_text when called, so it reflects the
    // text at the time of each call.
    return [this, range](std::string_view key) -> std::optional<std::string> {
        std::string v;
        if (!KeyValue(m_text, key, range.begin, range.end, v))
            return std::nullopt;
        return TrimBlanks(v);
    };
}

bool CTrListFile::TransducerFits(const std::string& name) const
{
    const Range b = TransducerBlock(name);
    if (!b.valid()) {
        // A missing block is a finding of its own, kept apart from a block whose keys fail.
        m_check.TransducerMissing(TrimBlanks(name));
        return false;
    }
    return m_check.CheckTransducer(TrimBlanks(name), ValuesOf(b));
}

std::vector<std::string> CTrListFile::FittingTransducers(const Range& channel) const
{
    std::vector<std::string> names;
    // A cut name whose shortened form does have a block is tried as that transducer.
    for (const STransducerLine& line : Transducers(m_text, channel.begin, channel.end)) {
        // A name cut short is no transducer of the list: the cause is the
        // line's missing blank, not a missing block.
        if (line.NameCut() && !TransducerBlock(line.name).valid())
            m_check.NameWithoutTrailingBlank(TrimBlanks(line.value), TrimBlanks(line.name));
        else if (TransducerFits(line.name))
            names.push_back(line.name);
    }
    return names;
}

bool CTrListFile::ReadTransceiverData(const std::string& key, int channelIndex, std::vector<std::string>& out,
                                      TransceiverType type) const
{
    // channelIndex 0 to 7 selects CHANNEL1 to CHANNEL8.
    if (m_text.empty() || channelIndex < 0 || channelIndex > 7)
        return false;
    const Range b = TransceiverBlock(key, type);
    if (!b.valid())
        return false;
    // For types whose traits count channels, only indices below the number of channel headers
    // present are read.
    if (StandardTransceiverTraits(type).channelsCounted && channelIndex >= ChannelCount(key, type))
        return false;
    const Range ch = ChannelBlock(b, channelIndex + 1);
    if (!ch.valid())
        return false;
    // The names are appended to out, which is not cleared. The read succeeds even when no
    // transducer of the channel fits.
    for (auto& n : FittingTransducers(ch))
        out.push_back(n);
    return true;
}

bool CTrListFile::ReadTransducerData(const std::string& name, CTrList& e, std::string* saCorrection) const
{
    // The check runs before any field is written, so an entry that fails stays untouched.
    if (!TransducerFits(name))
        return false;
    const Range b = TransducerBlock(name);
    const std::size_t from = b.begin, end = b.end;
    std::string v;
    // A missing key leaves its field as it was.
    auto num = [&](std::string_view key, double& field) {
        if (KeyValue(m_text, key, from, end, v))
            field = LeadingNumber(v);
    };
    num("FREQUENCY=", e.frequency);
    if (KeyValue(m_text, "BEAMTYPE=", from, end, v))
        e.beamType = BeamTypeValue(v);
    num("EQUIVALENT2WAYBEAMANGLE=", e.twoWayBeamAngle);
    // GAIN holds several numbers, so it is kept as text.
    if (KeyValue(m_text, "GAIN=", from, end, v))
        e.gain = TrimBlanks(v);
    if (saCorrection)
        *saCorrection = KeyValue(m_text, "SACORRECTION=", from, end, v) ? TrimBlanks(v) : "0.0 0.0 0.0 0.0 0.0";
    num("MAXTXPOWER=", e.txPower);
    num("THREEDBBEAMWIDTHALONGSHIP=", e.beamWidthAlongship);
    num("THREEDBBEAMWIDTHATHWARTSHIP=", e.beamWidthAthwartship);
    num("ANGLESENSITIVITYALONGSHIP=", e.angleSensitivityAlongship);
    num("ANGLESENSITIVITYATHWARTSHIP=", e.angleSensitivityAthwartship);
    num("OFFSETALONGSHIP=", e.offsetAlongship);
    num("OFFSETATHWARTSHIP=", e.offsetAthwartship);
    num("TRANDUCERIMPEDANCE=", e.transducerImpedance);
    return true;
}

int CTrListFile::BuildFromTrList(const std::string& description, std::uint32_t unitAddress,
                                 const std::string& information, const std::string& pcAddress, const CardInfo& card,
                                 std::vector<std::unique_ptr<CTrList>>& entries) const
{
    const TransceiverType type = TypeFromDescription(description);
    const TransceiverTraits& traits = StandardTransceiverTraits(type);
    std::string id = description;
    std::string key = description;
    // The key starts as the full description and is narrowed only for units that describe
    // themselves.
    if (traits.identity == UnitIdentity::OwnDescription)
        key = HxuBlockKey(description);
    if (traits.IsCard()) {
        // A card's code word is replaced by its mapped description, which then serves both as the
        // identity and as the block key.
        if (!ReadMapping(id))
            return kNotFound;
        key = id;
    }
    const Range b = TransceiverBlock(key, type);
    if (!b.valid())
        return traits.identity == UnitIdentity::OwnDescription ? kUndocumentedHxu : kNotFound;

    std::string v;
    // The first BEAMTYPE= and MARKETSEGMENT= lines anywhere in the block apply to all of its
    // channels.
    const int beamType = KeyValue(m_text, "BEAMTYPE=", b.begin, b.end, v) ? BeamTypeValue(v) : 0;
    const int segment = KeyValue(m_text, "MARKETSEGMENT=", b.begin, b.end, v) ? MarketSegmentValue(v) : 0;

    std::string ethernet, version;
    if (traits.identity == UnitIdentity::OwnDescription) {
        std::istringstream words(description);
        // The words are split on whitespace: the last word is the Ethernet address and the one
        // before it the hardware version.
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (!w.empty())
            ethernet = w.back();
        if (w.size() >= 2)
            version = w[w.size() - 2];
    }

    for (int chNo = 1; chNo <= 8; ++chNo) {
        const Range ch = ChannelBlock(b, chNo);
        // A channel that fails the check is skipped, and its finding stays in m_check.
        if (!ch.valid() || !m_check.CheckChannel(TrimBlanks(key), chNo, ValuesOf(ch)))
            continue;
        auto e = std::make_unique<CTrList>();
        e->channelNo = chNo;
        if (KeyValue(m_text, "KHZ=", ch.begin, ch.end, v)) {
            e->frequencyKHz = LeadingNumber(v);
            // KHZ=38 gives 38 kHz and a frequency of 38000 Hz.
            e->frequency = e->frequencyKHz * 1000.0;
        }
        // "NONE" always heads the choices, ahead of the transducers that fit.
        std::vector<std::string> choices{"NONE"};
        for (auto& n : FittingTransducers(ch))
            choices.push_back(n);
        e->SetStringList(&choices);
        if (KeyValue(m_text, "SAMPLEINTERVALDEFAULT=", ch.begin, ch.end, v))
            e->sampleInterval = TrimBlanks(v);
        if (KeyValue(m_text, "BANDWIDTH=", ch.begin, ch.end, v))
            e->bandwidth = LeadingNumber(v);
        if (KeyValue(m_text, "MINMEDMAXTXPOWER=", ch.begin, ch.end, v))
            e->minMedMaxTxPower = TrimBlanks(v);
        if (KeyValue(m_text, "DRUPOWERTRANSFILENAME=", ch.begin, ch.end, v))
            e->powerTranslationFile = TrimBlanks(v);
        if (KeyValue(m_text, "MINMEDMAXTXPULSELENGTH=", ch.begin, ch.end, v))
            e->minMedMaxPulseLength = TrimBlanks(v);
        if (KeyValue(m_text, "SLAVE=", ch.begin, ch.end, v))
            e->slave = TrimBlanks(v);
        if (KeyValue(m_text, "FPADEC=", ch.begin, ch.end, v))
            e->fpaDec = LeadingNumber(v);
        if (KeyValue(m_text, "FPAFILTERLENGTH=", ch.begin, ch.end, v))
            CNumberText::TruncateToInt(LeadingNumber(v), e->fpaFilterLength);
        e->beamType = beamType;
        e->marketSegment = segment;
        e->transducerName = "NONE";
        e->type = type;
        e->transceiverId = id;
        e->transducerSetting = "HXU";
        if (traits.identity == UnitIdentity::OwnDescription) {
            e->ethernetAddress = ethernet;
            e->hwVersion = version;
        }
        if (traits.IsCard()) {
            e->ioAddress = card.ioAddress;
            e->dmaChannel = card.dmaChannel;
            e->irq = card.irq;
        }
        e->unitAddress = unitAddress;
        e->SetInformation(&information);
        e->localPcIp = pcAddress;
        e->installed = 0;
        // The description is formed from the fields set above, so it must come after them.
        e->FormatDescription(nullptr, type);
        entries.push_back(std::move(e));
    }
    // kBuilt is returned even when no channel passed, in which case entries is unchanged.
    return kBuilt;
}
