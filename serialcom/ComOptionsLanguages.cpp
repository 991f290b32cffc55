/*
 * Maps a language id to the port options dialog's labels, parity names and buttons, using a fixed
 * table of four versions (German, Spanish, Icelandic, Norwegian). Only the primary language is
 * compared. A language without a version gets the texts as CComOptionsTexts builds them by
 * default.
 */
#include "serialcom/ComOptionsLanguages.h"

#include <array>

namespace {

// One language's texts. It is matched on the primary language only, so every regional variant of a
// language shares one version.
struct SVersion
{
    WORD primary;
    const char* options;
    const char* port;
    const char* baud;
    const char* dataBits;
    const char* stopBits;
    const char* parity;
    // These are copied index by index into texts.parities, so this order must match that array's
    // order.
    std::array<const char*, 5> parities;  // none, odd, even, mark, space
    const char* flow;
    const char* ok;
    const char* cancel;
    const char* help;
};

// Each version's mnemonics differ from one another within it.
constexpr std::array<SVersion, 4> kVersions{{
    {LANG_GERMAN,
     "&COM-Optionen",
     "&Anschluss",
     "&Baudrate",
     "&Datenbits",
     "&Stoppbits",
     "&Parität",
     {"Keine", "Ungerade", "Gerade", "Markierung", "Leerzeichen"},
     "Flusssteuerung",
     "OK",
     "Abbrechen",
     "Hilfe"},
    {LANG_SPANISH,
     "Opciones &COM",
     "&Puerto",
     "&Velocidad en baudios",
     "Bits de &datos",
     "Bits de pa&rada",
     "P&aridad",
     {"Ninguna", "Impar", "Par", "Marca", "Espacio"},
     "Control de flujo",
     "Aceptar",
     "Cancelar",
     "Ayuda"},
    {LANG_ICELANDIC,
     "&COM-stillingar",
     "&Tengi",
     "&Baudhraði",
     "&Gagnabitar",
     "&Stöðvunarbitar",
     "&Jafnstæða",
     {"Engin", "Oddatala", "Slétt tala", "Merki", "Bil"},
     "Flæðistýring",
     "Í lagi",
     "Hætta við",
     "Hjálp"},
    {LANG_NORWEGIAN,
     "&COM-alternativer",
     "&Port",
     "&Baudrate",
     "&Databiter",
     "&Stoppbiter",
     "P&aritet",
     {"Ingen", "Odde", "Like", "Merke", "Mellomrom"},
     "Flytkontroll",
     "OK",
     "Avbryt",
     "Hjelp"},
}};

}  // namespace

CComOptionsTexts CComOptionsLanguages::For(LANGID language)
{
    CComOptionsTexts texts;
    for (const SVersion& v : kVersions) {
        // PRIMARYLANGID drops the sublanguage bits, so an Austrian German id still matches
        // LANG_GERMAN.
        if (v.primary != PRIMARYLANGID(language))
            continue;
        texts.options = v.options;
        texts.port = v.port;
        texts.baud = v.baud;
        texts.dataBits = v.dataBits;
        texts.stopBits = v.stopBits;
        texts.parity = v.parity;
        for (std::size_t n = 0; n < texts.parities.size(); ++n)
            texts.parities[n] = v.parities[n];
        texts.flow = v.flow;
        texts.ok = v.ok;
        texts.cancel = v.cancel;
        texts.help = v.help;
        // The first match wins. With no match, the loop ends and texts is returned unchanged.
        break;
    }
    return texts;
}
