#include "app/ui/HelpViewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QTextBrowser>
#include <QWindow>

namespace app {

CHelpViewer::CHelpViewer(ExternalOpener openExternally)
    : m_openExternally(openExternally ? std::move(openExternally)
                                      : ExternalOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{}

CHelpViewer::~CHelpViewer()
{
    delete m_window.data();
}

void CHelpViewer::Close()
{
    if (m_window)
        m_window->close();
}

void CHelpViewer::Show(const std::string& address)
{
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(address));
    // A page that is not there is said in the own window, never handed on.
    if (QFileInfo(page.toLocalFile()).isFile() && m_openExternally(page))
        return;
    ShowInWindow(page);
}

void CHelpViewer::PlaceInside(const QScreen* screen)
{
    // The window manager's title bar and borders come on top of the
    // window's own size; what is left of the screen takes the whole frame.
    constexpr QMargins kDecoration(8, 40, 8, 8);
    const QRect room = screen->availableGeometry().marginsRemoved(kDecoration);
    QRect placed(QPoint(), QSize(640, 720).boundedTo(room.size()));
    placed.moveCenter(room.center());
    m_window->setGeometry(placed);
}

void CHelpViewer::ShowInWindow(const QUrl& page)
{
    // Asked for from a modal dialog, the window belongs to that dialog for
    // the while, so that the page can be read and its links followed
    // beside it; by itself it is blocked by any modal dialog.
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == m_window)
        dialog = nullptr;
    if (!m_window) {
        m_window = new QTextBrowser;
        m_window->setObjectName("HelpWindow");
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        // Without a parent, so that it stays usable beside a modal dialog;
        // it never keeps the program running once the main frame is gone.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        // Whole on the screen the operator works on, however small.
        const QWidget* near = dialog ? dialog : QApplication::activeWindow();
        const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
        if (screen)
            PlaceInside(screen);
        // Links are followed here only between help pages.
        m_window->setOpenLinks(false);
        QObject::connect(m_window, &QTextBrowser::anchorClicked, m_window, [this](const QUrl& link) {
            const QUrl target = m_window->source().resolved(link);
            if (target.isLocalFile())
                ShowInWindow(target);
            else
                m_openExternally(target);
        });
        QObject::connect(m_window, &QTextBrowser::sourceChanged, m_window,
                         [this] { m_window->setWindowTitle(m_window->documentTitle()); });
    }
    const QString file = page.toLocalFile();
    if (QFileInfo(file).isFile()) {
        m_window->setSource(page);
    } else {
        m_window->setPlainText(QString("The help page %1 is missing.").arg(file));
        m_window->setWindowTitle("Help");
    }
    QWindow* modal = dialog ? dialog->window()->windowHandle() : nullptr;
    m_window->winId();
    m_window->windowHandle()->setTransientParent(modal);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace app
