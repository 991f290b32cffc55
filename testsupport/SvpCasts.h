// Sound velocity casts as a host sends them to the network input, the
// profile files the store keeps of them and the event log's records of
// those it drops: shared by the tests and the benchmarks of the profile
// inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zv::test {

// A CALC cast of `rows` points 0.1 m apart, velocities told apart by n, in
// datagrams of at most about `piece` bytes, each ending at a line.
inline std::vector<std::string> CalcCastDatagrams(int n, int rows, std::size_t piece)
{
    std::vector<std::string> datagrams{"CALC cast " + std::to_string(n) + "\r\nDEPTH (M)   VELOCITY (M/S)"};
    char row[64];
    for (int i = 1; i <= rows; ++i) {
        std::snprintf(row, sizeof row, "%.1f %.1f", i * 0.1, 1450.0 + (n % 500) * 0.1 + (i % 7));
        if (datagrams.back().size() + std::strlen(row) + 2 > piece)
            datagrams.emplace_back();
        else
            datagrams.back() += "\r\n";
        datagrams.back() += row;
    }
    datagrams.back() += "\r\n0  0  0";
    return datagrams;
}

// The ".asvp" files of a folder; none where it cannot be read.
inline std::vector<std::filesystem::path> ProfileFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        if (it->path().extension() == ".asvp")
            found.push_back(it->path());
    return found;
}

// How many they are, and their bytes.
inline std::pair<std::size_t, std::uintmax_t> ProfileFilesAndBytes(const std::filesystem::path& folder)
{
    const std::vector<std::filesystem::path> files = ProfileFiles(folder);
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const std::filesystem::path& file : files)
        bytes += std::filesystem::file_size(file, ec);
    return {files.size(), bytes};
}

// How many records of dropped profiles an event log holds.
inline std::size_t ProfileDropRecords(const std::string& log)
{
    std::size_t n = 0;
    for (std::size_t at = log.find("profile(s) dropped"); at != std::string::npos;
         at = log.find("profile(s) dropped", at + 1))
        ++n;
    return n;
}

}  // namespace zv::test
