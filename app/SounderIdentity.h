// The model this program runs as, decided once at start-up from the name it
// was started by: the model, the sounder and program names and the model's
// menus; and the program's version. Everything that differs by model reads it here.
#pragma once

#include "base/AppIds.h"
#include "base/ModelTable.h"

#include <string>

namespace app {

class CSounderIdentity
{
public:
    // argv0 names the model (its link beside the executable), or is the
    // generic name, which reads the model from the machine-wide settings.
    // False, after a message box, for any other name.
    bool Select(const std::string& argv0);

    SounderModel Model() const { return m_model; }
    const std::string& SounderName() const { return m_sounderName; }
    const std::string& ProgramName() const { return m_programName; }
    // The program's version as its about box, records and peers show it.
    std::string FileVersionText() const;
    bool IsTotal() const { return IsTotalModel(m_model); }
    unsigned MainMenuId() const { return m_mainMenuId; }
    unsigned ChannelMenuId() const { return m_channelMenuId; }

private:
    std::string m_sounderName;
    std::string m_programName;
    SounderModel m_model = SounderModel::QY310;
    unsigned m_channelMenuId = 0;
    unsigned m_mainMenuId = IDR_MENU_QY;
};

}  // namespace app
