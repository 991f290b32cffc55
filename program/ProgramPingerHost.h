// What pinger mode reaches of the running program: the settings folder, the
// replay state, the set-up dialog over the main frame,
// and the main frame's messages 0x481-0x484.
#pragma once

#include "engine/PingerMode.h"

#include <functional>

namespace app {

class CApplicationPaths;
class CMainWindow;
class CReplayState;

class CProgramPingerHost final : public IPingerModeHost
{
public:
    // The set-up dialog: a test's stand-in, or empty for the real one.
    CProgramPingerHost(const CApplicationPaths& paths, const CReplayState& replay, const CMainWindow& mainWindow,
                       const std::function<bool(SPingerDialogValues&)>& dialog)
        : m_paths(paths), m_replay(replay), m_mainWindow(mainWindow), m_dialog(dialog)
    {}

    std::string GetSerializePath() override;
    bool IsReplaying() override;
    bool RunPingerDialog(SPingerDialogValues& values) override;
    void PostToFrame(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;

private:
    const CApplicationPaths& m_paths;
    const CReplayState& m_replay;
    const CMainWindow& m_mainWindow;
    const std::function<bool(SPingerDialogValues&)>& m_dialog;
};

}  // namespace app
