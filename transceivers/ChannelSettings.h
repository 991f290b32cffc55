// A transceiver's channel records as they are kept between runs: each
// channel's values under its registry key (with defaults written where
// none are), the operator's choices below its "User" subkey, and the
// "<name>_T.sav" file of its mode, pulse length and power in the settings
// folder of the current profile.
//
// Threads: as the records themselves (see CTransceiver): reading a new
// channel's values runs while the unit is made, saving and loading on the
// user-interface thread while the sounder is stopped.
#pragma once

#include "transceivers/Transceiver.h"

#include <cstddef>
#include <string>
#include <vector>

class CChannel;
class ITransceiverServices;

class CChannelSettings
{
public:
    using Record = CTransceiver::StructChannelParameters;

    // The operator's values of a channel, in the order they are kept below
    // "User"; the leading kTransducerValues give the transducer's place, its
    // label and drafts.
    static constexpr std::size_t kUserValueCount = 17;
    static constexpr std::size_t kTransducerValues = 10;

    // services: the model and pinger mode of the program that runs the
    // unit (not owned); null for a transceiver of no program.
    explicit CChannelSettings(const ITransceiverServices* services) : m_services(services) {}

    // One channel's values from under its key, each missing one written
    // with its default; nothing without a key.
    void Read(Record& record) const;
    // Every record's file and "User" values; the first file that cannot be
    // written ends it, reported.
    void Save(const std::vector<Record*>& records, const std::string& folder) const;
    // Every record's file (a whole one only) and "User" values, made its
    // channel's own values and handed to its channel.
    void Load(const std::vector<Record*>& records, const std::string& folder) const;
    // In pinger mode the pulse length follows the pinger's: its half in
    // seconds, the nearest of the first four table entries.
    void ApplyPingerPulseLength(Record& record) const;

    // Writes the mode, the transmit values when asked, and the first
    // userValues of the operator's values under the channel's key.
    static void WriteChannelValues(const Record& record, bool transmitValues, std::size_t userValues);
    // The record's values for the channel's next ping.
    static void HandToChannel(CChannel& channel, const Record& record);
    // "<folder>/<name>_T.sav", with the characters no file name may hold
    // in the channel name replaced by "_".
    static std::string FileName(const std::string& folder, const std::string& channelName);

private:
    void ReadTransmitValues(Record& record) const;
    static void ReadTransducerValues(Record& record);
    void ReadPulseValues(Record& record) const;
    // False when the file could not be written (reported).
    static bool SaveFile(const Record& record, const std::string& folder);
    void LoadFile(Record& record, const std::string& folder) const;
    static void LoadUserValues(Record& record);

    const ITransceiverServices* const m_services;
};
