// What the program does differently for a transceiver type outside the
// unit's own driver: a column of the type's row in the type table
// (CTransceiverTypeTable), asked for instead of the type code.
#pragma once

#include "base/ModelCodes.h"

// How the transceiver list file and the installation know a unit of a type.
enum class UnitIdentity : int {
    // The list file has no block of the type.
    None,
    // The unit sends its own description: all but its last two words (and
    // the first letter of the second-last) name its block, the last two are
    // its hardware version and Ethernet address, and a description the file
    // lacks is an undocumented unit, reported as a status message.
    OwnDescription,
    // The ISA card in the PC: its code word is mapped to its block, its
    // channels are described by its I/O base, DMA channel and interrupt,
    // the card's presence answers for them, and it has no network address.
    Card,
    // The header discovery makes of the unit's answer names its block; the
    // entry keeps it as its transducer setting.
    DiscoveredHeader,
};

// How a unit takes a new network address from the installation dialog.
enum class AddressChange : int {
    None,
    // Its own telegram, broadcast to its Ethernet address; its entries are
    // described anew.
    UnitTelegram,
    // The BOOTP server's table, then a reset of the unit.
    BootServer,
};

// Which settings dialog a channel of the type shows.
enum class ChannelDialogKind : int {
    // Mode, power, pulse length and the transducer's place.
    Transmit,
    // The sample interval and the transducer's place.
    SampleInterval,
};

// What differs by type outside a unit's own driver.
struct TransceiverTraits
{
    // The type's word at the start of its channels' descriptions; none: a
    // description is left as it is.
    const char* name = nullptr;
    // The word that closes the type's block in the transceiver list.
    const char* listBlockEnd = nullptr;
    UnitIdentity identity = UnitIdentity::None;
    // The channel words of its block bound the channels a unit has; without,
    // a channel's block is looked up whatever the count.
    bool channelsCounted = false;
    AddressChange addressChange = AddressChange::None;
    // The unit hands each ping straight to its channels, so it starts the
    // next one only once this one was taken; the others keep pings ahead.
    bool pingsTakenOneByOne = false;
    ChannelDialogKind channelDialog = ChannelDialogKind::Transmit;
    // The recorder stores its channels' two trace buffers with each ping.
    bool recordsTraces = false;
    // The hardware status window asks the unit for its status.
    bool answersStatusRequest = false;

    constexpr bool IsCard() const { return identity == UnitIdentity::Card; }
};

// The traits of a type in the standard table; empty ones for a type it has
// no row of.
const TransceiverTraits& StandardTransceiverTraits(TransceiverType type);
