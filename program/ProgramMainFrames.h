// Makes the application's main frame once the model is chosen, from its
// menu, with the links its messages and timers reach, and connects it to
// what shows on it: the display's views, the message boxes and the
// printing's two views.
//
// User-interface thread.
#pragma once

#include "app/MainFrameFactory.h"
#include "app/ui/MainFrame.h"

class CEnvironment;
class CPrinterView;

namespace app {

class CProgramDisplay;

class CProgramMainFrames final : public IMainFrameFactory
{
public:
    CProgramMainFrames(const CMainFrame::Links& links, CEnvironment& environment, CProgramDisplay& display,
                       CPrinterView& paperView, CPrinterView& historyView)
        : m_links(links),
          m_environment(environment),
          m_display(display),
          m_paperView(paperView),
          m_historyView(historyView)
    {}

    std::unique_ptr<IMainFrame> MakeMainFrame(CPelmaris& application, unsigned menuId) override;

private:
    const CMainFrame::Links m_links;
    CEnvironment& m_environment;
    CProgramDisplay& m_display;
    CPrinterView& m_paperView;
    CPrinterView& m_historyView;
};

}  // namespace app
