// The calling thread's locale: the language id the program sets on its
// user-interface thread at start-up and on a change of language, and by
// which a component picks the language version of its dialogs.
#pragma once

#include "platform/WinTypes.h"

using LCID = DWORD;
using LANGID = WORD;

constexpr LANGID LANGIDFROMLCID(LCID locale)
{
    return static_cast<LANGID>(locale & 0xFFFF);
}
constexpr WORD PRIMARYLANGID(LANGID language)
{
    return static_cast<WORD>(language & 0x3FF);
}

// Primary languages (the low 10 bits of a language id).
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_SPANISH = 0x0A;
constexpr WORD LANG_ICELANDIC = 0x0F;
constexpr WORD LANG_NORWEGIAN = 0x14;

// English (United States) until the thread sets another.
constexpr LCID kDefaultThreadLocale = 1033;

LCID GetThreadLocale();
// FALSE, and the locale kept, for an id without a primary language.
BOOL SetThreadLocale(LCID locale);
