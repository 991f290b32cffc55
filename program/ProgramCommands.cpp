/*
 * Offers each menu command, and each request to update its menu item, to a fixed chain of targets:
 * operation control, the transceiver installation, the environment, the two outputs and the
 * running sounder. The chain stops at the first target that returns true. A target that returns
 * false passes the id on, and if every target refuses, the caller handles it. Dialogs opened from
 * here are modal and parented to the main frame through DialogParent.
 */
#include "program/ProgramCommands.h"

#include "app/ui/FactorySettingsDialog.h"
#include "app/ui/LayoutDialog.h"
#include "app/ui/MainFrame.h"
#include "app/widgets/FolderDlg.h"
#include "program/BootServer.h"
#include "program/SounderHost.h"
#include "sensors/Environment.h"
#include "sensors/ui/AnnotationDialog.h"
#include "sounder/OperationControl.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/ui/TrInstModeDialog.h"

#include <QDir>

namespace app {

// The || stops at the first true, so the order matters: any id that operation control's own
// OnCommand accepts never reaches the installation, the outputs or the sounder.
bool CProgramCommands::OnCommand(unsigned id)
{
    // Of the printing document nothing exists yet; the network output has
    // no menu command; help is the application's.
    return OperationCommand(id) || InstallationCommand(id) || EnvironmentCommand(id) || OutputCommand(id) ||
           SounderCommand(id);
}

bool CProgramCommands::OnUpdateCommand(CCmdUI& ui)
{
    // Runs in the same order as OnCommand, so an item's enabled state comes from the same target
    // whose command it runs.
    return OperationUpdate(ui) || InstallationUpdate(ui) || EnvironmentUpdate(ui) || OutputUpdate(ui) ||
           SounderUpdate(ui);
}

QWidget* CProgramCommands::DialogParent() const
{
    // Null while there is no main frame.
    return MainFrameOf(m_application);
}

// ---------------------------------------------------------------------------
// Operation control

bool CProgramCommands::OperationCommand(unsigned id)
{
    // Only these four ids open dialogs here; every other id goes to operation control, and its
    // answer decides whether the chain goes on.
    switch (id) {
    case cmd::LAYOUT:
        OnLayout();
        return true;
    case cmd::FACTORY_SETTINGS:
        OnFactorySettings();
        return true;
    case cmd::NEW_USER:
        OnUser(true);
        return true;
    case cmd::LOAD_USER:
        OnUser(false);
        return true;
    default:
        return m_operation.OnCommand(id);
    }
}

bool CProgramCommands::OperationUpdate(CCmdUI& ui)
{
    // These ids are claimed without calling Enable, so their items keep whatever state they
    // already have.
    switch (ui.id) {
    case cmd::OPERATION:
    case cmd::LAYOUT:
    case cmd::FACTORY_SETTINGS:
    case cmd::NEW_USER:
    case cmd::LOAD_USER:
    case cmd::PLAY:
    case cmd::PAUSE:
        return true;
    default:
        return false;
    }
}

void CProgramCommands::OnLayout()
{
    COperationControl& operation = m_operation;
    std::array<COperationControl::ChannelDisplay, 8> inForce;
    int arrangement = 0;
    int extra = 0;
    // The channel displays in force, the arrangement and a further value are fetched in a single
    // call.
    operation.GetChannelDisplays(inForce, arrangement, extra);
    ChannelDisplayTable displays;
    // Copies each channel display into the dialog's table, turning the integer flags into bools.
    for (std::size_t n = 0; n < displays.size(); ++n)
        displays[n] = {inForce[n].bExists != 0, inForce[n].bShown != 0, inForce[n].sShortChannelID,
                       inForce[n].sLongChannelID};
    // The dialog opens on the arrangement in force; only Accepted applies the new arrangement and
    // the checked channels, and Cancel leaves the layout as it was.
    CLayoutDialog dialog(displays, arrangement, DialogParent());
    if (dialog.exec() == QDialog::Accepted)
        operation.ApplyLayout(dialog.Arrangement(), dialog.Checked());
}

void CProgramCommands::OnFactorySettings()
{
    CFactorySettingsDialog dialog(DialogParent());
    // The factory settings are posted rather than applied here, and only after the dialog is
    // accepted.
    if (dialog.exec() == QDialog::Accepted)
        COperationControl::PostFactorySettings();
}

void CProgramCommands::OnUser(bool create)
{
    COperationControl& operation = m_operation;
    CFolderDlg dialog(DialogParent());
    // The create flag changes only the title and whether the dialog may make a new folder; the
    // label and button texts stay the same.
    dialog.title = create ? "New User" : "Load User";
    dialog.labelText = "Create User";
    dialog.buttonText = "New User";
    dialog.allowCreation = create;
    dialog.startPath = operation.GetProfilesFolder();
    // The selection starts on the profiles folder itself.
    dialog.selectedPath = dialog.startPath;
    // Makes the profiles folder, with any missing parents, before the dialog opens, so the dialog
    // has a folder to start in on first use; if the folder already exists, nothing changes.
    QDir().mkpath(QString::fromStdString(dialog.startPath));
    if (dialog.exec() == QDialog::Accepted)
        operation.SelectUserProfile(dialog.selectedPath);
}

// ---------------------------------------------------------------------------
// The transceiver installation

bool CProgramCommands::InstallationCommand(unsigned id)
{
    CTransceiverInstallation& installation = m_installation;
    switch (id) {
    case cmd::TRANSCEIVER: {
        CTrInstModeDialog dialog(DialogParent());
        // The mode dialog's result is not read; the command counts as handled either way.
        dialog.exec();
        return true;
    }
    case cmd::INSPECT_INSTALLATION:
        installation.RunInstallation(0);
        return true;
    case cmd::RESTART_FROM_INSTALLATION:
        // The stop before it deleted the sounder; it runs again on what is
        // installed now.
        installation.RunInstallation(1);
        // The boot server's units are refreshed after the installation has run again and before
        // any restart is posted.
        m_bootServer.UpdateUnits();
        // A restart is posted only if at least one transceiver is installed; with none, nothing is
        // posted.
        if (installation.GetTransceiverCount() > 0)
            COperationControl::PostRestart();
        return true;
    default:
        return false;
    }
}

bool CProgramCommands::InstallationUpdate(CCmdUI& ui)
{
    // All three installation ids are always claimed, and this update never disables them.
    return ui.id == cmd::TRANSCEIVER || ui.id == cmd::INSPECT_INSTALLATION || ui.id == cmd::RESTART_FROM_INSTALLATION;
}

// ---------------------------------------------------------------------------
// Environment

bool CProgramCommands::EnvironmentCommand(unsigned id)
{
    if (id != cmd::ENVIRONMENT)
        return false;
    // The command is claimed even without a dialog, so it goes no further down the chain;
    // EnvironmentUpdate greys the item in that case.
    if (m_environment.HasDialog())
        m_environment.OnEnvironment();
    return true;
}

bool CProgramCommands::EnvironmentUpdate(CCmdUI& ui)
{
    if (ui.id != cmd::ENVIRONMENT)
        return false;
    CEnvironment& environment = m_environment;
    // Enabled only while the dialog exists and the environment allows the command in the current
    // replay state.
    ui.Enable(environment.HasDialog() && environment.IsEnvironmentCommandEnabled(m_application.IsReplaying()) != 0);
    return true;
}

// ---------------------------------------------------------------------------
// The post-processing and raw-data outputs

namespace {
bool IsOutputCommand(unsigned id)
{
    // Any other id passes by without the application being asked.
    return id == cmd::LX750 || id == cmd::RAW_DATA;
}
}  // namespace

bool CProgramCommands::OutputCommand(unsigned id)
{
    // If the application refuses one of these ids, the chain goes on to the sounder.
    return IsOutputCommand(id) && m_application.OnSensorCommand(id);
}

bool CProgramCommands::OutputUpdate(CCmdUI& ui)
{
    return IsOutputCommand(ui.id) && m_application.OnUpdateSensorCommand(ui);
}

// ---------------------------------------------------------------------------
// The running sounder

bool CProgramCommands::SounderCommand(unsigned id)
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    // Without a sounder, every remaining id is refused.
    if (!sounder)
        return false;
    // The recorder sees each id before the cases below, so it can take any of them, STORE
    // included.
    if (IPingRecorder* recorder = sounder->GetRecorder(); recorder && recorder->OnCommand(id))
        return true;
    switch (id) {
    case cmd::STORE:
        // During replay, STORE is claimed but does nothing, which matches its greyed item.
        if (!m_application.IsReplaying())
            m_sounderHost.OnStore();
        return true;
    case cmd::ECHOGRAM_STORAGE:
        m_sounderHost.OnEchogramStorage();
        return true;
    case cmd::EVENT_ANNOTATION:
        if (CAnnotation* annotation = sounder->GetAnnotation())
            annotation->OnEvent();
        return true;
    case cmd::ANNOTATION:
        // During replay, or without an annotation object, the dialog does not open, yet the
        // command is still claimed.
        if (CAnnotation* annotation = sounder->GetAnnotation(); annotation && !m_application.IsReplaying())
            CAnnotationDialog::Run(*annotation, DialogParent());
        return true;
    default:
        return sounder->OnCommand(id);
    }
}

bool CProgramCommands::SounderUpdate(CCmdUI& ui)
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    switch (ui.id) {
    case cmd::STORE:
    case cmd::ANNOTATION:
        // Enabled only under the conditions the command itself checks for a store or an annotation
        // dialog.
        ui.Enable(sounder && !m_application.IsReplaying());
        return true;
    case cmd::ECHOGRAM_STORAGE:
        ui.Enable(sounder && sounder->GetRecorder());
        return true;
    default:
        // Without a sounder, every other id is refused here.
        return sounder && sounder->OnUpdateCommand(ui);
    }
}

}  // namespace app
