// Names the calling thread, so that the system's per-thread figures
// (/proc/<pid>/task/*/comm, top -H, a debugger's thread list) say which of
// the program's threads spends what. The kernel keeps 15 bytes of a name;
// longer names are cut there.
#pragma once

#include <string_view>

// Names the thread it is called on. Best effort: a name the system refuses
// leaves the thread as it was.
void SetCurrentThreadName(std::string_view name);
