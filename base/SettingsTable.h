// An object's settings as values under one registry section: a table of
// rows, each a value's name and the member of the settings record that
// holds it, read and written by one loop. A numbered row stands for four
// values, its name followed by 1 to 4, held in an array of four.
//
//   constexpr CSettingsTable<S>::Row kRows[] = {{"DestPort", &S::DestPort}, {"LineNumber", &S::Line, {0, 9999}}};
//   CSettingsTable<S>(kRows).Load(root, "QYNet", settings);
//
// A value missing when read is written back with what the record held, so
// the record's defaults are the stored ones from then on. A stored number
// that cannot stand is not taken and the record's value stays (the stored
// one is left as it is): a text that reads as no finite number, or a value
// outside the range its row gives (bounds included; a range on a text row
// is not looked at).
#pragma once

#include "base/RegistrySupport.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>

template <class S>
class CSettingsTable
{
public:
    using Numbered = std::array<std::uint32_t, 4>;
    using Member = std::variant<std::uint32_t S::*, double S::*, std::string S::*, Numbered S::*>;
    struct Range
    {
        double low = std::numeric_limits<double>::lowest();
        double high = std::numeric_limits<double>::max();
        bool Holds(double v) const { return v >= low && v <= high; }
    };
    struct Row
    {
        const char* name;
        Member member;
        Range range = {};
    };

    constexpr explicit CSettingsTable(std::span<const Row> rows) : m_rows(rows) {}

    // Every row's value under root\section ("" for root itself) into s.
    void Load(HKEY root, const std::string& section, S& s) const
    {
        CRegistrySupport reg;
        for (const Row& row : m_rows)
            std::visit([&](auto member) { Get(reg, root, section, row.name, row.range, s.*member); }, row.member);
    }

    // Every row's value of s under root\section; true when each was written.
    bool Save(HKEY root, const std::string& section, const S& s) const
    {
        CRegistrySupport reg;
        bool all = true;
        for (const Row& row : m_rows)
            std::visit([&](auto member) { all = Set(reg, root, section, row.name, s.*member) && all; }, row.member);
        return all;
    }

private:
    static void Get(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name,
                    const Range& range, std::uint32_t& value)
    {
        DWORD v = value;
        reg.GetDword(root, section, name, v, TRUE);
        if (range.Holds(v))
            value = v;
    }
    static void Get(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name,
                    const Range& range, double& value)
    {
        double v = value;
        reg.GetDouble(root, section, name, v, TRUE);
        if (std::isfinite(v) && range.Holds(v))
            value = v;
    }
    static void Get(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name, const Range&,
                    std::string& value)
    {
        reg.GetString(root, section, name, value, TRUE);
    }
    static void Get(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name,
                    const Range& range, Numbered& values)
    {
        for (std::size_t n = 0; n < values.size(); ++n)
            Get(reg, root, section, name + std::to_string(n + 1), range, values[n]);
    }

    static bool Set(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name,
                    std::uint32_t value)
    {
        return reg.SetDword(root, section, name, value) != FALSE;
    }
    static bool Set(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name, double value)
    {
        return reg.SetDouble(root, section, name, value) != FALSE;
    }
    static bool Set(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name,
                    const std::string& value)
    {
        return reg.SetString(root, section, name, value) != FALSE;
    }
    static bool Set(CRegistrySupport& reg, HKEY root, const std::string& section, const std::string& name,
                    const Numbered& values)
    {
        bool all = true;
        for (std::size_t n = 0; n < values.size(); ++n)
            all = Set(reg, root, section, name + std::to_string(n + 1), values[n]) && all;
        return all;
    }

    std::span<const Row> m_rows;
};
