// Reader of the transceiver list file "TrList.ini": which transceivers and
// transducers can be installed, their channels and constants, and the map
// from an ISA card's code word to its transceiver description.
//
// Layout (CR LF lines; everything before ENDCOMMENTDATA is free comment):
//   DRUMAPPING
//   017: DRU 38 kHz A  \r\n            code, two separators, description, two spare
//   ENDDRUMAPPING
//   TRANSCEIVERDATA
//   <block header line>
//   BEAMTYPE=SPLIT / MARKETSEGMENT=HYDROGRAPHY
//   CHANNEL1 ... KHZ=38 / TRANSDUCER=RM38 ... ENDCHANNEL
//   ENDHXUTRANSCEIVER (ENDDRU.., ENDNVU.., ENDGEO..)
//   ENDTRANSCEIVERDATA
//   TRANSDUCERDATA
//   <transducer name line> FREQUENCY=38000 ... ENDTRANSDUCER
//   ENDTRANSDUCERDATA
// Headers, section words and keys are matched as whole lines or at line
// starts, so that a name that is the prefix of another never finds the
// other's block.
//
// A channel or transducer that fails CTrListCheck is never offered: the
// builders make no candidate of such a channel, and no reader hands out
// such a transducer. What failed is kept in Check() for the installation to
// show.
#pragma once

#include "transceivers/TrList.h"
#include "transceivers/TrListCheck.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTrListFile
{
public:
    enum BuildResult {
        kBuilt = 0,
        kUndocumentedHxu = 1,  // status message "Undocumented HXU transceiver found on network"
        kNotFound = 2,         // message box "Sorry,transceiver description not found!"
    };

    struct CardInfo
    {
        int ioAddress = 0;
        int dmaChannel = 0;
        int irq = 0;
    };

    // Reads the file named by the transceiver list path ("TrList.ini" is
    // appended to a path that ends in a separator). False when it cannot be
    // read; the text is then empty.
    bool LoadTrListText(const std::string& trListPath);
    // The file that the transceiver list path names.
    static std::string FilePath(const std::string& trListPath);
    // The file last read (or tried).
    const std::string& GetPath() const { return m_path; }
    void SetText(std::string_view fileContents);
    const std::string& GetText() const { return m_text; }
    bool IsLoaded() const { return !m_text.empty(); }

    // What the readers found unfit since the findings were last cleared.
    // Reading records them, so that even a reader of a const file tells.
    CTrListCheck& Check() const { return m_check; }

    bool ReadMapping(std::string& code) const;
    // The channel's transducers that pass the check.
    bool ReadTransceiverData(const std::string& key, int channelIndex, std::vector<std::string>& transducers,
                             TransceiverType type) const;
    // False, the entry untouched, when the block is missing or fails the
    // check.
    bool ReadTransducerData(const std::string& name, CTrList& entry, std::string* saCorrection = nullptr) const;
    // One candidate per channel of the block that passes the check, each
    // with the transducers that pass it as its choices.
    int BuildFromTrList(const std::string& description, std::uint32_t unitAddress, const std::string& information,
                        const std::string& pcAddress, const CardInfo& card,
                        std::vector<std::unique_ptr<CTrList>>& entries) const;

    static TransceiverType TypeFromDescription(const std::string& description);
    static std::string HxuBlockKey(const std::string& description);
    // The key of the transceiver block an entry's channel is described in:
    // the header discovery made of its unit, the block key of a unit's own
    // description, or its transceiver text.
    static std::string BlockKey(const CTrList& entry);
    // Number of channel sub-blocks in the block that the key selects, -1 when
    // the block is missing.
    int ChannelCount(const std::string& key, TransceiverType type) const;

private:
    struct Range
    {
        std::size_t begin = std::string::npos;
        std::size_t end = std::string::npos;
        bool valid() const { return begin != std::string::npos && end != std::string::npos; }
    };
    Range Section(std::string_view open, std::string_view close) const;
    Range TransceiverBlock(const std::string& key, TransceiverType type) const;
    Range ChannelBlock(const Range& block, int channelNumber) const;
    Range TransducerBlock(const std::string& name) const;
    // The value of a key inside the range, for the check.
    CTrListCheck::Lookup ValuesOf(const Range& range) const;
    // The transducer's block is there and passes the check.
    bool TransducerFits(const std::string& name) const;
    // The names of the channel's transducers that pass the check.
    std::vector<std::string> FittingTransducers(const Range& channel) const;

    std::string m_text;
    std::string m_path;
    mutable CTrListCheck m_check;
};
