/*
 * Collects named checks, each turning an argument's text into a value or a refusal message, where
 * an empty message means the text was taken, then walks argv once against them. Option turns a
 * bool taker into such a message, and Address, Loopback and Text build on Option. Flag entries
 * take no value, Others takes bare words and Rest takes everything after its name. Parse stops at
 * --help, at the first refusal or once Rest has taken the remainder, and leaves the exit code for
 * the caller. Options must be added before Parse, and their targets must outlive it.
 */
#include "sim/support/SimCommandLine.h"

#include "platform/Socket.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace {

// Set only by this file's handler and read only by RunUntilInterrupted.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

}  // namespace

CSimCommandLine::CSimCommandLine(std::string program, std::string usage)
    : m_program(std::move(program)), m_usage(std::move(usage))
{}

void CSimCommandLine::Option(const std::string& name, std::function<bool(const std::string&)> take)
{
    Checked(name, [name, take = std::move(take)](const std::string& value) {
        // The message names the option: a refused "abc" for --rate reads "--rate: bad value: abc".
        return take(value) ? std::string() : name + ": bad value: " + value;
    });
}

void CSimCommandLine::Checked(const std::string& name, Check check)
{
    // Find returns the first entry of a name, so registering a name twice leaves the second
    // unused.
    m_entries.push_back(Entry{name, std::move(check), false});
}

void CSimCommandLine::Address(const std::string& name, std::uint32_t& target)
{
    Option(name, [&target](const std::string& text) { return SocketAddress::ParseIp(text, target); });
}

void CSimCommandLine::Loopback(const std::string& name, std::string& target)
{
    Option(name, [&target](const std::string& text) {
        std::uint32_t ip = 0;
        // target is written even when the address is refused; only an address whose top byte
        // parses as 127 passes.
        target = text;
        return SocketAddress::ParseIp(text, ip) && (ip >> 24) == 127;
    });
}

void CSimCommandLine::Text(const std::string& name, std::string& target)
{
    Option(name, [&target](const std::string& text) {
        target = text;
        return !text.empty();
    });
}

void CSimCommandLine::Flag(const std::string& name, bool& target)
{
    m_entries.push_back(Entry{name,
                              [&target](const std::string&) {
                                  target = true;
                                  return std::string();
                              },
                              true});
}

void CSimCommandLine::Others(Check check)
{
    m_others = std::move(check);
}

void CSimCommandLine::Rest(const std::string& name, std::function<std::string(const std::vector<std::string>&)> check)
{
    m_restName = name;
    // Only one rest option is kept; a later call replaces the earlier one.
    m_rest = std::move(check);
}

const CSimCommandLine::Entry* CSimCommandLine::Find(const std::string& name) const
{
    for (const Entry& e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool CSimCommandLine::Fail(const std::string& what, bool withUsage)
{
    Tell(what);
    if (withUsage)
        std::fputs(m_usage.c_str(), stderr);
    // Every refusal exits with 2; the usage is printed only for unknown arguments.
    m_exitCode = 2;
    return false;
}

bool CSimCommandLine::Take(const Entry& entry, const std::string& value)
{
    const std::string why = entry.check(value);
    return why.empty() || Fail(why, false);
}

bool CSimCommandLine::TakeRest(int argc, char** argv, int& i)
{
    // All arguments after the name go to the check, and i jumps to argc, ending Parse's loop.
    const std::vector<std::string> rest(argv + i + 1, argv + argc);
    i = argc;
    const std::string why = m_rest(rest);
    return why.empty() || Fail(why, false);
}

bool CSimCommandLine::Parse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Arguments taken as values never reach this test, so "--port --help" makes "--help" the
        // port.
        if (a == "--help" || a == "-h") {
            std::fputs(m_usage.c_str(), stdout);
            m_exitCode = 0;
            return false;
        }
        // A rest name with nothing after it falls through to the missing-value refusal.
        if (m_rest && a == m_restName && i + 1 < argc) {
            if (!TakeRest(argc, argv, i))
                return false;
            continue;
        }
        const Entry* entry = Find(a);
        if (entry && entry->flag) {
            entry->check(std::string());
            continue;
        }
        const std::size_t eq = a.find('=');
        // "--rate=20" gives --rate the value 20 in one argument; "--probe=1" is not taken, since
        // flags match only their bare name, and is refused below.
        if (!entry && a.rfind("--", 0) == 0 && eq != std::string::npos) {
            const Entry* named = Find(a.substr(0, eq));
            if (named && !named->flag) {
                if (!Take(*named, a.substr(eq + 1)))
                    return false;
                continue;
            }
        }
        if (!entry && m_others && a.rfind("--", 0) != 0) {
            const std::string why = m_others(a);
            if (!why.empty())
                return Fail(why, false);
            continue;
        }
        // A last argument that would need a value is refused whether it is known or not.
        if (i + 1 >= argc)
            return Fail("unknown argument or missing value: " + a, true);
        if (!entry)
            return Fail("unknown argument: " + a, true);
        // The next argument is the value even if it starts with "--".
        if (!Take(*entry, argv[++i]))
            return false;
    }
    return true;
}

int CSimCommandLine::CannotBind(const std::string& address) const
{
    Tell("cannot bind " + address);
    // Binding failures exit with 1, other refusals through Refuse with 2.
    return 1;
}

int CSimCommandLine::Refuse(const std::string& what) const
{
    Tell(what);
    return 2;
}

void CSimCommandLine::Tell(const std::string& what) const
{
    std::fprintf(stderr, "%s: %s\n", m_program.c_str(), what.c_str());
}

bool CSimCommandLine::ReadNumber(const std::string& text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && value >= low && value <= high;
}

bool CSimCommandLine::ReadWhole(const std::string& text, double low, double high, long long& value)
{
    // No blanks, no base prefix, no exponent: what an operator reads as a
    // whole number is the number taken.
    const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // "+12" reads as 12, since from_chars takes no plus sign and it is skipped; "", "+" and "12.0"
    // fail the digit check, and a value beyond long long fails on the range error from from_chars.
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, value);
    return read.ec == std::errc() && read.ptr == end && value >= low && value <= high;
}

std::vector<std::string> CSimCommandLine::Split(const std::string& list)
{
    std::vector<std::string> out;
    // "a,,b" gives a, an empty string and b; "" gives one empty string.
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

void CSimCommandLine::RunUntilInterrupted()
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // pause returns after any handled signal; the loop ends only once SIGINT or SIGTERM has set
    // the flag.
    while (!g_stop)
        pause();
}
