// Menu commands of the application object and the routing of commands.
#include "app/Pelmaris.h"
#include "base/DepthUnit.h"
#include "base/RegistrySupport.h"
#include "base/TemperatureUnit.h"

namespace app {

// Offers the command to each entry of commandTargets in list order, skipping null entries, and
// stops at the first that takes it; only when none does does the application's own OnCommand run.
// An earlier target therefore shadows a later one and the application for any id it handles.
bool CPelmaris::RouteCommand(unsigned id)
{
    for (ICommandTarget* target : commandTargets)
        if (target && target->OnCommand(id))
            return true;
    return OnCommand(id);
}

// The same routing as RouteCommand for menu state: the first target that answers decides the
// item's state, and the application's OnUpdateCommand is asked last.
bool CPelmaris::RouteUpdate(CCmdUI& ui)
{
    for (ICommandTarget* target : commandTargets)
        if (target && target->OnUpdateCommand(ui))
            return true;
    return OnUpdateCommand(ui);
}

// A settings id from the creation table always counts as handled, even when its object is absent
// or has no dialog, so no later target sees it.
bool CPelmaris::OnSensorCommand(unsigned id)
{
    const SensorObjectRow* row = FindSettingsCommand(sensorTable, id);
    if (!row)
        return false;
    // Each object opens its own dialog.
    if (CSensorObject* object = SensorObject(row->id); object && object->HasSettingsDialog())
        object->RunSettingsDialog();
    return true;
}

bool CPelmaris::OnUpdateSensorCommand(CCmdUI& ui)
{
    const SensorObjectRow* row = FindSettingsCommand(sensorTable, ui.id);
    if (!row)
        return false;
    const CSensorObject* object = SensorObject(row->id);
    // Greyed when the object is missing, when it has no dialog, or when its row forbids the dialog
    // during replay while replay runs.
    ui.Enable(object && object->HasSettingsDialog() && !(row->notWhileReplaying && IsReplaying()));
    return true;
}

// Checks run in a fixed order: stop, the depth and temperature unit ranges, the sensor settings
// ids, then the switch. An id that falls inside a unit range is taken as a unit before anything
// later sees it.
bool CPelmaris::OnCommand(unsigned id)
{
    if (id == cmd::STOP_SOUNDER) {
        m_operation->PostStop(0);
        return true;
    }
    if (id >= cmd::DEPTH_UNIT_FIRST && id <= cmd::DEPTH_UNIT_LAST) {
        // The unit is the offset into the range; DEPTH_UNIT_FIRST + 2 gives unit 2, which is
        // applied at once and saved as "Depth" under "Units".
        const int unit = static_cast<int>(id - cmd::DEPTH_UNIT_FIRST);
        CDepthUnit::SetUnit(unit);
        WriteDword("Units", "Depth", static_cast<DWORD>(unit));
        return true;
    }
    if (id >= cmd::TEMP_UNIT_FIRST && id <= cmd::TEMP_UNIT_LAST) {
        const int unit = static_cast<int>(id - cmd::TEMP_UNIT_FIRST);
        CTemperatureUnit::SetUnit(unit);
        WriteDword("Units", "Temperature", static_cast<DWORD>(unit));
        return true;
    }
    if (OnSensorCommand(id))
        return true;
    switch (id) {
    case cmd::HISTORY:
        // Without a history dialog the command is still consumed, so it does not reach any other
        // handler.
        if (!m_host->HasHistoryDialog())
            return true;
        m_host->OpenHistoryDialog();
        // The dialog's pictures may have changed what the screen shows.
        if (GetMainFrame())
            GetMainFrame()->ApplyColourScheme(GetMainFrame()->GetColourScheme());
        return true;
    case cmd::SECOND_LAYER:
        if (!m_host->HasEngineExtra(id))
            return true;
        // Toggles between 0 and 1; the host then gets the new state as a bool.
        secondLayer = !secondLayer;
        m_host->SetSecondLayer(secondLayer != 0);
        return true;
    case cmd::EXP_CALCULATION:
        if (!m_host->HasEngineExtra(id))
            return true;
        expCalculation = !expCalculation;
        m_host->SetExpCalculation(expCalculation != 0);
        return true;
    case cmd::FREQ_SWEEP:
        if (m_host->HasEngineExtra(id))
            m_host->FrequencySweep();
        return true;
    case cmd::DEBUG_TRACE:
        if (GetMainFrame()) {
            // Works on a copy, so a cancelled dialog leaves debugTrace as it was.
            auto switches = debugTrace;
            if (GetMainFrame()->RunDebugTraceDialog(switches))
                debugTrace = switches;
        }
        return true;
    case cmd::LANGUAGE:
        if (GetMainFrame()) {
            unsigned language = m_language;
            // ChangeLanguage runs only for a confirmed dialog that picked a different language;
            // when the load fails, m_language keeps its old value.
            if (GetMainFrame()->RunLanguageDialog(language) && language != m_language)
                ChangeLanguage(language);
        }
        return true;
    case cmd::ABOUT:
        if (GetMainFrame())
            GetMainFrame()->RunAboutBox();
        return true;
    case cmd::HELP_FINDER:
        // Help needs no main frame, so this command works before the frame exists.
        m_help->ShowHelp(0, CHelp::HELP_FINDER);
        return true;
    default:
        return false;
    }
}

bool CPelmaris::OnUpdateCommand(CCmdUI& ui)
{
    const unsigned id = ui.id;
    if (id == cmd::STOP_SOUNDER) {
        ui.Enable(GetEchoSounder() != nullptr);
        return true;
    }
    if (id == cmd::HISTORY) {
        ui.Enable(m_host->HasHistoryDialog());
        return true;
    }
    if (id == cmd::SECOND_LAYER) {
        // The second layer also needs a running echo sounder, while exponential calculation and
        // the frequency sweep depend only on the host's engine.
        ui.Enable(GetEchoSounder() != nullptr && m_host->HasEngineExtra(id));
        ui.SetCheck(secondLayer != 0);
        return true;
    }
    if (id == cmd::EXP_CALCULATION || id == cmd::FREQ_SWEEP) {
        ui.Enable(m_host->HasEngineExtra(id));
        if (id == cmd::EXP_CALCULATION)
            ui.SetCheck(expCalculation != 0);
        return true;
    }
    if (id >= cmd::DEPTH_UNIT_FIRST && id <= cmd::DEPTH_UNIT_LAST) {
        const int unit = static_cast<int>(id - cmd::DEPTH_UNIT_FIRST);
        ui.SetText(CDepthUnit::GetUnitName(unit));
        ui.SetCheck(CDepthUnit::GetUnit() == unit);
        return true;
    }
    if (id >= cmd::TEMP_UNIT_FIRST && id <= cmd::TEMP_UNIT_LAST) {
        const int unit = static_cast<int>(id - cmd::TEMP_UNIT_FIRST);
        ui.SetText(CTemperatureUnit::GetUnitName(unit));
        ui.SetCheck(CTemperatureUnit::GetUnit() == unit);
        return true;
    }
    if (OnUpdateSensorCommand(ui))
        return true;
    switch (id) {
    case cmd::DEBUG_TRACE:
    case cmd::LANGUAGE:
    case cmd::ABOUT:
    case cmd::HELP_FINDER:
        // Frame dialogs need the frame; the help finder stays enabled without it, matching
        // OnCommand.
        ui.Enable(GetMainFrame() != nullptr || id == cmd::HELP_FINDER);
        return true;
    default:
        return false;
    }
}

}  // namespace app
