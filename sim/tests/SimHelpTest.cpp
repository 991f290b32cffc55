// Every simulator, asked for its usage as a person asks a program, prints
// it and ends without an error: nobody meets "unknown argument: --help".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct SSimulator
{
    std::string name, path;
};

// "name=path|name=path...", as the build lists the simulators it makes.
std::vector<SSimulator> Simulators()
{
    std::vector<SSimulator> out;
    const std::string list = ZV_SIMULATORS;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t bar = list.find('|', at);
        const std::string entry = list.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        const std::size_t eq = entry.find('=');
        out.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
        at = bar == std::string::npos ? list.size() : bar + 1;
    }
    return out;
}

// What the program said on both of its outputs, and how it ended.
std::string RunCommand(const std::string& command, int& exitCode)
{
    std::string said;
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        exitCode = -1;
        return said;
    }
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), out)) > 0;)
        said.append(buffer.data(), n);
    const int status = pclose(out);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return said;
}

TEST(SimHelp, EverySimulatorAnswersHelpWithItsUsage)
{
    const std::vector<SSimulator> simulators = Simulators();
    // The unit simulators the README sends people to are among them.
    for (const char* unit : {"zvgeosim", "zvhxusim", "zvnvusim", "zvqy42sim", "zvsensorsim", "zvdrusim"})
        EXPECT_TRUE(std::any_of(simulators.begin(), simulators.end(), [unit](const SSimulator& s) {
            return s.name == unit;
        })) << unit;
    for (const SSimulator& simulator : simulators) {
        SCOPED_TRACE(simulator.name);
        for (const char* ask : {"--help", "-h"}) {
            int exitCode = 0;
            const std::string said = RunCommand("'" + simulator.path + "' " + ask + " 2>&1 </dev/null", exitCode);
            EXPECT_EQ(exitCode, 0) << ask << ": " << said;
            EXPECT_EQ(said.rfind("usage: " + simulator.name + " ", 0), 0u) << ask << ": " << said;
        }
    }
}

}  // namespace
