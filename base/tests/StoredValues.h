// For tests of settings kept in the registry: rows of a value's name, the
// value a first start stores and another one, put by name and checked as
// stored, so that a renamed value, a changed default or a value read into
// the wrong member shows. A value is a number or a text ("%f" for a double).
#pragma once

#include "base/RegistrySupport.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <variant>

using StoredValue = std::variant<DWORD, std::string>;

struct StoredRow
{
    const char* name;
    StoredValue byDefault;
    StoredValue other;  // a value of its own per row
};

inline void PutStored(HKEY key, const std::string& section, const char* name, const StoredValue& v)
{
    CRegistrySupport reg;
    if (const DWORD* d = std::get_if<DWORD>(&v))
        EXPECT_TRUE(reg.SetDword(key, section, name, *d)) << name;
    else
        EXPECT_TRUE(reg.SetString(key, section, name, std::get<std::string>(v))) << name;
}

// The stored value read as the kind `like` is: 0xDEAD or "<missing>" when
// there is none of that kind.
inline StoredValue ReadStored(HKEY key, const std::string& section, const char* name, const StoredValue& like)
{
    CRegistrySupport reg;
    if (std::holds_alternative<DWORD>(like)) {
        DWORD d = 0xDEAD;
        reg.GetDword(key, section, name, d, FALSE);
        return d;
    }
    std::string text = "<missing>";
    reg.GetString(key, section, name, text, FALSE);
    return text;
}

inline void PutStored(HKEY key, const std::string& section, std::span<const StoredRow> rows,
                      StoredValue StoredRow::*which)
{
    for (const StoredRow& r : rows)
        PutStored(key, section, r.name, r.*which);
}

inline void ExpectStored(HKEY key, const std::string& section, std::span<const StoredRow> rows,
                         StoredValue StoredRow::*which)
{
    for (const StoredRow& r : rows)
        EXPECT_EQ(ReadStored(key, section, r.name, r.*which), r.*which) << r.name;
}
