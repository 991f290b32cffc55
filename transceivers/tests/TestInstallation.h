// The installed channels of a test unit: one transceiver list entry a
// channel, each described as "<name> <channel>"; or one 38 kHz channel of a
// network unit with the values its list entry gives.
#pragma once

#include "platform/Registry.h"
#include "transceivers/TrList.h"
#include "transceivers/TransceiverInstallation.h"

#include <cstdint>
#include <string>

inline void InstallTestChannels(CTransceiverInstallation& installation, const std::string& name, int channels,
                                TransceiverType type = TransceiverType::HXU)
{
    HKEY key = installation.OpenChannelsKey();
    for (int ch = 1; ch <= channels; ++ch) {
        CTrList e;
        e.transceiverId = name;
        e.channelNo = ch;
        e.type = type;
        const std::string description = name + " " + std::to_string(ch);
        e.FormatDescription(&description, type);
        installation.WriteChannelEntry(e, key);
    }
    if (key)
        RegCloseKey(key);
}

inline void Install38kHzChannel(CTransceiverInstallation& installation, const std::string& name, TransceiverType type,
                                std::uint32_t address, const std::string& description)
{
    CTrList e;
    e.transceiverId = name;
    e.channelNo = 1;
    e.type = type;
    e.unitAddress = address;
    e.frequencyKHz = 38;
    e.frequency = 38000.0;
    e.txPower = 1000.0;
    e.minMedMaxTxPower = "100 500 1000";
    e.sampleInterval = "0.0001";
    e.minMedMaxPulseLength = "0.000256 0.000512 0.001024 0.002048 0.004096";
    e.gain = "26";
    e.FormatDescription(&description, type);
    HKEY key = installation.OpenChannelsKey();
    installation.WriteChannelEntry(e, key);
    if (key)
        RegCloseKey(key);
}
