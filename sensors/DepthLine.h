// The depth telegram a serial sensor sends back out on its own line: the
// four settings that govern it, the channels offered as its source, the
// rule that picks the channel whose depth goes out, and the send itself.
// Navigation, heave, the purse seine's net sensors and the trawl link each
// keep one, and their depth telegram operations are this one send.
//
// Each sensor has always answered a refused telegram in its own way (some
// count a closed line as a failure, some as nothing to do, some never ask
// about the line or the channel index); their callers rely on it, so the
// answers are the sensor's to give at construction.
//
// Threads: the channel names are set and read on the user-interface thread
// under their own lock; Send runs on the ping-data thread on a copy of the
// settings the sensor took under its own lock.
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CSerialDeviceLink;
class IDepthTelegramSources;

class CDepthLine
{
public:
    // The depth output's settings, part of each sensor's own (their stored
    // names are these).
    struct Settings
    {
        DWORD DepthOutput = 0;
        DWORD DepthTelegram = 0;
        DWORD CheckSum = 0;
        std::string ChannelSource;

        bool operator==(const Settings&) const = default;
    };

    // What Send answers when the depth (negative or no number), the channel
    // index (negative) or a closed line rules the telegram out. A check
    // without an answer is not made: the telegram is formatted anyway.
    struct Answers
    {
        int badDepth = 1;
        std::optional<int> badChannel;
        std::optional<int> closedLine;
    };

    // What one call comes to: the answer, and whether a telegram goes.
    struct Outcome
    {
        int answer = 0;
        bool send = false;
        bool operator==(const Outcome&) const = default;
    };

    // line and sources outlive the object.
    CDepthLine(CSerialDeviceLink& line, const IDepthTelegramSources& sources, Answers answers);

    // Types 3 and 4 go for every channel, the others only for the chosen one.
    static bool Chooses(const Settings& s, const std::string& channelName);
    // The rules of a call, without sending.
    Outcome Decide(const Settings& s, const std::string& channelName, int channelIndex, double depth,
                   bool lineOpen) const;
    // Formats and sends one channel's depth of one ping by the settings.
    int Send(const Settings& s, const std::string& channelName, int channelIndex, std::uint64_t pingTime, double depth,
             double transducerDepth, double second, double heave);
    // With the line open, its transmit protocol follows the output switch:
    // "ASCII" while on, the component's default while off.
    void FollowSwitch(bool on);

    // The four values under a sensor's key: read (a missing one written back
    // with the value given) and written (true when every one was).
    static void Read(HKEY key, Settings& s);
    static bool Write(HKEY key, const Settings& s);

    // The channel names offered as the depth source.
    void SetChannels(const std::vector<std::string>& names);
    std::vector<std::string> Channels() const;

private:
    CSerialDeviceLink& m_line;
    const IDepthTelegramSources& m_sources;
    const Answers m_answers;
    mutable std::mutex m_channelsLock;
    std::vector<std::string> m_channels;
};
