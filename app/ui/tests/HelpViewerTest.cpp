// The help pages: in the desktop's browser when one opens them, else in the
// program's own window, which follows the links between the shipped pages.
#include "app/ui/HelpViewer.h"
#include "QtTestSupport.h"
#include "app/Help.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace app;
using namespace shelltest;

namespace {

const std::string kHelp = ZELVAR_HELP_DIR;

// Clicks the first link to href in the browser's page, as the user would:
// through its window, where a window that a modal dialog blocks gets no
// click.
bool ClickLink(QTextBrowser& browser, const QString& href)
{
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser.document());
            cursor.setPosition(fragment.position() + 1);
            browser.setTextCursor(cursor);
            browser.ensureCursorVisible();
            const QPoint at = browser.cursorRect(cursor).center();
            QWindow* window = browser.window()->windowHandle();
            if (!window)
                return false;
            const QPoint inWindow = browser.viewport()->mapTo(browser.window(), at);
            QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
            return true;
        }
    }
    return false;
}

// A viewer whose desktop keeps what it is asked to open and answers with
// browserOpens.
struct HelpViewer : ::testing::Test
{
    HelpViewer() { QtApp(); }
    std::unique_ptr<CHelpViewer> Viewer(bool browserOpens)
    {
        return std::make_unique<CHelpViewer>([this, browserOpens](const QUrl& url) {
            external.push_back(url);
            return browserOpens;
        });
    }
    // F1 in the application-modal dialog "Layout", once it is up: the
    // contents page shown in the own window.
    void ContentsFromAModalDialog(QDialog& dialog, CHelpViewer& viewer, QTextBrowser*& window)
    {
        dialog.setWindowTitle("Layout");
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
        viewer.Show(CHelp::Address(kHelp, CHelp::kContentsPage));
        window = viewer.Window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    }
    std::vector<QUrl> external;
};

TEST_F(HelpViewer, ABrowserThatOpensThePageIsLeftToShowIt)
{
    auto viewer = Viewer(true);
    viewer->Show(CHelp::Address(kHelp, "qor_layout.html"));
    ASSERT_EQ(external.size(), 1u);
    EXPECT_EQ(external[0], QUrl::fromLocalFile(QString::fromStdString(kHelp + "/qor_layout.html")));
    EXPECT_EQ(viewer->Window(), nullptr);
}

TEST_F(HelpViewer, WithoutABrowserThePagesShowInTheOwnWindowAndItsLinksAreFollowed)
{
    auto viewer = Viewer(false);
    viewer->Show(CHelp::Address(kHelp, CHelp::kContentsPage));
    QTextBrowser* window = viewer->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->source().fileName(), "Contents.html");
    EXPECT_EQ(window->windowTitle(), "Echosounder Help");
    EXPECT_EQ(external.size(), 1u);  // the browser was asked first

    ASSERT_TRUE(ClickLink(*window, "qor_layout.html"));
    ASSERT_TRUE(WaitFor([&] { return window->source().fileName() == "qor_layout.html"; }));
    EXPECT_TRUE(window->toPlainText().contains("Layout"));
    EXPECT_EQ(external.size(), 1u);  // followed here, not handed on
    Screenshot(*window, "help-window");

    // The next request reuses the window.
    viewer->Show(CHelp::Address(kHelp, "qor_echogram.html"));
    EXPECT_EQ(viewer->Window(), window);
    EXPECT_EQ(window->source().fileName(), "qor_echogram.html");
}

// F1 in an application-modal dialog: the page opens beside the dialog and
// its links can be followed while the dialog is still up; once the dialog
// has gone, the window stays usable.
TEST_F(HelpViewer, TheWindowIsUsableBesideTheModalDialogItWasAskedFrom)
{
    auto viewer = Viewer(false);
    QDialog dialog;
    (new QVBoxLayout(&dialog))->addWidget(new QLabel("Channel 1", &dialog));
    QTextBrowser* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(ContentsFromAModalDialog(dialog, *viewer, window));
    ASSERT_TRUE(ClickLink(*window, "qor_layout.html"));
    EXPECT_TRUE(WaitFor([&] { return window->source().fileName() == "qor_layout.html"; }))
        << "the link was not followed while the dialog was up";
    EXPECT_TRUE(dialog.isVisible());

    dialog.reject();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(window->isVisible()) << "the page outlives the dialog";
    ASSERT_TRUE(ClickLink(*window, "Contents.html"));
    EXPECT_TRUE(WaitFor([&] { return window->source().fileName() == "Contents.html"; }));
}

// However small the screen, the own window opens whole inside it, on the
// screen of the dialog it was asked from.
TEST_F(HelpViewer, TheOwnWindowOpensInsideTheScreen)
{
    auto viewer = Viewer(false);
    QDialog dialog;
    QTextBrowser* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(ContentsFromAModalDialog(dialog, *viewer, window));
    const QRect room = dialog.screen()->availableGeometry();
    EXPECT_EQ(window->screen(), dialog.screen());
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << "the window " << window->frameGeometry().top() << " to " << window->frameGeometry().bottom()
        << " on a screen of " << room.top() << " to " << room.bottom();
    EXPECT_GE(window->height(), std::min(400, room.height() / 2)) << "a readable height";
    dialog.reject();
}

// The case above on a screen lower than the window would be: this test
// program runs it again on an offscreen screen of 1024 x 600 pixels.
TEST(HelpViewerSmallScreen, TheOwnWindowOpensInsideAScreenLowerThanItsSize)
{
    const QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string config = (std::filesystem::path(temporary.path().toStdString()) / "screen.json").string();
    std::ofstream(config) << R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0,
        "width": 1024, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string command = "QT_QPA_PLATFORM='offscreen:configfile=" + config + "' /proc/" +
                                std::to_string(::getpid()) +
                                "/exe --gtest_filter=HelpViewer.TheOwnWindowOpensInsideTheScreen 2>&1";
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string said;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;)
        said.append(buffer, n);
    const int status = ::pclose(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
}

TEST_F(HelpViewer, LinksOutOfTheHelpGoToTheDesktopAndAMissingPageIsSaid)
{
    const QTemporaryDir temporary;  // a folder of this test's own
    ASSERT_TRUE(temporary.isValid());
    const std::filesystem::path folder = temporary.path().toStdString();
    std::ofstream(folder / "page.html") << "<html><body><a href=\"https://example.invalid/x\">out</a></body></html>";
    auto viewer = Viewer(false);
    viewer->Show((folder / "page.html").string());
    ASSERT_NE(viewer->Window(), nullptr);
    ASSERT_TRUE(ClickLink(*viewer->Window(), "https://example.invalid/x"));
    ASSERT_TRUE(WaitFor([&] { return external.size() == 2; }));
    EXPECT_EQ(external[1], QUrl("https://example.invalid/x"));
    EXPECT_EQ(viewer->Window()->source().fileName(), "page.html");

    // A page that is not there is never handed to a browser.
    const std::string missing = (folder / "nowhere.html").string();
    viewer->Show(missing);
    EXPECT_EQ(external.size(), 2u);
    EXPECT_TRUE(viewer->Window()->toPlainText().contains(QString::fromStdString(missing)));
}

}  // namespace
