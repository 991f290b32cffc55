// What paces a port's ticker: in the program a 10 ms clock, in tests a
// source the test counts or steps, so that the ticker's countdowns can be
// checked tick by tick without waiting for time to pass.
#pragma once

#include <stop_token>

class ISercorTicks
{
public:
    virtual ~ISercorTicks() = default;
    // Returns true when the next tick is due, false at once when stop is
    // requested (before or during the wait). Called on the ticker thread only.
    virtual bool WaitTick(std::stop_token stop) = 0;
};
