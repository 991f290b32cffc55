// What pinger mode reaches of the running program: the settings folder and
// replay state of the application, the set-up dialog over the main frame,
// and the main frame's messages 0x481-0x484.
#pragma once

#include "engine/PingerMode.h"

#include <functional>

namespace app {

class CPelmaris;

class CProgramPingerHost final : public IPingerModeHost
{
public:
    // The set-up dialog: a test's stand-in, or empty for the real one.
    CProgramPingerHost(CPelmaris& application, const std::function<bool(SPingerDialogValues&)>& dialog)
        : m_application(application), m_dialog(dialog)
    {}

    std::string GetSerializePath() override;
    bool IsReplaying() override;
    bool RunPingerDialog(SPingerDialogValues& values) override;
    void PostToFrame(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;

private:
    CPelmaris& m_application;
    const std::function<bool(SPingerDialogValues&)>& m_dialog;
};

}  // namespace app
