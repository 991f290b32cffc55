/*
 * Stores a locale for each thread, starting at the default, and refuses an id without a primary
 * language.
 */
#include "platform/ThreadLocale.h"

namespace {
thread_local LCID t_Locale = kDefaultThreadLocale;
}

LCID GetThreadLocale()
{
    return t_Locale;
}

BOOL SetThreadLocale(LCID locale)
{
    if (PRIMARYLANGID(LANGIDFROMLCID(locale)) == 0)
        return FALSE;
    t_Locale = locale;
    return TRUE;
}
