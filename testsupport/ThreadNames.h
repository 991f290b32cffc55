// The names of this process's threads as the system shows them
// (/proc/self/task/*/comm), one entry a thread: what tools that attribute
// CPU by thread see.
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

}  // namespace zv::test
