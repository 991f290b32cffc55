// Counts the allocations (operator new) the calling thread makes between
// Start and Stop; linked into a test, it replaces the global operator new.
#pragma once

namespace allocationcounter {

void Start();
// The allocations since Start.
long Stop();

}  // namespace allocationcounter
