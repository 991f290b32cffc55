// A simulator's command line: the input's NUL-separated words are the
// arguments after the program's name, read by options of every kind. What
// is taken lies within its option's range.
#include "sim/support/SimCommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words{"zvfuzzsim"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 12; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (words.size() < 12)
        words.push_back(word);

    int port = 7;
    long long offset = 0;
    double depth = 1.0;
    bool flag = false;
    std::string text, loopback;
    std::uint32_t address = 0;
    std::vector<std::string> rest;
    CSimCommandLine line("zvfuzzsim", "usage: zvfuzzsim\n");
    line.Number("--port", 1, 65535, port);
    line.Number("--offset", -100, 100, offset);
    line.Number("--depth", 0, 100, depth);
    line.Flag("--flag", flag);
    line.Text("--text", text);
    line.Loopback("--loopback", loopback);
    line.Address("--address", address);
    line.Checked("--mode", [](const std::string& value) { return value == "a" ? std::string() : "no mode " + value; });
    line.Others([](const std::string& arg) { return arg.size() > 8 ? "too long: " + arg : std::string(); });
    line.Rest("--once", [&rest](const std::vector<std::string>& args) {
        rest = args;
        return std::string();
    });
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    if (!line.Parse(static_cast<int>(argv.size()), argv.data()))
        return 0;
    if (port < 1 || port > 65535 || offset < -100 || offset > 100 || !(depth >= 0 && depth <= 100))
        __builtin_trap();
    return 0;
}
