// The program's members are built in the order they are declared: a member
// handed one declared after it (in its in-class initialiser or in the
// constructor's initialiser list) would be handed an object not yet built.
// This reads Program.h and Program.cpp as they stand and finds every such
// hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(ZELVAR_PROGRAM_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without comments and literals (a brace or a name inside a string
// is no code).
std::string CodeOnly(const std::string& text)
{
    std::string code;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            code += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i);
            if (i == std::string::npos)
                break;
            ++i;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            for (++i; i < text.size() && text[i] != quote; ++i)
                if (text[i] == '\\')
                    ++i;
            code += "\"\"";
        } else {
            code += text[i];
        }
    }
    return code;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::vector<std::string> Tokens(const std::string& code)
{
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < code.size();) {
        if (std::isspace(static_cast<unsigned char>(code[i]))) {
            ++i;
        } else if (IsNameChar(code[i])) {
            std::size_t end = i;
            while (end < code.size() && IsNameChar(code[end]))
                ++end;
            tokens.push_back(code.substr(i, end - i));
            i = end;
        } else {
            tokens.emplace_back(1, code[i++]);
        }
    }
    return tokens;
}

bool IsMemberName(const std::string& token)
{
    return token.size() > 2 && token.compare(0, 2, "m_") == 0;
}

bool Opens(const std::string& t)
{
    return t == "{" || t == "(" || t == "[";
}

bool Closes(const std::string& t)
{
    return t == "}" || t == ")" || t == "]";
}

// The index just past the group that opens at `open`.
std::size_t PastGroup(const std::vector<std::string>& tokens, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (Opens(tokens[i]))
            ++depth;
        else if (Closes(tokens[i]) && --depth == 0)
            return i + 1;
    }
    return tokens.size();
}

// A member and the members its initialiser names.
struct SMember
{
    std::string name;
    std::vector<std::string> handed;
};

std::vector<std::string> MemberNames(const std::vector<std::string>& tokens, std::size_t from, std::size_t to)
{
    std::vector<std::string> names;
    for (std::size_t i = from; i < to; ++i)
        if (IsMemberName(tokens[i]) && (i == 0 || tokens[i - 1] != "."))
            names.push_back(tokens[i]);
    return names;
}

// CProgram's data members in declaration order, each with what its in-class
// initialiser names: names that start with m_ directly in the class body, not
// inside a function's body or a parameter list.
std::vector<SMember> DeclaredMembers(const std::string& header)
{
    const std::vector<std::string> tokens = Tokens(CodeOnly(header));
    std::size_t i = 0;
    for (; i + 2 < tokens.size(); ++i)
        if (tokens[i] == "class" && tokens[i + 1] == "CProgram" && tokens[i + 2] == "{")
            break;
    std::vector<SMember> members;
    if (i + 2 >= tokens.size())
        return members;
    const std::size_t end = PastGroup(tokens, i + 2) - 1;
    for (i += 3; i < end;) {
        if (Opens(tokens[i])) {
            i = PastGroup(tokens, i);
        } else if (IsMemberName(tokens[i])) {
            SMember member{tokens[i], {}};
            std::size_t next = i + 1;
            if (next < end && tokens[next] == "{") {
                const std::size_t past = PastGroup(tokens, next);
                member.handed = MemberNames(tokens, next, past);
                next = past;
            } else if (next < end && tokens[next] == "=") {
                std::size_t stop = next;
                while (stop < end && tokens[stop] != ";")
                    stop = Opens(tokens[stop]) ? PastGroup(tokens, stop) : stop + 1;
                member.handed = MemberNames(tokens, next, stop);
                next = stop;
            }
            members.push_back(std::move(member));
            i = next;
        } else {
            ++i;
        }
    }
    return members;
}

// What the constructor's initialiser list hands each member it names.
std::map<std::string, std::vector<std::string>> ConstructorList(const std::string& source)
{
    const std::vector<std::string> tokens = Tokens(CodeOnly(source));
    std::map<std::string, std::vector<std::string>> entries;
    std::size_t i = 0;
    for (; i + 3 < tokens.size(); ++i)
        if (tokens[i] == "CProgram" && tokens[i + 1] == ":" && tokens[i + 2] == ":" && tokens[i + 3] == "CProgram")
            break;
    if (i + 3 >= tokens.size())
        return entries;
    i += 4;
    if (i >= tokens.size() || tokens[i] != "(")
        return entries;
    i = PastGroup(tokens, i);
    if (i >= tokens.size() || tokens[i] != ":")
        return entries;
    // Entries up to the body: a name and its (...) or {...}, then a comma.
    for (++i; i + 1 < tokens.size() && IsMemberName(tokens[i]) && Opens(tokens[i + 1]);) {
        const std::size_t past = PastGroup(tokens, i + 1);
        entries[tokens[i]] = MemberNames(tokens, i + 1, past);
        i = past;
        if (i < tokens.size() && tokens[i] == ",")
            ++i;
    }
    return entries;
}

// "a is handed b, declared later" for every hand-over against the order.
std::vector<std::string> LateHandOvers(const std::string& header, const std::string& source)
{
    std::vector<SMember> members = DeclaredMembers(header);
    for (auto& [name, handed] : ConstructorList(source))
        for (SMember& member : members)
            if (member.name == name)
                member.handed.insert(member.handed.end(), handed.begin(), handed.end());
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < members.size(); ++i)
        position.emplace(members[i].name, i);
    std::vector<std::string> late;
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::vector<std::string> seen;
        for (const std::string& handed : members[i].handed) {
            const auto found = position.find(handed);
            if (found == position.end() || found->second < i)
                continue;
            if (std::find(seen.begin(), seen.end(), handed) != seen.end())
                continue;
            seen.push_back(handed);
            late.push_back(members[i].name + " is handed " + handed +
                           (found->second == i ? ", itself" : ", declared later"));
        }
    }
    return late;
}

TEST(ProgramOrder, FindsEveryHandOverAgainstTheOrder)
{
    // Formatted as clang-format leaves it: an initialiser over several lines,
    // designated fields, a member reached through another, a comment that
    // names a member, and a function body that names them all.
    const std::string header = R"(
class CProgram
{
public:
    CLinks& Links() { return m_links; }
    int Count() const { return m_last.Count() + m_first; }

private:
    struct CInner
    {
        int m_notAMember = 0;
    };

    Options m_options;
    CFirst m_first{m_options.value};  // m_last is not handed here
    CSecond m_second{{.one = m_first,
                      .two = m_last},
                     m_options};
    CThird m_third = MakeThird(m_second, m_third);
    CLate m_late;
    CLast m_last{m_first};
};
)";
    const std::string source = R"(
CProgram::CProgram(Options options)
    : m_options(std::move(options)),
      m_late(m_last.Part(), "m_never"),
      m_last{m_first}
{
    m_second.Set(&m_late);
}
)";
    const std::vector<std::string> expected{
        "m_second is handed m_last, declared later",
        "m_third is handed m_third, itself",
        "m_late is handed m_last, declared later",
    };
    EXPECT_EQ(LateHandOvers(header, source), expected);
}

TEST(ProgramOrder, NoMemberOfTheProgramIsHandedOneDeclaredAfterIt)
{
    const std::string header = ReadSource("Program.h");
    const std::string source = ReadSource("Program.cpp");
    // The reading found the program: dozens of members, the constructor's list.
    ASSERT_GT(DeclaredMembers(header).size(), 50u);
    ASSERT_GT(ConstructorList(source).size(), 5u);

    std::string report;
    for (const std::string& line : LateHandOvers(header, source))
        report += line + "\n";
    EXPECT_EQ(report, "");
}

}  // namespace
