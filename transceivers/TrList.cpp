#include "transceivers/TrList.h"

#include "transceivers/TransceiverTraits.h"

#include <cstdio>

void CTrList::FormatDescription(const std::string* text, TransceiverType type)
{
    if (text) {
        description = *text;
        return;
    }
    const TransceiverTraits& traits = StandardTransceiverTraits(type);
    if (!traits.name)
        return;
    // "%3.0f" of a number and "%X"/"%d" of integers are locale independent.
    // The card is found by its I/O base, DMA channel and interrupt, a unit
    // on the network by its Ethernet address.
    char where[64] = "";
    if (traits.IsCard())
        std::snprintf(where, sizeof where, "A%X-D%d-I%d", static_cast<unsigned>(ioAddress), dmaChannel, irq);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s %3.0f kHz %s %d %s", traits.name, frequency / 1000.0,
                  traits.IsCard() ? where : ethernetAddress.c_str(), channelNo, transducerName.c_str());
    description = buf;
}
