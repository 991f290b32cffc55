// The walkthroughs' hands inside the program, for scripts/walkthrough.sh
// alone: a generic plug-in of Qt that the program loads when started with
//
//   QT_PLUGIN_PATH=<build>/scripts/walkthrough/plugins QT_QPA_GENERIC_PLUGINS=zvwalkagent:<folder>
//
// Every 50 ms it looks for the file "command" in <folder>: one line, which
// it takes away, carries out and answers in the file "reply" ("ok ...",
// "greyed ..." or "no ..."; both files are written under another name and
// renamed, so that neither side reads half a line). What it presses is
// posted, never called, so that a press that opens a modal dialog does not
// hold it up:
//
//   menu TEXT          drops the menus down, as a click on the menu bar does,
//                      and chooses the item TEXT; "greyed" when it is greyed
//   item TEXT          answers "ok" while the dropped-down menus hold the
//                      enabled item TEXT, "greyed" while they hold it greyed
//   click TEXT         clicks the button TEXT once it is enabled
//   check TEXT         clicks the check box or radio button TEXT unless it is
//                      on; "GROUP > TEXT" names the one in the box titled GROUP
//   rows NAME          answers the row count of the list named NAME
//   row NAME N         makes row N of the list named NAME the current one
//   combo NAME N|TEXT  chooses entry N, or the entry TEXT, of the combo box
//                      named NAME
//   file PATH          types PATH into the file dialog's name field (then
//                      "click Open" takes it, as a person does)
//   window REGEX       answers "ok" while a window whose title matches is shown
//   press CLASS left|right   a mouse press in the middle of the first
//                            shown widget of class CLASS
//   pane PREFIX        a left press on the status pane whose text begins so
//   label REGEX        answers "ok" while a shown text matches REGEX
//   show               answers the shown windows' titles, buttons and texts
//
// Nothing of the program is changed by it: it acts only as a user would,
// through the widgets on the screen. While a modal window is up, it alone
// takes presses; what cannot be reached is answered with what is in front.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

QString Plain(QString text)
{
    return text.remove('&').trimmed();
}

// The shown windows, a modal dialog first: what the user sees.
QList<QWidget*> ShownWindows()
{
    QList<QWidget*> windows;
    if (QWidget* modal = QApplication::activeModalWidget())
        windows.append(modal);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !windows.contains(w))
            windows.append(w);
    return windows;
}

// What the user can press: the modal window alone while one is up.
QList<QWidget*> ReachableWindows()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return {modal};
    return ShownWindows();
}

template <class W>
W* FindIn(const QList<QWidget*>& windows, const std::function<bool(W*)>& fits)
{
    for (QWidget* window : windows) {
        QList<W*> found = window->findChildren<W*>();
        if (auto* self = qobject_cast<W*>(window))
            found.prepend(self);
        for (W* w : found)
            if (w->isVisible() && fits(w))
                return w;
    }
    return nullptr;
}

// A shown widget that the user can press.
template <class W>
W* FindReachable(const std::function<bool(W*)>& fits)
{
    return FindIn<W>(ReachableWindows(), fits);
}

// A shown widget that the user can read.
template <class W>
W* FindShown(const std::function<bool(W*)>& fits)
{
    return FindIn<W>(ShownWindows(), fits);
}

// The title and texts of a window, as "show" answers them.
QString Describe(QWidget* window)
{
    QStringList shown;
    shown << "[" + window->windowTitle() + "]";
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible())
            shown << Plain(b->text());
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            shown << "'" + l->text() + "'";
    return shown.join('|');
}

// "no ..." and, when a modal window is in the way, what it shows.
QString Missing(const QString& what)
{
    QWidget* modal = QApplication::activeModalWidget();
    return "no " + what + (modal ? " (in front: " + Describe(modal) + ")" : QString());
}

// "GROUP > TEXT": the button TEXT in the box titled GROUP; else any TEXT.
bool ButtonFits(QAbstractButton* button, const QString& name)
{
    const qsizetype at = name.indexOf(" > ");
    if (at < 0)
        return Plain(button->text()) == name;
    if (Plain(button->text()) != name.mid(at + 3))
        return false;
    for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(up))
            return Plain(box->title()) == name.left(at);
    return false;
}

void PostPress(QWidget* widget, Qt::MouseButton button)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier));
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier));
}

// The menu item TEXT of the menu bars the user can reach, each menu brought
// up to date first as the window does when it drops the menu down: items
// are greyed or enabled only then, not while the menu is closed.
QAction* DroppedDownItem(const QString& text)
{
    for (QWidget* window : ReachableWindows())
        for (QMenuBar* bar : window->findChildren<QMenuBar*>())
            for (QAction* top : bar->actions())
                if (QMenu* menu = top->menu()) {
                    Q_EMIT menu->aboutToShow();
                    for (QAction* item : menu->actions())
                        if (!item->menu() && !item->isSeparator() && Plain(item->text()) == text)
                            return item;
                }
    return nullptr;
}

class CWalkAgent : public QObject
{
public:
    explicit CWalkAgent(const QString& folder) : m_folder(folder)
    {
        connect(&m_timer, &QTimer::timeout, this, &CWalkAgent::Poll);
        m_timer.start(50);
    }

private:
    void Poll()
    {
        QFile file(m_folder + "/command");
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QString line = QString::fromUtf8(file.readAll()).trimmed();
        file.close();
        file.remove();
        Answer(Carry(line));
    }

    void Answer(const QString& reply)
    {
        const QString path = m_folder + "/reply";
        QFile out(path + ".new");
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write((reply + "\n").toUtf8());
        out.close();
        QFile::remove(path);
        out.rename(path);
    }

    static QString Carry(const QString& line)
    {
        const qsizetype space = line.indexOf(' ');
        const QString verb = line.left(space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        if (verb == "menu" || verb == "item") {
            QAction* item = DroppedDownItem(rest);
            if (!item)
                return Missing("menu item " + rest);
            // A greyed item does nothing when clicked: the step that names
            // it is wrong, however the program would take the command.
            if (!item->isEnabled())
                return "greyed " + rest;
            if (verb == "menu")
                QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
            return "ok";
        }
        if (verb == "click" || verb == "check") {
            QAbstractButton* button =
                FindReachable<QAbstractButton>([&](QAbstractButton* b) { return ButtonFits(b, rest); });
            if (!button)
                return Missing("button " + rest);
            // A button may be greyed for a moment (until a choice is made):
            // asked again, as a person waits for it.
            if (!button->isEnabled())
                return "no enabled button " + rest;
            if (verb == "click" || !button->isChecked())
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return "ok";
        }
        const QStringList words = rest.split(' ');
        if (verb == "rows" || verb == "row") {
            auto* list = FindReachable<QListWidget>([&](QListWidget* l) { return l->objectName() == words.value(0); });
            if (!list)
                return Missing("list " + words.value(0));
            if (verb == "rows")
                return "ok " + QString::number(list->count());
            const int row = words.value(1).toInt();
            if (row < 0 || row >= list->count())
                return "no row " + words.value(1);
            list->setCurrentRow(row);
            return "ok";
        }
        if (verb == "combo") {
            auto* combo = FindReachable<QComboBox>([&](QComboBox* c) { return c->objectName() == words.value(0); });
            if (!combo)
                return Missing("combo box " + words.value(0));
            const QString entry = rest.mid(words.value(0).size() + 1);
            bool number = false;
            int index = entry.toInt(&number);
            if (!number)
                index = combo->findText(entry);
            if (index < 0 || index >= combo->count()) {
                QStringList entries;
                for (int i = 0; i < combo->count(); ++i)
                    entries << combo->itemText(i);
                return "no combo entry " + entry + " (offered: " + entries.join('|') + ")";
            }
            combo->setCurrentIndex(index);
            return "ok " + combo->currentText();
        }
        if (verb == "file") {
            auto* dialog = FindReachable<QFileDialog>([](QFileDialog*) { return true; });
            if (!dialog)
                return Missing("file dialog");
            // Typed into the name field: the dialog's list may not have
            // read the folder yet, and a selection in it would be lost.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name)
                return QString("no file name field");
            name->setText(rest);
            return "ok";
        }
        if (verb == "window") {
            const QRegularExpression pattern(rest);
            for (QWidget* window : ShownWindows())
                if (pattern.match(window->windowTitle()).hasMatch())
                    return "ok " + window->windowTitle();
            return "no window " + rest;
        }
        if (verb == "press") {
            QWidget* widget = FindReachable<QWidget>(
                [&](QWidget* w) { return QString(w->metaObject()->className()).endsWith(words.value(0)); });
            if (!widget)
                return Missing("widget " + words.value(0));
            PostPress(widget, words.value(1) == "right" ? Qt::RightButton : Qt::LeftButton);
            return "ok";
        }
        if (verb == "pane") {
            QLabel* label = FindReachable<QLabel>([&](QLabel* l) { return l->text().startsWith(rest); });
            if (!label)
                return Missing("pane " + rest);
            PostPress(label, Qt::LeftButton);
            return "ok " + label->text();
        }
        if (verb == "label") {
            const QRegularExpression pattern(rest);
            QLabel* label = FindShown<QLabel>([&](QLabel* l) { return pattern.match(l->text()).hasMatch(); });
            if (!label)
                return "no label " + rest;
            return "ok " + label->text();
        }
        if (verb == "show") {
            QStringList shown;
            for (QWidget* window : ShownWindows())
                shown << Describe(window);
            return "ok " + shown.join('|');
        }
        return "no such command: " + verb;
    }

    QString m_folder;
    QTimer m_timer;
};

}  // namespace

class CWalkAgentPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "walkagent.json")

public:
    QObject* create(const QString& key, const QString& folder) override
    {
        return key == "zvwalkagent" ? new CWalkAgent(folder) : nullptr;
    }
};

#include "WalkAgent.moc"
