// The geographic history as its users reach it: the telegram decoder feeds
// it positions, headings and courses, the sounder its pings, the recorder
// and the echograms ask it for the position and heading at a ping.
#pragma once

#include <cstdint>
#include <string>

class IGeographicHistory
{
public:
    virtual ~IGeographicHistory() = default;

    virtual void EnsureHistoryLength(int n) = 0;
    virtual void AddPing(std::uint64_t time) = 0;
    virtual void ParseNavigationTelegram(const std::string& telegram, std::uint64_t time) = 0;
    virtual void ParseHeadingTelegram(const std::string& telegram, std::uint64_t time) = 0;
    virtual void ParseCourseTelegram(const std::string& telegram, std::uint64_t time) = 0;
    // The heading (0..360) at t; kNoHeading of CGeographicInfo when none.
    virtual double GetHeadingAtTime(std::uint64_t t) const = 0;
    // False, the outputs untouched, when no position is at or before t.
    virtual bool GetPositionAtTime(std::uint64_t t, double& first, double& second) const = 0;
    // 1 when the ping's object information was sent.
    virtual int FormatPingPosition(double pingsBack, bool withHeading, double slantRange, double depth, bool horizontal,
                                   int objectNumber) = 0;
    virtual void Reset() = 0;
};

// No history: nothing kept, no position, and a heading of 0.
class CNoGeographicHistory final : public IGeographicHistory
{
public:
    void EnsureHistoryLength(int) override {}
    void AddPing(std::uint64_t) override {}
    void ParseNavigationTelegram(const std::string&, std::uint64_t) override {}
    void ParseHeadingTelegram(const std::string&, std::uint64_t) override {}
    void ParseCourseTelegram(const std::string&, std::uint64_t) override {}
    double GetHeadingAtTime(std::uint64_t) const override { return 0.0; }
    bool GetPositionAtTime(std::uint64_t, double&, double&) const override { return false; }
    int FormatPingPosition(double, bool, double, double, bool, int) override { return 0; }
    void Reset() override {}
};
