// The help as the operator meets it in the real program: every dialog that
// has a page of its own is opened, F1 is pressed in it, and the page that the
// program asks for must be the dialog's own, must exist, and must name every
// caption the dialog shows. Every page's links must lead to pages that exist.
#include "app/Help.h"
#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/FactorySettingsDialog.h"
#include "app/ui/LanguageDialog.h"
#include "app/ui/LayoutDialog.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "display/ui/ColorScaleDialog.h"
#include "display/ui/ColorScaleDialogQY210.h"
#include "display/ui/ColorScaleDialogRM30.h"
#include "display/ui/EchoTraceDialog.h"
#include "display/ui/EchogramDialog.h"
#include "display/ui/EchogramDialogQY210.h"
#include "display/ui/EchogramDialogRM30.h"
#include "display/ui/HistoryDialog.h"
#include "display/ui/PrintDlg.h"
#include "display/ui/RangeBottomDialog.h"
#include "display/ui/RangeSlopeDialog.h"
#include "display/ui/RangeSurfaceDialog.h"
#include "display/ui/RangeTrawlDialog.h"
#include "engine/ui/BottomDetectorDialog.h"
#include "engine/ui/FishDialog.h"
#include "engine/ui/PingerDialog.h"
#include "engine/ui/SlopeDialog.h"
#include "engine/ui/TSDetectionDialog.h"
#include "outputs/ui/LX750Dialog.h"
#include "outputs/ui/QYNetDialog.h"
#include "outputs/ui/QYTritonDialog.h"
#include "program/tests/TestLinkSeam.h"
#include "program/tests/TestProgram.h"
#include "recording/ui/ReplayFileDialog.h"
#include "recording/ui/StoreDialog.h"
#include "recording/ui/StoreEchogram.h"
#include "sensors/ui/AdvancedNavigationDialog.h"
#include "sensors/ui/AnnotationDialog.h"
#include "sensors/ui/DepthOutputDialog.h"
#include "sensors/ui/EnvironmentDialog.h"
#include "sensors/ui/SensorSetup.h"
#include "sensors/ui/SvpGraph.h"
#include "seriallib/SercorTypes.h"
#include "seriallib/ui/ComOptionsDlg.h"
#include "transceivers/TransceiverDialogs.h"
#include "transceivers/ui/AdvancedTransceiverDialog.h"
#include "transceivers/ui/HXUNoContactDialog.h"
#include "transceivers/ui/HXUReprogramDialog.h"
#include "transceivers/ui/SearchNVU.h"
#include "transceivers/ui/TransceiverDialog.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace shelltest;
namespace fs = std::filesystem;
namespace cmd = app::cmd;

namespace {

const fs::path kHelp = ZELVAR_HELP_DIR;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text a reader sees on a page: no markup, entities read, white space
// folded.
QString PageText(const fs::path& page)
{
    QTextDocument document;
    document.setHtml(QString::fromStdString(ReadFile(page)));
    return document.toPlainText().simplified();
}

// The pages a page of the help links to.
std::vector<std::string> LinkedPages(const std::string& name)
{
    static const QRegularExpression href(R"re(href\s*=\s*"([^"#:]+\.html))re");
    std::vector<std::string> pages;
    const QString html = QString::fromStdString(ReadFile(kHelp / name));
    for (auto it = href.globalMatch(html); it.hasNext();)
        pages.push_back(it.next().captured(1).toStdString());
    return pages;
}

// A caption as the operator reads it: without its mnemonic marker, the
// colon or the dots that follow it, and folded white space.
QString Caption(QString text)
{
    text.remove(QRegularExpression("&(?=[^&])"));
    text = text.simplified();
    while (text.endsWith(':') || text.endsWith('.'))
        text.chop(1);
    return text.trimmed();
}

// The captions a dialog shows: its button, check box and radio button
// texts, its group titles, and its one-line labels that hold a word (a
// label holding only a number is a value, no caption). The dialog's OK,
// Cancel and Help are the same everywhere.
QStringList Captions(QDialog& dialog)
{
    static const QSet<QString> common = {"OK", "Ok", "Cancel", "Help", "Close"};
    QStringList captions;
    auto add = [&](const QString& raw) {
        const QString text = Caption(raw);
        if (text.isEmpty() || common.contains(text) || !text.contains(QRegularExpression("[A-Za-z]")))
            return;
        if (!captions.contains(text))
            captions << text;
    };
    // A button drawn as a picture is named by its accessible name.
    for (auto* button : dialog.findChildren<QAbstractButton*>())
        if (!qobject_cast<QDialogButtonBox*>(button->parentWidget()))
            add(button->text().isEmpty() ? button->accessibleName() : button->text());
    for (auto* group : dialog.findChildren<QGroupBox*>())
        add(group->title());
    for (auto* label : dialog.findChildren<QLabel*>())
        if (label->textFormat() != Qt::RichText && !label->text().contains('\n'))
            add(label->text());
    return captions;
}

struct Met
{
    std::string title;
    std::string page;  // the file name F1 asked for
    QStringList captions;
};

class ProgramHelpPages : public ::testing::Test
{
protected:
    ProgramHelpPages() { QtApp(); }

    void Start(const char* executable)
    {
        const std::string root = std::string("Software\\Zelvar\\EchoSounder\\") + executable + "\\1.0";
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const std::string folder = (env.Root() / "program").string();
        RegSetValueEx(key, "TrListPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                      static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
        program.reset();
        program = MakeProgram(TestProgramOptions({executable}));
        ASSERT_TRUE(program->Start());
        ASSERT_NE(program->Frame(), nullptr);
        program->HelpPages().Set(&askedPages);
    }

    // F1 pressed where the dialog has its focus, as the operator presses it;
    // the page the program asked for (the file name), or nothing.
    std::string PressF1(QDialog& dialog)
    {
        asked.clear();
        QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QTest::keyClick(target, Qt::Key_F1);
        WaitFor([&] { return !asked.empty(); }, 2000);
        return asked.empty() ? std::string() : fs::path(asked.back()).filename().string();
    }

    // Notes the dialog: F1's page and its captions.
    void Note(QDialog& dialog)
    {
        Met met{dialog.windowTitle().trimmed().toStdString(), PressF1(dialog), Captions(dialog)};
        met.captions.removeAll(dialog.windowTitle().trimmed());
        met_.push_back(met);
    }

    // A dialog of our own making, shown application-modal as the program
    // shows its dialogs, noted and closed.
    void Open(QDialog&& dialog) { Open(dialog); }
    void Open(QDialog& dialog)
    {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
        Note(dialog);
        dialog.hide();
    }

    // The program's own command: the modal dialogs it opens are noted and
    // cancelled, one inside another too.
    void Command(unsigned id, const std::function<void(QDialog&)>& within = {})
    {
        std::set<QDialog*> seen;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen.count(dialog))
                return;
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                // A question or a notice on the way is answered as it stands.
                seen.insert(dialog);
                box->done(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::Ok);
                return;
            }
            seen.insert(dialog);
            Note(*dialog);
            if (within && seen.size() == 1)
                within(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        closer.start();
        const std::size_t before = met_.size();
        program->Frame()->RunCommand(id);
        closer.stop();
        EXPECT_GT(met_.size(), before) << "command " << id << " opened no dialog";
    }

    ShellEnvironment env;
    std::vector<std::string> asked;
    CTestHelpPages askedPages{[this](const std::string& address) { asked.push_back(address); }};
    std::unique_ptr<app::CProgram> program;
    std::vector<Met> met_;
};

// The caption of each dialog and the page that the help table names for
// its id; the replay's file dialog is "Open", the serial component's port
// dialog carries the component's name.
const std::map<std::string, std::set<std::string>> kPageOfTitle = {
    {"Sound Velocity Profile", {"qor_svp_editor.html"}},
    {"Echogram", {"qor_echogram.html"}},
    {"Echogram Dialog", {"qor_echogram.html"}},
    {"Bottom Detector", {"qor_bottom_detector.html"}},
    {"Colour Scale", {"qor_colour_scale.html"}},
    {"Transceiver Settings", {"qor_transceiver_settings.html"}},
    {"Echo Trace", {"qor_echo_trace.html"}},
    {"Surface Range", {"qor_surface_range.html"}},
    {"Bottom Range", {"qor_bottom_range.html"}},
    {"Trawl Range", {"qor_trawl_range.html"}},
    {"Transceiver Installation", {"qor_transceiver_installation.html"}},
    {"Transceiver Installation Mode", {"qor_transceiver_installation.html"}},
    {"Operation", {"qor_operation.html"}},
    {"Operation Dialog", {"qor_operation.html"}},
    {"Layout", {"qor_layout.html"}},
    {"Open", {"qor_replay.html"}},
    {"Factory Settings", {"qor_factory_settings.html"}},
    {"Environment", {"qor_environment.html"}},
    {"Store", {"qor_store.html"}},
    {"Annotation", {"qor_annotation.html"}},
    {"History", {"qor_history.html"}},
    {"Trawl Interface", {"qor_trawl_interface.html"}},
    {"Printer and History", {"qor_print.html"}},
    {"Navigation Interface", {"qor_navigation_interface.html"}},
    {"Heave Sensor", {"qor_heave_sensor.html"}},
    {"Advanced Transceiver", {"qor_advanced_transceiver.html"}},
    {"Temperature Sensor", {"qor_temperature_sensor.html"}},
    {"Depth Output", {"qor_depth_output.html"}},
    {"Single Target Detection", {"qor_ts_detection_parameters.html"}},
    {"LX750", {"qor_lx750.html"}},
    {"Advanced Navigation", {"qor_advanced_navigation.html"}},
    {"Fish Select Dialog", {"qor_fish.html"}},
    {"Purse Seine", {"qor_purse_seine.html"}},
    {"Language", {"qor_language.html"}},
    {"Network Interface", {"qor_network_interface.html"}},
    {"Serial Interface", {"qor_serial_interface.html"}},
    {"Slope Range", {"qor_slope_range.html"}},
    {"Slope Settings", {"qor_slope_settings.html"}},
    {"Remote Display", {"qor_remote_display.html"}},
    {"Echogram Parameters - Normal", {"qor_store_echogram.html"}},
    {"Sensor Setup", {"qor_sensor_setup.html"}},
    {"Raw Data Interface", {"qor_classification_interface.html"}},
    {"Pinger Mode", {"qor_pinger_mode.html"}},
    {"Heading", {"qor_heading.html"}},
    {"Sound Velocity Probe", {"qor_svp_real_time_smart_sensor.html"}},
    {kSercorCaption, {"qor_rs232_setup.html"}},
};

TEST_F(ProgramHelpPages, F1InEveryDialogOpensItsPageWhichNamesEveryCaption)
{
    Start("QY310");
    // The dialogs of the objects the program makes, through its menus.
    for (unsigned id : {cmd::NAVIGATION, cmd::HEAVE, cmd::TEMPERATURE, cmd::HEADING, cmd::PURSE_SEINE,
                        cmd::SERIAL_INTERFACE, cmd::REMOTE_DISPLAY, cmd::SVP_DIALOG, cmd::OPERATION, cmd::HISTORY,
                        cmd::FILE_PRINT, cmd::NMEA_DEPTH, cmd::HW_STATUS})
        Command(id);
    Command(cmd::TRANSCEIVER);

    // The serial component's port dialog asks for its help as the component
    // does, by the registered message to every window.
    {
        CComOptions options;
        options.ports = {"COM1", "None"};
        options.help = [] { PostMessage(HWND_BROADCAST, RegisterWindowMessage(app::kHelpMessageName), 0x200C9, 0); };
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            Note(*dialog);
            dialog->reject();
        });
        CComOptionsDlg::Run(options, program->Frame());
    }

    // The dialogs that channels, documents and outputs open, made here with
    // their plain values.
    CEchogramDoc::SettingsDialogValues echogram;
    Open(CEchogramDialog(echogram));
    Open(CEchogramDialogQY210(echogram, CEchogramDoc::kQY210Template));
    Open(CEchogramDialogQY210(echogram, CEchogramDoc::kQY310Template));
    Open(CEchogramDialogRM30(echogram));
    ColorScaleDialogValues colours;
    Open(CColorScaleDialog(colours));
    Open(CColorScaleDialogQY210(colours));
    Open(CColorScaleDialogRM30(colours));
    Open(CBottomDetectorDialog(CBottomDetector::DialogValues{}));
    Open(CTransceiverDialog(TransceiverDialogValues{}));
    Open(CAdvancedTransceiverDialog(AdvancedTransceiverDialogValues{}));
    Open(CEchoTraceDialog(SounderModel::QY310, nullptr, nullptr));
    Open(CRangeSurfaceDialog(50.0, 0.0, false, false));
    Open(CRangeBottomDialog(10.0, 2.0));
    Open(CRangeTrawlDialog(5.0));
    Open(CRangeSlopeDialog(20.0));
    Open(CSlopeDialog(CSlope::DialogValues{}));
    Open(CTSDetectionDialog(CTSDetection::Settings{}));
    Open(CFishDialog(CFish::DialogValues{}));
    Open(CPingerDialog(SPingerDialogValues{}));
    Open(zv::recording::CReplayFileDialog(0, 0, 0, 0));
    Open(zv::recording::CStoreDialog(zv::recording::SStoreDialogValues{}));
    Open(zv::recording::CStoreEchogram(zv::recording::SStoreEchogramValues{}));
    Open(CAnnotationDialog(CAnnotation::Settings{}));
    Open(CDepthOutputDialog({"T38 38 kHz"}, CDepthOutputDialog::Values{}));
    SEnvironmentDialogValues environment;
    CNoEnvironmentLiveValues noLiveValues;
    Open(CEnvironmentDialog(environment, noLiveValues));
    SSvpEditRequest svp;
    Open(CSvpGraph(svp, SounderModel::QY310));
    Open(CSensorSetup(0.0, 0.0, 0.0, false));
    Open(CAdvancedNavigationDialog(CNavigation::Settings{}));
    Open(outputsui::CLX750Dialog(CLX750::DialogValues{}));
    Open(outputsui::CQYNetDialog(CQYNet::Settings{}, {}));
    Open(outputsui::CQYTritonDialog(CQYTriton::DialogValues{}));
    Open(CTransceiverInstallDlg(program->Installation(), [](int) { return QColor(Qt::white); }));
    Open(app::CLayoutDialog(app::ChannelDisplayTable{}, 0));
    Open(app::CFactorySettingsDialog());
    Open(app::CLanguageDialog(std::string(ZELVAR_PROGRAM_DIR) + "/Language/", 1033));

    // The trawl's sensor is the trawl models'; their operation dialog is
    // the one without the pinger's part.
    Start("RM30");
    Command(cmd::TRAWL);
    Command(cmd::OPERATION);
    EXPECT_EQ(met_.back().title, "Operation");
    program.reset();

    // The dialogs the help has no page of: F1 opens its default page.
    for (const char* title : {"NMEA Depth", "HW status"}) {
        const auto met = std::find_if(met_.begin(), met_.end(), [title](const Met& m) { return m.title == title; });
        if (met == met_.end())
            ADD_FAILURE() << "\"" << title << "\" was not met";
        else
            EXPECT_EQ(met->page, app::CHelp::kDefaultPage) << title;
    }

    std::set<std::string> pagesMet;
    for (const Met& met : met_) {
        SCOPED_TRACE("dialog \"" + met.title + "\"");
        const auto it = kPageOfTitle.find(met.title);
        if (it == kPageOfTitle.end()) {
            // A dialog of no page of its own (a question inside another
            // dialog) is no failure, but F1 must still lead somewhere.
            EXPECT_FALSE(met.page.empty()) << "F1 did nothing";
            continue;
        }
        EXPECT_TRUE(it->second.count(met.page)) << "F1 opened \"" << met.page << "\"";
        pagesMet.insert(met.page);
        const fs::path page = kHelp / met.page;
        if (!fs::is_regular_file(page)) {
            ADD_FAILURE() << page << " is not a page of the help";
            continue;
        }
        const QString text = PageText(page);
        for (const QString& caption : met.captions)
            EXPECT_TRUE(text.contains(caption)) << met.page << " does not name \"" << caption.toStdString() << "\"";
    }
    std::set<std::string> everyPage;
    for (const auto& [title, pages] : kPageOfTitle)
        everyPage.insert(pages.begin(), pages.end());
    for (const std::string& page : everyPage)
        EXPECT_TRUE(pagesMet.count(page)) << "no dialog of " << page << " was met";
}

// The windows a unit opens while the sounder starts have no page of their
// own: F1 in each opens the help's default page, the contents, and a page
// the contents lists tells of the window by its caption and names what it
// shows (the unit's name, address and versions aside).
TEST_F(ProgramHelpPages, F1InAStartWindowLeadsThroughTheContentsToItsPage)
{
    Start("QY310");
    const QString address = "127.0.0.2";
    const QString name = "HXU-H 1 0010F3A1B2C3";
    const QStringList values = {name, "HXU 2.1", "HXU 2.2"};
    CSearchNVU search(program->Frame());
    search.SetMessageText("Wait for response from " + address.toStdString());
    // Its text is set as it opens.
    QTimer::singleShot(0, &search, [&] {
        Note(search);
        search.reject();
    });
    search.exec();
    Open(CHXUNoContactDialog(name.toStdString(), program->Frame()));
    Open(CHXUReprogramDialog(name.toStdString(), values[1].toStdString(), values[2].toStdString(), program->Frame()));
    ASSERT_EQ(met_.size(), 3u);

    std::vector<std::string> listed;
    for (const std::string& page : LinkedPages(app::CHelp::kContentsPage))
        if (page != app::CHelp::kContentsPage && fs::is_regular_file(kHelp / page))
            listed.push_back(page);
    for (Met& met : met_) {
        SCOPED_TRACE("window \"" + met.title + "\"");
        EXPECT_EQ(met.page, app::CHelp::kDefaultPage) << "F1 opened";
        for (const QString& value : values)
            met.captions.removeAll(value);
        for (QString& caption : met.captions)
            caption = caption.remove(" " + address);
        const bool told = std::any_of(listed.begin(), listed.end(), [&](const std::string& page) {
            const QString text = PageText(kHelp / page);
            return text.contains(QString::fromStdString(met.title)) &&
                   std::all_of(met.captions.begin(), met.captions.end(),
                               [&](const QString& caption) { return text.contains(caption); });
        });
        EXPECT_TRUE(told) << "no page the contents lists names the window and "
                          << met.captions.join(", ").toStdString();
    }
}

// Every page of the help says something, and every link and picture of a
// page leads to a file of the help.
TEST(HelpPages, EveryPageHasContentAndItsLinksResolve)
{
    std::set<std::string> pages;
    for (const auto& entry : fs::directory_iterator(kHelp))
        if (entry.path().extension() == ".html")
            pages.insert(entry.path().filename().string());
    ASSERT_TRUE(pages.count(app::CHelp::kContentsPage));
    for (unsigned id = 0; id < 0x200; ++id) {
        const std::string page = app::CHelp::PageForContext(app::CHelp::kContextBase + id);
        if (!page.empty()) {
            EXPECT_TRUE(pages.count(page)) << page << " is missing";
        }
    }
    const QRegularExpression link(R"re((?:href|src)\s*=\s*"([^"]*)")re");
    for (const std::string& name : pages) {
        SCOPED_TRACE(name);
        const QString html = QString::fromStdString(ReadFile(kHelp / name));
        EXPECT_GE(PageText(kHelp / name).split(' ').size(), 120) << "a page of a few words";
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.startsWith('#') || target.contains("://") || target.startsWith("mailto:"))
                continue;
            const std::string file = target.section('#', 0, 0).toStdString();
            EXPECT_TRUE(fs::is_regular_file(kHelp / file)) << "link to " << target.toStdString();
        }
    }
    // Every page can be reached from the contents.
    std::set<std::string> reached = {app::CHelp::kContentsPage};
    std::vector<std::string> todo = {app::CHelp::kContentsPage};
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        for (const std::string& target : LinkedPages(name))
            if (pages.count(target) && reached.insert(target).second)
                todo.push_back(target);
    }
    for (const std::string& name : pages) {
        if (name != app::CHelp::kDefaultPage) {
            EXPECT_TRUE(reached.count(name)) << name << " is not reached from the contents";
        }
    }
}

}  // namespace
