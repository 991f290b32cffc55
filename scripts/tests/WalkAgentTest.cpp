// The walkthroughs' agent presses only what a person can press: a menu item
// as the window shows it once its menu has dropped down (the window greys or
// enables its items only then, not while the menu is closed), and nothing
// behind a modal window.
#include "testsupport/ui/QtTestApp.h"
#include "testsupport/ui/QtWait.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPluginLoader>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class WalkAgent : public ::testing::Test
{
protected:
    WalkAgent()
    {
        zv::test::QtTestApp();
        QPluginLoader loader(ZVWALKAGENT_PLUGIN);
        auto* plugin = qobject_cast<QGenericPlugin*>(loader.instance());
        EXPECT_NE(plugin, nullptr) << loader.errorString().toStdString();
        if (plugin)
            m_agent.reset(plugin->create("zvwalkagent", m_folder.path()));
    }

    // One command as walkthrough.sh hands it over; the agent's answer, or
    // "no answer".
    std::string Ask(const QString& command)
    {
        const QString reply = m_folder.filePath("reply");
        QFile::remove(reply);
        QFile out(m_folder.filePath("command.new"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((command + "\n").toUtf8());
        out.close();
        EXPECT_TRUE(out.rename(m_folder.filePath("command")));
        if (!zv::test::QtWaitUntil([&] { return QFile::exists(reply); }))
            return "no answer";
        QFile in(reply);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return QString::fromUtf8(in.readAll()).trimmed().toStdString();
    }

    // Runs the posted presses.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<QObject> m_agent;
};

// The window leaves "Store..." as it was built, enabled, and greys it only
// when its menu drops down: the agent sees it greyed and refuses the step
// that names it, as a person's click on it would do nothing.
TEST_F(WalkAgent, ByHandAGreyedMenuItemIsRefused)
{
    ASSERT_NE(m_agent, nullptr);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("&File");
    QAction* store = file->addAction("&Store...");
    bool allowed = false;
    QObject::connect(file, &QMenu::aboutToShow, [&] { store->setEnabled(allowed); });
    int triggered = 0;
    QObject::connect(store, &QAction::triggered, [&] { ++triggered; });
    window.show();

    EXPECT_EQ(Ask("item Store..."), "greyed Store...");
    EXPECT_EQ(Ask("menu Store..."), "greyed Store...");
    Settle();
    EXPECT_EQ(triggered, 0);

    allowed = true;
    store->setEnabled(false);  // left greyed while closed; enabled on the drop
    EXPECT_EQ(Ask("item Store..."), "ok");
    EXPECT_EQ(Ask("menu Store..."), "ok");
    EXPECT_TRUE(zv::test::QtWaitUntil([&] { return triggered == 1; }));
    EXPECT_EQ(Ask("menu Print..."), "no menu item Print...");
}

// While a modal question is up, the window behind it takes no press, and
// the answer says what is in front; its menu items are out of reach too.
TEST_F(WalkAgent, ByHandNothingBehindAModalWindowIsPressed)
{
    ASSERT_NE(m_agent, nullptr);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("&File");
    QAction* print = file->addAction("Print...");
    auto* apply = new QPushButton("Apply", &window);
    window.setCentralWidget(apply);
    int applied = 0, printed = 0;
    QObject::connect(apply, &QPushButton::clicked, [&] { ++applied; });
    QObject::connect(print, &QAction::triggered, [&] { ++printed; });
    window.show();

    QDialog question(&window);
    question.setWindowTitle("Question");
    auto* layout = new QVBoxLayout(&question);
    layout->addWidget(new QLabel("Really?", &question));
    auto* yes = new QPushButton("Yes", &question);
    layout->addWidget(yes);
    QObject::connect(yes, &QPushButton::clicked, &question, &QDialog::accept);
    question.open();
    ASSERT_TRUE(zv::test::QtWaitUntil([&] { return QApplication::activeModalWidget() == &question; }));

    EXPECT_EQ(Ask("click Apply"), "no button Apply (in front: [Question]|Yes|'Really?')");
    EXPECT_EQ(Ask("menu Print...").rfind("no menu item Print...", 0), 0u);
    EXPECT_EQ(Ask("label ^Really\\?$"), "ok Really?");
    EXPECT_EQ(Ask("click Yes"), "ok");
    EXPECT_TRUE(zv::test::QtWaitUntil([&] { return !question.isVisible(); }));
    EXPECT_EQ(Ask("click Apply"), "ok");
    EXPECT_TRUE(zv::test::QtWaitUntil([&] { return applied == 1; }));
    EXPECT_EQ(printed, 0);
}

}  // namespace
