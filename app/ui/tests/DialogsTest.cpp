// The small dialogs and generic controls: what they show and give back.
// Each dialog is also saved as a picture under /tmp for a person to check.
#include "QtTestSupport.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/AboutDialog.h"
#include "app/ui/DebugTraceDlg.h"
#include "app/ui/HelpKeyFilter.h"
#include "app/ui/LanguageDialog.h"
#include "app/ui/LayoutDialog.h"
#include "app/widgets/FolderDlg.h"
#include "app/widgets/IPAddressDialog.h"
#include "app/widgets/SpinButtonDoubleCtrl.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include <filesystem>

using namespace app;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// The help contexts F1 asked for.
class AskedContexts final : public IContextHelp
{
public:
    // Records the context of each F1, in order.
    void ShowContextHelp(unsigned context) override { contexts.push_back(context); }
    std::vector<unsigned> contexts;
};

class Dialogs : public ::testing::Test
{
protected:
    Dialogs() { QtApp(); }
    // The environment whose Root() holds the folders the tests create.
    ShellEnvironment env;
};

TEST_F(Dialogs, AboutBoxNamesModelAndVersion)
{
    CAboutDialog about("QY310", SounderModel::QY310, "1.0.0.0");
    EXPECT_EQ(about.windowTitle(), "About QY310");
    EXPECT_EQ(about.findChild<QLabel*>("version")->text(), "1.0.0.0");
    EXPECT_EQ(about.findChild<QLabel*>("label")->text(), "Program version");
    CAboutDialog other("RM30", SounderModel::RM30, "");
    // An empty version string shows as 255.255.255.255.
    EXPECT_EQ(other.findChild<QLabel*>("version")->text(), "255.255.255.255");
    EXPECT_NE(about.findChild<QLabel*>("maker")->text(), other.findChild<QLabel*>("maker")->text());
    EXPECT_TRUE(Screenshot(about, "dialog-about"));
}

TEST_F(Dialogs, LanguageDialogListsNumberedFoldersByNativeName)
{
    const fs::path languages = env.Root() / "Language";
    // Only the numbered folders count as languages. "help" and "x1" are left out, and 1044, the
    // current language, is preselected at index 1.
    for (const char* name : {"1033", "1044", "help", "x1"})
        fs::create_directories(languages / name);
    CLanguageDialog dialog(languages.string() + "/", 1044);
    ASSERT_EQ(dialog.Languages(), (std::vector<unsigned>{1033, 1044}));
    EXPECT_EQ(dialog.Combo()->currentIndex(), 1);
    EXPECT_EQ(dialog.Combo()->itemText(1), "Norsk bokmål");
    dialog.Combo()->setCurrentIndex(0);
    dialog.accept();
    EXPECT_EQ(dialog.SelectedLanguage(), 1033u);
    EXPECT_TRUE(Screenshot(dialog, "dialog-language"));

    // A language folder that does not exist raises exactly one message box.
    ClearMessageBoxRecord();
    CLanguageDialog missing((env.Root() / "none/").string(), 1033);
    const auto boxes = MessageBoxRecord();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 checks that the text starts with this prefix.
    EXPECT_EQ(boxes[0].text.rfind("No language resource directory found at:\n\n", 0), 0u);
}

TEST_F(Dialogs, DebugTraceAndIPAddressGiveBackWhatWasSet)
{
    CDebugTraceDlg trace;
    trace.SetSwitches({1, 0, 0, 1, 0, 0, 1});
    EXPECT_EQ(trace.Switches(), (std::array<int, 7>{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_TRUE(Screenshot(trace, "dialog-debugtrace"));

    CIPAddressDialog ip;
    // Clamped per octet: 300 becomes 255, and -4 becomes 0.
    ip.SetOctets({192, 168, 300, -4});  // out of range octets are held to 0..255
    EXPECT_EQ(ip.Octets(), (std::array<int, 4>{192, 168, 255, 0}));
    EXPECT_TRUE(Screenshot(ip, "dialog-ipaddress"));
}

TEST_F(Dialogs, LayoutDialogHidesMissingChannelsAndNamesTheOthers)
{
    ChannelDisplayTable displays;
    // Entry 0 is checked and entry 1 is not; entry 2 is left empty, so its box is hidden and
    // disabled.
    displays[0] = {true, true, "38", "QY42 38 kHz"};
    displays[1] = {true, false, "200", "QY42 200 kHz"};
    CLayoutDialog dialog(displays, 2);
    EXPECT_EQ(dialog.ChannelBox(0)->text(), "QY42 38 kHz");
    EXPECT_TRUE(dialog.ChannelBox(0)->isChecked());
    EXPECT_FALSE(dialog.ChannelBox(1)->isChecked());
    EXPECT_TRUE(dialog.ChannelBox(2)->isHidden());
    EXPECT_FALSE(dialog.ChannelBox(2)->isEnabled());
    EXPECT_EQ(dialog.Arrangement(), 2);
    EXPECT_TRUE(Screenshot(dialog, "dialog-layout"));
}

TEST_F(Dialogs, FolderDialogCreatesAndRefusesAnExistingName)
{
    // "Default" exists beforehand, so the second CreateNewFolder call below has to fail.
    fs::create_directories(env.Root() / "Settings" / "Default");
    CFolderDlg dialog;
    dialog.title = "New User";
    dialog.startPath = (env.Root() / "Settings").string();
    dialog.selectedPath = (env.Root() / "Settings").string();
    dialog.allowCreation = true;
    dialog.Prepare();
    EXPECT_EQ(dialog.windowTitle(), "New User");
    ASSERT_TRUE(dialog.CreateNewFolder("Survey"));
    EXPECT_TRUE(fs::is_directory(env.Root() / "Settings" / "Survey"));
    EXPECT_EQ(dialog.selectedPath, (env.Root() / "Settings" / "Survey").string());
    // The tree selects the folder it has just made.
    EXPECT_EQ(dialog.Tree()->GetFullPath(dialog.Tree()->currentItem()), dialog.selectedPath);

    // Points back at Settings, so "Default" is made next to "Survey", where it already exists.
    dialog.selectedPath = (env.Root() / "Settings").string();
    ClearMessageBoxRecord();
    EXPECT_FALSE(dialog.CreateNewFolder("Default"));
    const auto boxes = MessageBoxRecord();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not create " + (env.Root() / "Settings" / "Default").string());
    EXPECT_TRUE(Screenshot(dialog, "dialog-folder"));
}

TEST_F(Dialogs, DoubleSpinStepsItsBuddy)
{
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* edit = new QLineEdit("12.34", &host);
    auto* spin = new CSpinButtonDoubleCtrl(&host);
    layout->addWidget(edit);
    layout->addWidget(spin);
    spin->SetBuddy(edit);
    spin->OnDeltaPos(1);
    EXPECT_EQ(edit->text(), "????");  // no range yet
    edit->setText("12.34");
    spin->SetRange(2, 0.0, 100.0);
    spin->OnDeltaPos(1);
    EXPECT_EQ(edit->text(), "12.35");
    // Stepping down four from 12.35 is expected to stop at the range's low end and write it as
    // "0", without decimals.
    spin->OnDeltaPos(-4);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_DOUBLE_EQ(spin->GetValue(), 0.0);
    EXPECT_TRUE(Screenshot(host, "control-spindouble"));
}

TEST_F(Dialogs, F1InADialogAsksForItsHelpContext)
{
    ChannelDisplayTable displays;
    CLayoutDialog dialog(displays, 0);
    AskedContexts asked;
    // Wraps the recorder in the link the filter takes.
    const TFixedLink<IContextHelp> help(asked);
    const std::vector<unsigned>& contexts = asked.contexts;
    CHelpKeyFilter filter(help);
    dialog.installEventFilter(&filter);
    // Sent straight to the dialog, so the installed filter sees the key before the dialog does.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &f1);
    // The same context the case table below gives for id 150.
    EXPECT_EQ(contexts, std::vector<unsigned>{0x20096});
}

// Where a dialog's help context comes from: its name, the bare id, the
// "templateId" property, a "helpId" naming the dialog whose page it shares;
// a dialog that names no id has the bare base (the default page), and one
// that answers F1 itself has none.
TEST_F(Dialogs, TheHelpContextComesFromTheDialogsIdWhereverItIsKept)
{
    // One way a dialog keeps its id, and the help context expected for it.
    struct Case
    {
        const char* legend;
        const char* name;
        QVariant templateId, helpId;
        bool ownHelp;
        unsigned context;
    };
    // Each expected context is 0x20000 plus the id: 150 is 0x96, giving 0x20096. With helpId set,
    // 135 gives 0x20087 even though templateId is 283.
    const Case cases[] = {
        {"named by its id", "dialog_150", {}, {}, false, 0x20096},
        {"the bare id", "149", {}, {}, false, 0x20095},
        {"the id as a property", "CBottomDetectorDialog", 133, {}, false, 0x20085},
        {"a form sharing another's page", "CTransceiverDialog", 283, 135, false, 0x20087},
        {"answers F1 itself", "dialog_10130", {}, {}, true, 0},
        {"no id anywhere: the default page", "CSomeDialog", {}, {}, false, 0x20000},
        {"a name that is no id: the default page", "dialog_NMEADepth", {}, {}, false, 0x20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        QDialog dialog;
        dialog.setObjectName(c.name);
        if (c.templateId.isValid())
            dialog.setProperty("templateId", c.templateId);
        if (c.helpId.isValid())
            dialog.setProperty("helpId", c.helpId);
        if (c.ownHelp)
            dialog.setProperty("ownHelp", true);
        // A control inside the dialog must lead to the same context as the dialog itself.
        auto* field = new QLineEdit(&dialog);
        EXPECT_EQ(CHelpKeyFilter::ContextOf(field), c.context) << "from a control inside it";
        EXPECT_EQ(CHelpKeyFilter::ContextOf(&dialog), c.context);
    }
}

}  // namespace
