// The trigger datagram's stand-in destination: the directed broadcast of an
// address's class, at the edges between the classes.
#include "sounder/TriggerDatagram.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(TriggerDatagramTest, ClassBroadcast)
{
    struct Row
    {
        const char* legend;
        std::uint32_t address, broadcast;
    };
    // The rows straddle each class edge: 0x7F/0x80 for A to B, 0xBF/0xC0 for B to C, and 0xDF/0xE0
    // for C to D.
    const Row rows[] = {
        {"class A: the last three bytes", 0x0A010203u, 0x0AFFFFFFu},
        {"the last class A net", 0x7F000001u, 0x7FFFFFFFu},
        {"the first class B net: the last two bytes", 0x80000001u, 0x8000FFFFu},
        {"the last class B net", 0xBFFE0102u, 0xBFFEFFFFu},
        {"the first class C net: the last byte", 0xC0A80007u, 0xC0A800FFu},
        {"the last class C net", 0xDFFFFE01u, 0xDFFFFEFFu},
        {"class D: the limited broadcast", 0xE0000001u, 0xFFFFFFFFu},
        {"class E", 0xF0010203u, 0xFFFFFFFFu},
        {"an address already a broadcast stays", 0x0AFFFFFFu, 0x0AFFFFFFu},
    };
    // The legend names the failing row.
    for (const Row& r : rows)
        EXPECT_EQ(CTriggerDatagram::ClassBroadcast(r.address), r.broadcast) << r.legend;
}

}  // namespace
