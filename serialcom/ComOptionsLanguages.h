// The language versions of the component's port options dialog: English,
// German, Spanish, Icelandic and Norwegian. The same controls in each; only
// the labels, the parity names and the buttons differ.
#pragma once

#include "platform/ThreadLocale.h"
#include "seriallib/SercorHooks.h"

class CComOptionsLanguages
{
public:
    // The version of the language id's primary language, English when
    // there is none.
    static CComOptionsTexts For(LANGID language);
};
