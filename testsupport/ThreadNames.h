// The names of this process's threads as the system shows them
// (/proc/self/task/*/comm), one entry a thread: what tools that attribute
// CPU by thread see, and whether one of them sleeps.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zv::test {

inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

// Whether a thread of this name is asleep (state S: it waits on a lock, a
// condition or a time-out, and runs only once woken).
inline bool ThreadSleeps(const std::string& name)
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string own;
        if (!std::getline(comm, own) || own != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t at = line.rfind(')');
        if (at != std::string::npos && at + 2 < line.size() && line[at + 2] == 'S')
            return true;
    }
    return false;
}

}  // namespace zv::test
