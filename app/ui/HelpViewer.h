// Shows the program's help pages: in the desktop's browser when one opens
// them, else in a window of the program's own, which follows the links
// between the shipped pages and hands any other link to the desktop.
#pragma once

#include "app/HelpPageViewer.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <string>

class QScreen;

namespace app {

class CHelpViewer final : public IHelpPageViewer
{
public:
    // Opens an address outside the program; false when nothing could.
    using ExternalOpener = std::function<bool(const QUrl&)>;

    explicit CHelpViewer(ExternalOpener openExternally = {});
    ~CHelpViewer();
    CHelpViewer(const CHelpViewer&) = delete;
    CHelpViewer& operator=(const CHelpViewer&) = delete;

    // The page at this address (a file of the help folder).
    void Show(const std::string& address) override;

    // The own window; null until a page was shown in it.
    QTextBrowser* Window() const { return m_window; }

    // Closes the own window: it goes when the main frame goes, whatever
    // dialog it was opened from.
    void Close();

private:
    void ShowInWindow(const QUrl& page);
    // The new window's size and place: whole inside the screen's room.
    void PlaceInside(const QScreen* screen);

    ExternalOpener m_openExternally;
    QPointer<QTextBrowser> m_window;
};

}  // namespace app
