// Where a telegram goes to be decoded, with the source codes of the road it
// came by (serial 1,0,1; network 2,1,2; replay 3,3,3). Called on the reader
// threads of the roads.
#pragma once

#include <cstdint>
#include <string>

// Source codes of a telegram's road.
struct SNmeaSource
{
    int position, speed, clock;
};
inline constexpr SNmeaSource kNmeaFromSerial{1, 0, 1};
inline constexpr SNmeaSource kNmeaFromNetwork{2, 1, 2};
inline constexpr SNmeaSource kNmeaFromReplay{3, 3, 3};

class INmeaTelegrams
{
public:
    virtual ~INmeaTelegrams() = default;
    virtual void ParseNmeaTelegram(const std::string& telegram, std::uint64_t received, SNmeaSource source) = 0;
};

// No decoder: the telegram goes nowhere.
class CNoNmeaTelegrams final : public INmeaTelegrams
{
public:
    void ParseNmeaTelegram(const std::string&, std::uint64_t, SNmeaSource) override {}
};
