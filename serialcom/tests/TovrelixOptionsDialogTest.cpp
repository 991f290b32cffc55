// The component's port options dialog in the program's language: the
// component created by ProgID after its registration, the calling thread's
// locale set as the program sets its user-interface thread's, the dialogs
// of the serial library installed as the program installs them, and the
// dialog opened through the component's Configure.
#include "serialcom/ISerialCom.h"
#include "serialcom/tests/TovrelixTestSupport.h"

#include "platform/Registry.h"
#include "platform/SerialBackend.h"
#include "platform/TempHives.h"
#include "platform/ThreadLocale.h"
#include "seriallib/SercorHooks.h"
#include "seriallib/ui/SercorDialogs.h"
#include "testsupport/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <set>
#include <string>
#include <vector>

namespace {

// What the operator reads in the dialog.
struct SShown
{
    std::vector<std::string> groups;  // in order: the options, the flow control
    std::vector<std::string> labels;  // each list's label, by the list's id
    std::vector<std::string> parities;
    std::string ok, cancel, help;
    std::set<std::string> controls;  // the object names of the numbered controls
};

SShown Read(QDialog& dialog)
{
    SShown shown;
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        shown.groups.push_back(group->title().toStdString());
    for (int id = 11003; id <= 11007; ++id)
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->buddy() && label->buddy()->objectName() == QString("ctl_%1").arg(id))
                shown.labels.push_back(label->text().toStdString());
    if (auto* parity = dialog.findChild<QComboBox*>("ctl_11007"))
        for (int n = 0; n < parity->count(); ++n)
            shown.parities.push_back(parity->itemText(n).toStdString());
    const auto button = [&](const char* name) {
        auto* b = dialog.findChild<QPushButton*>(name);
        return b ? b->text().toStdString() : std::string("<none>");
    };
    shown.ok = button("ctl_1");
    shown.cancel = button("ctl_2");
    shown.help = button("ctl_57670");
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (w->objectName().startsWith("ctl_"))
            shown.controls.insert(w->objectName().toStdString());
    return shown;
}

class TovrelixOptionsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zv::test::QtTestApp();
        InstallSercorDialogs();
        // Only the port the component is given is offered, none of the PC's.
        for (int n = 1; n <= 16; ++n)
            SetComPortPath(n, "/nonexistent/ttyS" + std::to_string(n - 1));
        ASSERT_EQ(RunRegSvr(false), 0);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(kSerialComProgId, &clsid), S_OK);
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISerialCom, reinterpret_cast<void**>(&m_Com)),
            S_OK);
        BSTR id = SysAllocString("Heave");
        EXPECT_EQ(m_Com->Create2(0, id), S_OK);  // the "NONE" port, no line
        SysFreeString(id);
    }
    void TearDown() override
    {
        if (m_Com) {
            m_Com->Close();
            m_Com->Release();
        }
        CoFreeUnusedLibraries();
        for (int n = 1; n <= 16; ++n)
            SetComPortPath(n, "");
        SetSercorHooks({});
        ::SetThreadLocale(kDefaultThreadLocale);
    }

    // The dialog as Configure opens it; `act` reads it and closes it.
    void Configure(const std::function<void(QDialog&)>& act)
    {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "dialog_10130");
            opened = true;
            act(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        EXPECT_EQ(m_Com->Configure(), S_OK);
        EXPECT_TRUE(opened);
    }

    CTempHives m_Hives;
    ISerialCom* m_Com = nullptr;
};

}  // namespace

// One component, its dialog opened again after each change of the thread's
// language: the same controls each time, in the version of the language's
// primary language, English for any language without one.
TEST_F(TovrelixOptionsDialog, EachLanguageOpensItsVersionOfTheSameDialog)
{
    struct SRow
    {
        const char* legend;
        LCID language;
        SShown expected;
    };
    const SShown english{{"&COM Options", "Flow"},
                         {"&Port", "&Baud Rate", "&Data Bits", "&Stop Bits", "P&arity"},
                         {"None", "Odd", "Even", "Mark", "Space"},
                         "OK",
                         "Cancel",
                         "Help",
                         {}};
    const SShown german{{"&COM-Optionen", "Flusssteuerung"},
                        {"&Anschluss", "&Baudrate", "&Datenbits", "&Stoppbits", "&Parität"},
                        {"Keine", "Ungerade", "Gerade", "Markierung", "Leerzeichen"},
                        "OK",
                        "Abbrechen",
                        "Hilfe",
                        {}};
    const SShown spanish{{"Opciones &COM", "Control de flujo"},
                         {"&Puerto", "&Velocidad en baudios", "Bits de &datos", "Bits de pa&rada", "P&aridad"},
                         {"Ninguna", "Impar", "Par", "Marca", "Espacio"},
                         "Aceptar",
                         "Cancelar",
                         "Ayuda",
                         {}};
    const SShown icelandic{{"&COM-stillingar", "Flæðistýring"},
                           {"&Tengi", "&Baudhraði", "&Gagnabitar", "&Stöðvunarbitar", "&Jafnstæða"},
                           {"Engin", "Oddatala", "Slétt tala", "Merki", "Bil"},
                           "Í lagi",
                           "Hætta við",
                           "Hjálp",
                           {}};
    const SShown norwegian{{"&COM-alternativer", "Flytkontroll"},
                           {"&Port", "&Baudrate", "&Databiter", "&Stoppbiter", "P&aritet"},
                           {"Ingen", "Odde", "Like", "Merke", "Mellomrom"},
                           "OK",
                           "Avbryt",
                           "Hjelp",
                           {}};
    const SRow rows[] = {
        {"German (Germany)", 1031, german},
        {"English (United States)", 1033, english},
        {"Spanish (modern sort)", 3082, spanish},
        {"Icelandic", 1039, icelandic},
        {"Norwegian (Bokmal)", 1044, norwegian},
        {"Norwegian (Nynorsk)", 2068, norwegian},
        {"German (Switzerland)", 2055, german},
        {"Spanish (traditional sort)", 1034, spanish},
        {"French: no version of its own", 1036, english},
        {"English (United Kingdom)", 2057, english},
    };
    std::set<std::string> englishControls;
    ::SetThreadLocale(1033);
    Configure([&](QDialog& dialog) { englishControls = Read(dialog).controls; });
    ASSERT_TRUE(englishControls.count("ctl_57670")) << "the component's copy has Help";
    for (const SRow& row : rows) {
        ASSERT_TRUE(::SetThreadLocale(row.language)) << row.legend;
        SShown shown;
        Configure([&](QDialog& dialog) { shown = Read(dialog); });
        EXPECT_EQ(shown.groups, row.expected.groups) << row.legend;
        EXPECT_EQ(shown.labels, row.expected.labels) << row.legend;
        EXPECT_EQ(shown.parities, row.expected.parities) << row.legend;
        EXPECT_EQ(shown.ok, row.expected.ok) << row.legend;
        EXPECT_EQ(shown.cancel, row.expected.cancel) << row.legend;
        EXPECT_EQ(shown.help, row.expected.help) << row.legend;
        EXPECT_EQ(shown.controls, englishControls) << row.legend << ": no control more or less";
    }
}

// A choice made in a translated dialog is stored as in the English one: the
// parity by its place in the list.
TEST_F(TovrelixOptionsDialog, AChoiceInATranslatedDialogIsStoredAsInEnglish)
{
    ::SetThreadLocale(1039);
    Configure([](QDialog& dialog) {
        auto* parity = dialog.findChild<QComboBox*>("ctl_11007");
        ASSERT_NE(parity, nullptr);
        parity->setCurrentIndex(parity->findText("Slétt tala"));
        dialog.findChild<QComboBox*>("ctl_11004")->setCurrentText("4800");
        dialog.findChild<QPushButton*>("ctl_1")->click();
    });
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Zelvar\\Tovrelix\\HeaveCOM settings", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    const auto number = [&](const char* name) {
        DWORD value = 0, size = sizeof value, type = 0;
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS)
            << name;
        return value;
    };
    EXPECT_EQ(number("Parity"), 2u);
    EXPECT_EQ(number("Baud"), 4800u);
    RegCloseKey(key);
}
