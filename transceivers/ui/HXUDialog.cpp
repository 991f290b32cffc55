/*
 * Shows the first HXU's alarm buttons and one check per debug flag; a check starts ticked when its
 * flag is non-zero. Values builds fresh flags from the checks each time it is called, 1 for
 * checked and 0 otherwise. It therefore reflects whatever is ticked at that moment, including
 * after Cancel.
 */
#include "transceivers/ui/HXUDialog.h"

#include "base/AppIds.h"
#include "transceivers/ui/AlarmButtons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CHXUDialog::CHXUDialog(const HxuDebugDialogValues& values, QWidget* parent) : QDialog(parent)
{
    setObjectName("CHXUDialog");
    setWindowTitle("HXU Debug Dialog");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeAlarmButtons(this, app::cmd::HXU_ALARM_ON, app::cmd::HXU_ALARM_OFF));
    auto* note = new QLabel("Warning: This dialog is only valid for the first HXU if several installed!", this);
    note->setWordWrap(true);
    layout->addWidget(note);
    // Label i belongs to flag i and to the check named flag plus i; for example, flag0 is Debug
    // Mode.
    static constexpr const char* kLabels[HxuDebugDialogValues::kFlagCount] = {
        "Debug Mode", "TRACE 1", "TRACE 2", "TRACE 3", "TRACE 4", "TRACE 5", "TRACE 6"};
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        m_checks[i] = new QCheckBox(kLabels[i], this);
        m_checks[i]->setObjectName(QString("flag%1").arg(i));
        m_checks[i]->setChecked(values.flags[i] != 0);
        layout->addWidget(m_checks[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

HxuDebugDialogValues CHXUDialog::Values() const
{
    HxuDebugDialogValues v;
    for (std::size_t i = 0; i < m_checks.size(); ++i)
        v.flags[i] = m_checks[i]->isChecked() ? 1 : 0;
    return v;
}
