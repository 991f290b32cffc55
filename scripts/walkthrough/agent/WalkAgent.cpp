// The walkthroughs' hands inside the program, for scripts/walkthrough.sh
// alone: a generic plug-in of Qt that the program loads when started with
//
//   QT_PLUGIN_PATH=<build>/scripts/walkthrough/plugins QT_QPA_GENERIC_PLUGINS=zvwalkagent:<folder>
//
// Every 50 ms it looks for the file "command" in <folder>: one line, which
// it takes away, carries out and answers in the file "reply" ("ok ..." or
// "no ..."; both files are written under another name and renamed, so that
// neither side reads half a line). What it presses is posted, never
// called, so that a press that opens a modal dialog does not hold it up:
//
//   menu TEXT          triggers the menu item TEXT of a visible window
//   item TEXT          answers "ok" while the menus hold the enabled item TEXT
//   click TEXT         clicks the enabled button TEXT (a modal dialog's first)
//   check TEXT         clicks the check box or radio button TEXT unless it is on
//   rows NAME          answers the row count of the list named NAME
//   row NAME N         makes row N of the list named NAME the current one
//   combo NAME N       chooses entry N of the combo box named NAME
//   file PATH          chooses PATH in the open file dialog and accepts it
//   window REGEX       answers "ok" while a window whose title matches is shown
//   press CLASS left|right   a mouse press in the middle of the first
//                            shown widget of class CLASS
//   pane PREFIX        a left press on the status pane whose text begins so
//   label REGEX        answers "ok" while a shown text matches REGEX
//   show               answers the shown windows' titles, buttons and texts
//
// Nothing of the program is changed by it: it acts only as a user would,
// through the widgets on the screen.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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

// The shown windows, a modal dialog first: what the user can reach.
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

template <class W>
W* FindShown(const std::function<bool(W*)>& fits)
{
    for (QWidget* window : ShownWindows()) {
        QList<W*> found = window->findChildren<W*>();
        if (auto* self = qobject_cast<W*>(window))
            found.prepend(self);
        for (W* w : found)
            if (w->isVisible() && fits(w))
                return w;
    }
    return nullptr;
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
            for (QWidget* window : ShownWindows())
                for (QMenuBar* bar : window->findChildren<QMenuBar*>())
                    for (QAction* menu : bar->actions())
                        if (menu->menu())
                            for (QAction* item : menu->menu()->actions())
                                if (Plain(item->text()) == rest && item->isEnabled()) {
                                    if (verb == "menu")
                                        QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
                                    return "ok";
                                }
            return "no menu item " + rest;
        }
        if (verb == "click" || verb == "check") {
            QAbstractButton* button = FindShown<QAbstractButton>(
                [&](QAbstractButton* b) { return b->isEnabled() && Plain(b->text()) == rest; });
            if (!button)
                return "no button " + rest;
            if (verb == "click" || !button->isChecked())
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return "ok";
        }
        const QStringList words = rest.split(' ');
        if (verb == "rows" || verb == "row") {
            auto* list = FindShown<QListWidget>([&](QListWidget* l) { return l->objectName() == words.value(0); });
            if (!list)
                return "no list " + words.value(0);
            if (verb == "rows")
                return "ok " + QString::number(list->count());
            const int row = words.value(1).toInt();
            if (row < 0 || row >= list->count())
                return "no row " + words.value(1);
            list->setCurrentRow(row);
            return "ok";
        }
        if (verb == "combo") {
            auto* combo = FindShown<QComboBox>([&](QComboBox* c) { return c->objectName() == words.value(0); });
            const int index = words.value(1).toInt();
            if (!combo || index < 0 || index >= combo->count())
                return "no combo entry " + rest;
            combo->setCurrentIndex(index);
            return "ok " + combo->currentText();
        }
        if (verb == "file") {
            auto* dialog = FindShown<QFileDialog>([](QFileDialog*) { return true; });
            if (!dialog)
                return QString("no file dialog");
            // As typed into the name field: the dialog's list may not have
            // read the folder yet, and a selection in it would be lost.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name)
                return QString("no file name field");
            name->setText(rest);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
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
            QWidget* widget = FindShown<QWidget>(
                [&](QWidget* w) { return QString(w->metaObject()->className()).endsWith(words.value(0)); });
            if (!widget)
                return "no widget " + words.value(0);
            PostPress(widget, words.value(1) == "right" ? Qt::RightButton : Qt::LeftButton);
            return "ok";
        }
        if (verb == "pane" || verb == "label") {
            const QRegularExpression pattern(rest);
            QLabel* label = FindShown<QLabel>([&](QLabel* l) {
                return verb == "pane" ? l->text().startsWith(rest) : pattern.match(l->text()).hasMatch();
            });
            if (!label)
                return "no label " + rest;
            if (verb == "pane")
                PostPress(label, Qt::LeftButton);
            return "ok " + label->text();
        }
        if (verb == "show") {
            QStringList shown;
            for (QWidget* window : ShownWindows()) {
                shown << "[" + window->windowTitle() + "]";
                for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                    if (b->isVisible())
                        shown << Plain(b->text());
                for (QLabel* l : window->findChildren<QLabel*>())
                    if (l->isVisible() && !l->text().isEmpty())
                        shown << "'" + l->text() + "'";
            }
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
