// F1 in a dialog opens the dialog's help page. A dialog names its resource
// id by its object name ("dialog_<id>" or the bare number) or, where the
// object name serves another purpose, by its "templateId" property; a
// "helpId" property names the dialog whose page it shares. The help context
// is 0x20000 plus that id; a dialog that names no id gets 0x20000, whose
// page is the help's default one. A dialog with the "ownHelp" property
// answers F1 itself.
#pragma once

#include "app/ContextHelp.h"
#include "base/RoleLink.h"

#include <QObject>

namespace app {

class CHelpKeyFilter : public QObject
{
    Q_OBJECT
public:
    // help: shows the page of a context.
    explicit CHelpKeyFilter(const TRoleLink<IContextHelp>& help, QObject* parent = nullptr)
        : QObject(parent), m_help(help)
    {}
    // The help context of a widget's dialog; 0 when it has none.
    static unsigned ContextOf(const QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TRoleLink<IContextHelp>& m_help;
};

}  // namespace app
