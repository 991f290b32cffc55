// What a GEO unit gets of the program beyond what every unit gets
// (ITransceiverServices): the telegram decoder its header texts go to. The
// type's row hands it to every unit it makes; the program outlives every
// unit. Called from the unit's receive thread.
#pragma once

#include <cstdint>
#include <string>

class IGeoServices
{
public:
    virtual ~IGeoServices() = default;
    // A text telegram the unit passes on from its own inputs, received at
    // time (100 ns units since 1601, UTC), for the telegram decoder as one
    // from the network.
    virtual void TakeUnitTelegram(const std::string& text, std::uint64_t time) = 0;
};

// No program: the telegrams go nowhere.
class CNoGeoServices final : public IGeoServices
{
public:
    void TakeUnitTelegram(const std::string&, std::uint64_t) override {}
};
