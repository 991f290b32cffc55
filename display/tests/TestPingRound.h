// The rounds a test hands its documents as the ping-data thread would.
#pragma once

#include "sounder/PingRound.h"

#include <cstdint>

namespace displaytest {

// A round in which the first of the sounder's channels took a ping: the
// channel of a test that names no place for it, or a document's without one.
inline CPingRound FirstChannelRound(std::uint64_t time = 1)
{
    return CPingRound(time, {{.pinged = true}});
}

}  // namespace displaytest
