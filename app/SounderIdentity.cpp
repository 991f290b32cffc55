/*
 * Decides the model once from the started name: a model's own name picks it, the generic name
 * reads the machine-wide SounderName setting, and any other name ends in a message box and false.
 * Both accepted paths take the menu ids from the model's row.
 */
#include "app/SounderIdentity.h"

#include "app/SounderModel.h"
#include "base/EchosounderError.h"
#include "base/RegistrySupport.h"
#include "base/StringTable.h"
#include "platform/MessageBox.h"

namespace app {

std::string CSounderIdentity::FileVersionText() const
{
    return ZELVAR_FILE_VERSION;
}

bool CSounderIdentity::Select(const std::string& argv0)
{
    const std::string exeName = ExecutableModelName(argv0);
    // Set before the check so the message box below carries it as caption.
    m_programName = exeName;
    if (auto type = ModelFromExecutableName(exeName)) {
        m_model = *type;
        m_sounderName = ModelRow(*type).name;
    } else {
        if (exeName != kGenericExecutableName) {
            ::MessageBox(0, "Illegal Echosounder Executable File Name", m_programName.c_str(), MB_ICONSTOP);
            return false;
        }
        // The generic name reads the model from the machine-wide settings,
        // and never writes the value there.
        CRegistrySupport machine;
        // Stays the model when the key cannot be opened; the root keys are closed either way.
        std::string value = "QY310";
        if (machine.OpenMachineRootKey("Zelvar\\EchoSounder\\"))
            machine.GetString(CRegistrySupport::MachineRootKey(), "", "SounderName", value, FALSE);
        machine.CloseRootKeys();
        auto named = ModelFromSounderName(value);
        if (!named)
            ECHOSOUNDER_FATAL_ERROR("Illegal Echosounder Name '%s'", value.c_str());
        m_model = *named;
        // On this path the sounder name is the setting upper-cased, not the row's name.
        m_sounderName = ToUpperAscii(value);
    }
    const SounderModelRow& row = ModelRow(m_model);
    m_mainMenuId = row.mainMenu;
    m_channelMenuId = row.channelMenu;
    return true;
}

}  // namespace app
