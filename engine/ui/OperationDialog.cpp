/*
 * Builds the operation dialog over a copy of SOperationDialogValues: mode radios, ping-rate
 * radios, trigger, history and control check boxes. Models with pinger buttons get two extra rate
 * radios. Button handlers go through IOperationDialogLinks to choose replay files, read and set
 * the history path, remember a ping rate and ask whether recording is on. UpdateControls
 * recomputes which controls are enabled after each mode, file or HBX/simple pinger change.
 * accept() checks the interval, copies the widget states into the values and closes.
 */
#include "engine/ui/OperationDialog.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/DialogFields.h"
#include "app/widgets/FolderDlg.h"
#include "app/widgets/SpinButtonDoubleCtrl.h"
#include "base/AppIds.h"
#include "base/ModelTable.h"
#include "base/StringTable.h"
#include "engine/ui/SimplePingerSettingsDialog.h"
#include "platform/MessageDispatcher.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using widgets::WithId;

namespace {

// Indices into m_mode and m_rate. kMultiPulse and kPinger exist only when the model has pinger
// buttons, which are appended as the fourth and fifth rate radios.
constexpr int kNormal = 0, kReplay = 1;
constexpr int kMultiPulse = 3, kPinger = 4;

QCheckBox* Check(int id, const char* text, bool on)
{
    auto* box = WithId(new QCheckBox(text), id);
    box->setChecked(on);
    return box;
}

// A titled group of controls, one beside the other or one under the other.
QGroupBox* Group(const char* title, QBoxLayout::Direction direction, std::initializer_list<QWidget*> controls)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QBoxLayout(direction, box);
    for (QWidget* control : controls)
        layout->addWidget(control);
    return box;
}

}  // namespace

// The object name is the template number as text, chosen by whether the model has pinger buttons.
COperationDialog::COperationDialog(const SOperationDialogValues& values, IOperationDialogLinks& links, QWidget* parent)
    : QDialog(parent), m_values(values), m_links(links)
{
    const bool pinger = HasPingerButtons();
    setObjectName(QString::number(pinger ? kTemplateWithPinger : kTemplate));
    setWindowTitle(pinger ? "Operation Dialog" : "Operation");
    auto* grid = new QGridLayout(this);

    m_mode = {WithId(new QRadioButton("Normal"), 1031), WithId(new QRadioButton("Replay"), 1038)};
    auto* files = WithId(new QPushButton("Files..."), 1125);
    grid->addWidget(Group("Mode", QBoxLayout::TopToBottom, {m_mode[kNormal], m_mode[kReplay], files}), 0, 0);

    auto* rateBox = new QGroupBox("Ping Rate");
    auto* rateLayout = new QGridLayout(rateBox);
    // The order of m_rate defines the stored rate value: 0 maximum, 1 single step, 2 interval,
    // then 3 multi pulse and 4 pinger mode. The interval field sits on row 2, beside its radio.
    m_rate = {WithId(new QRadioButton("Maximum"), 1032), WithId(new QRadioButton("Single Step"), 1039),
              WithId(new QRadioButton("Interval:"), 1040)};
    if (pinger) {
        m_rate.push_back(WithId(new QRadioButton("Multi Pulse"), 1033));
        m_rate.push_back(WithId(new QRadioButton("Pinger Mode"), 1034));
    }
    m_interval = WithId(new QLineEdit(widgets::FormatNumber(m_values.interval, 2)), 1119);
    m_spin = WithId(new app::CSpinButtonDoubleCtrl, 1120);
    m_spin->SetBuddy(m_interval);
    m_spin->SetRangeDouble(2, 0.0, SOperationDialogValues::kLargestValue);
    m_intervalUnit = WithId(new QLabel("s"), 1537);
    for (std::size_t i = 0; i < m_rate.size(); ++i)
        rateLayout->addWidget(m_rate[i], int(i), 0);
    rateLayout->addWidget(m_interval, 2, 1);
    rateLayout->addWidget(m_spin, 2, 2);
    rateLayout->addWidget(m_intervalUnit, 2, 3);
    grid->addWidget(rateBox, 0, 1, 2, 1);

    m_externalTrigger = Check(1197, "Extern Trig", m_values.externalTrigger);
    m_sequence = Check(1199, "Sequential ", m_values.sequence);
    grid->addWidget(Group("Trigger", QBoxLayout::TopToBottom, {m_externalTrigger, m_sequence}), 1, 0);

    m_history = Check(1198, "Save", m_values.history);
    m_synchronise = Check(1361, "Synchronize with logfile", m_values.synchronise);
    auto* browse = WithId(new QPushButton("Browse..."), 1164);
    grid->addWidget(Group("History", QBoxLayout::LeftToRight, {m_history, m_synchronise, browse}), 2, 0, 1, 2);

    m_hbx = Check(1535, "HBX", m_values.hbx);
    m_simplePinger = Check(1536, "Simple Pinger", m_values.simplePinger);
    auto* settings = WithId(new QPushButton("Settings"), 1549);
    grid->addWidget(Group("Control", QBoxLayout::LeftToRight, {m_hbx, m_simplePinger, settings}), 3, 0, 1, 2);

    QDialogButtonBox* buttons = widgets::StandardButtons(this, false);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    grid->addWidget(buttons, 4, 0, 1, 2);

    // Initial selections are set after every radio exists. A stored rate with no button in this
    // template leaves the rate radios unchecked, and Rate() then keeps the stored value.
    widgets::SetCheckedIndex(m_mode, m_values.mode);
    widgets::SetCheckedIndex(m_rate, m_values.rate);

    connect(files, &QPushButton::clicked, this, &COperationDialog::OnFiles);
    connect(browse, &QPushButton::clicked, this, &COperationDialog::OnBrowse);
    connect(settings, &QPushButton::clicked, this, &COperationDialog::OnSettings);
    // clicked fires only on user action, not when SetMode checks a radio in code.
    connect(m_mode[kNormal], &QRadioButton::clicked, this, [this] { UpdateControls(); });
    connect(m_mode[kReplay], &QRadioButton::clicked, this, [this] {
        // Replay wants files: without a list the file dialog comes at once.
        if (!m_values.files)
            OnFiles();
        UpdateControls();
    });
    // Both check boxes share one handler, which is told which box was clicked.
    for (QCheckBox* box : {m_hbx, m_simplePinger})
        connect(box, &QCheckBox::clicked, this, [this, box] { OnHbxOrSimplePinger(box); });
    UpdateControls();
}

bool COperationDialog::HasPingerButtons() const
{
    return ModelRow(m_values.model).hasPingerButtons;
}

// Anything other than Replay, including no radio checked, counts as normal.
int COperationDialog::Mode() const
{
    return widgets::CheckedIndex(m_mode) == kReplay ? kReplay : kNormal;
}

void COperationDialog::SetMode(int mode)
{
    widgets::SetCheckedIndex(m_mode, mode);
}

int COperationDialog::Rate() const
{
    const int checked = widgets::CheckedIndex(m_rate);
    // A rate this template has no button for stays as it was.
    return checked < 0 ? m_values.rate : checked;
}

// Normal mode can be chosen only when channels are installed. OK needs installed channels in
// normal mode and a file list in replay; with no channels and no files it is disabled in both
// modes.
void COperationDialog::UpdateControls()
{
    const bool normal = Mode() == kNormal;
    const bool installed = m_values.installedChannels > 0;
    m_mode[kNormal]->setEnabled(installed);
    m_externalTrigger->setEnabled(normal);
    m_sequence->setEnabled(normal);
    m_ok->setEnabled(normal ? installed : m_values.files.has_value());

    // HBX and the simple pinger pace the pings themselves.
    const bool ratesFree = !m_hbx->isChecked() && !m_simplePinger->isChecked();
    // Only the three rate radios every template has are listed here; the pinger-only radios are
    // handled below, because m_rate has no index 3 or 4 without them.
    for (QWidget* w :
         {static_cast<QWidget*>(m_rate[0]), static_cast<QWidget*>(m_rate[1]), static_cast<QWidget*>(m_rate[2]),
          static_cast<QWidget*>(m_interval), static_cast<QWidget*>(m_spin), m_intervalUnit})
        w->setEnabled(ratesFree);
    if (HasPingerButtons()) {
        // Multipulse follows live depths: not in replay.
        m_rate[kMultiPulse]->setEnabled(ratesFree && normal);
        // Pinger mode, unlike multi pulse, stays usable in replay but also needs pingerAvailable.
        m_rate[kPinger]->setEnabled(ratesFree && m_values.pingerAvailable);
    }
}

// The rate is remembered only when the first of the two boxes is switched on, and restored only
// when the last is switched off. Example: with interval (2) chosen, ticking HBX remembers 2;
// ticking Simple Pinger remembers nothing; unticking HBX changes nothing; unticking Simple Pinger
// restores 2.
void COperationDialog::OnHbxOrSimplePinger(QCheckBox* box)
{
    QCheckBox* other = box == m_hbx ? m_simplePinger : m_hbx;
    if (box->isChecked()) {
        if (!other->isChecked())
            m_links.RememberRate(Rate());
        // Recording stops when HBX takes over.
        if (box == m_hbx && m_links.IsRecording())
            ::PostMessage(::GetMainWindow(), WM_COMMAND, app::cmd::RECORD_TOGGLE, 0);
    } else if (!other->isChecked()) {
        widgets::SetCheckedIndex(m_rate, m_links.RememberedRate());
    }
    UpdateControls();
}

// The file dialog starts from the current list's loop, save-data and change-installation flags, or
// 1, 0, 0 without a list. A confirmed choice replaces the list entirely.
void COperationDialog::OnFiles()
{
    const CReplayFileList* list = m_values.files ? &*m_values.files : nullptr;
    int loop = list ? list->m_loop : 1;
    int saveData = list ? list->m_saveData : 0;
    int changeInstallation = list ? list->m_changeInstallation : 0;
    // changeSvp goes to the link as an int and is turned back into a bool only when the choice is
    // confirmed.
    int changeSvp = m_values.changeSvp ? 1 : 0;
    std::vector<std::string> paths;
    if (m_links.ChooseReplayFiles(this, loop, saveData, changeInstallation, changeSvp, paths)) {
        // newFiles is set on every confirmed choice, even one whose list ends up empty and is
        // dropped.
        m_values.newFiles = true;
        CReplayFileList chosen;
        chosen.m_loop = loop;
        chosen.m_saveData = saveData;
        chosen.m_changeInstallation = changeInstallation;
        m_values.changeSvp = changeSvp != 0;
        for (const std::string& path : paths)
            chosen.AddFileByTime(path);
        // Reset first, so a choice with no files clears the old list instead of keeping it.
        m_values.files.reset();
        if (!chosen.IsEmpty())
            m_values.files = std::move(chosen);
    }
    // This runs whether or not the choice was confirmed: with a list the dialog switches to
    // replay; without one it falls back to normal when channels are installed, else replay.
    if (m_values.files) {
        SetMode(kReplay);
        UpdateControls();
        m_ok->setFocus();
    } else {
        SetMode(m_values.installedChannels > 0 ? kNormal : kReplay);
        UpdateControls();
    }
}

void COperationDialog::OnBrowse()
{
    app::CFolderDlg dialog(this);
    const std::string title = app::Strings().Load(app::ids::SELECT_DIRECTORY);
    // A fallback title is used when the string table returns an empty string for the id.
    dialog.title = title.empty() ? "Unknown Title" : title;
    dialog.allowCreation = true;
    dialog.startPath = m_links.GetHistoryPath();
    dialog.selectedPath = dialog.startPath;
    // The history path changes only if the folder dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        m_links.SetHistoryPath(dialog.selectedPath);
}

// The simple pinger settings are written into m_values as soon as the settings dialog is accepted,
// not when this dialog's OK is pressed.
void COperationDialog::OnSettings()
{
    CSimplePingerSettingsDialog dialog(m_values.simplePingerInterval, m_values.simplePingerPulseLength,
                                       m_values.simplePingerSource, m_values.channelNames, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_values.simplePingerInterval = dialog.Interval();
    m_values.simplePingerPulseLength = dialog.PulseLength();
    m_values.simplePingerSource = dialog.Source();
}

// Only the interval is checked; if it is out of range, the dialog stays open. Files and simple
// pinger settings are already in m_values from the handlers.
void COperationDialog::accept()
{
    double interval = 0.0;
    if (!widgets::CheckRange(m_interval, 0.0, SOperationDialogValues::kLargestValue, interval))
        return;
    m_values.interval = interval;
    m_values.mode = Mode();
    m_values.rate = Rate();
    m_values.externalTrigger = m_externalTrigger->isChecked();
    m_values.history = m_history->isChecked();
    m_values.synchronise = m_synchronise->isChecked();
    m_values.sequence = m_sequence->isChecked();
    m_values.hbx = m_hbx->isChecked();
    m_values.simplePinger = m_simplePinger->isChecked();
    QDialog::accept();
}
