// The program's main window: the main frame once start-up has made it, and
// its window handle, where messages for the user-interface thread go (0
// before the frame exists and after it is gone).
#pragma once

#include "app/MainFrameInterface.h"
#include "platform/WinTypes.h"

#include <memory>

namespace app {

class CMainWindow
{
public:
    IMainFrame* GetMainFrame() const { return m_frame.get(); }
    HWND GetMainWindow() const { return m_frame ? m_frame->GetSafeHwnd() : 0; }

    void Set(std::unique_ptr<IMainFrame> frame) { m_frame = std::move(frame); }
    void Reset() { m_frame.reset(); }

private:
    std::unique_ptr<IMainFrame> m_frame;
};

}  // namespace app
