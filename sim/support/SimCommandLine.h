// The command line of a simulator run as a program of its own: options as
// "--name value" or "--name=value", flags without a value, and the other
// arguments in turn, each handed to what takes it. The first argument that
// is unknown, lacks its value or has a bad one is told on standard error as
// "<program>: ..." (followed by the usage, when the program has one) and
// ends the reading; "--help" or "-h" prints the usage on standard output.
// Whole-number options take an optional sign and decimal digits only.
// And the run itself, which lasts until SIGINT or SIGTERM.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

class CSimCommandLine
{
public:
    // Tells why a value cannot be taken; empty when it was.
    using Check = std::function<std::string(const std::string&)>;

    // usage: what "--help" prints, and a wrong argument's reply ends with.
    CSimCommandLine(std::string program, std::string usage);

    // An option whose value take reads; false: a bad value.
    void Option(const std::string& name, std::function<bool(const std::string&)> take);
    // An option whose value check reads, or tells why not in its own words.
    void Checked(const std::string& name, Check check);
    // A number from low to high, converted to the target's type; a whole
    // number for a whole target.
    template <typename T>
    void Number(const std::string& name, double low, double high, T& target)
    {
        Option(name, [low, high, &target](const std::string& text) {
            if constexpr (std::is_integral_v<T>) {
                long long v = 0;
                if (!ReadWhole(text, low, high, v))
                    return false;
                target = static_cast<T>(v);
            } else {
                double v = 0.0;
                if (!ReadNumber(text, low, high, v))
                    return false;
                target = static_cast<T>(v);
            }
            return true;
        });
    }
    // A dotted IPv4 address, in host order.
    void Address(const std::string& name, std::uint32_t& target);
    // A dotted loopback address (127.x.x.x), as it was given.
    void Loopback(const std::string& name, std::string& target);
    // A text that must not be empty.
    void Text(const std::string& name, std::string& target);
    // A flag: set when given.
    void Flag(const std::string& name, bool& target);
    // The arguments that are no option, each in turn.
    void Others(Check check);
    // An option that takes every argument after it, at least one.
    void Rest(const std::string& name, std::function<std::string(const std::vector<std::string>&)> check);

    // Reads the arguments after the program's name; false once one was
    // wrong (and told) or the usage was asked for (and printed).
    bool Parse(int argc, char** argv);
    // What the program ends with when Parse answered false: 0 after the
    // usage was asked for, 2 after a wrong argument.
    int ExitCode() const { return m_exitCode; }
    // Tells that the simulator cannot bind its address; the exit code.
    int CannotBind(const std::string& address) const;
    // Tells "<program>: <what>" on standard error; the exit code 2.
    int Refuse(const std::string& what) const;

    // A real number text as strtod reads it, within [low, high].
    static bool ReadNumber(const std::string& text, double low, double high, double& value);
    // A whole number within [low, high]: an optional sign and decimal
    // digits, nothing before or after them.
    static bool ReadWhole(const std::string& text, double low, double high, long long& value);
    // The texts between the commas of a list ("a,b,,c": four).
    static std::vector<std::string> Split(const std::string& list);
    // Returns when SIGINT or SIGTERM comes.
    static void RunUntilInterrupted();

private:
    struct Entry
    {
        std::string name;
        Check check;
        bool flag = false;
    };
    const Entry* Find(const std::string& name) const;
    void Tell(const std::string& what) const;
    bool Fail(const std::string& what, bool withUsage);
    bool Take(const Entry& entry, const std::string& value);
    bool TakeRest(int argc, char** argv, int& i);

    std::string m_program;
    std::string m_usage;
    std::vector<Entry> m_entries;
    Check m_others;
    std::string m_restName;
    std::function<std::string(const std::vector<std::string>&)> m_rest;
    int m_exitCode = 0;
};
