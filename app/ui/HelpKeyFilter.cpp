#include "app/ui/HelpKeyFilter.h"

#include "app/Help.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace app {

unsigned CHelpKeyFilter::ContextOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (!qobject_cast<const QDialog*>(o))
            continue;
        if (o->property("ownHelp").toBool())
            return 0;
        bool ok = false;
        for (const char* property : {"helpId", "templateId"}) {
            const unsigned id = o->property(property).toUInt(&ok);
            if (ok && id != 0)
                return CHelp::kContextBase + id;
        }
        QString name = o->objectName();
        if (name.startsWith("dialog_"))
            name = name.mid(7);
        const unsigned id = name.toUInt(&ok);
        // A dialog without an id has the bare base as its context, which no
        // page has: F1 opens the help at its default page.
        return CHelp::kContextBase + (ok ? id : 0);
    }
    return 0;
}

bool CHelpKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        if (const unsigned context = ContextOf(watched)) {
            m_help->ShowContextHelp(context);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
