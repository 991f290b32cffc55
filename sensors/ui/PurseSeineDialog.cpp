/*
 * Shows one read-only depth field per net sensor, filled from the seine's StampSensor by
 * OnSensorValues. Depth-output settings are edited on m_working, a copy of the seine's settings
 * taken when the dialog is built, through the Depth Output sub-dialog. Run hands that copy to
 * StoreSettings only on OK; on Cancel the seine's StoreSettings is never called.
 */
#include "sensors/ui/PurseSeineDialog.h"

#include "app/widgets/DialogExchange.h"
#include "sensors/ui/DepthOutputDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPurseSeineDialog::CPurseSeineDialog(CPurseSeine& seine, QWidget* parent)
    : CSensorDialog(seine, "Purse Seine", parent), m_seine(seine), m_working(seine.GetSettings())
{
    setObjectName("dialog_purse_seine");
    setProperty("templateId", 222);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // ids[i] gives the control id of the i-th sensor's depth field.
    const int ids[] = {IDC_SENSOR1, IDC_SENSOR2, IDC_SENSOR3};
    for (int i = 0; i < INetSensors::kSensors; ++i) {
        grid->addWidget(new QLabel(QString("Sensor %1:").arg(i + 1), this), i, 0);
        m_depths[i] = widgets::WithId(new QLineEdit(this), ids[i]);
        m_depths[i]->setReadOnly(true);
        grid->addWidget(m_depths[i], i, 1);
    }
    layout->addLayout(grid);
    layout->addWidget(MakeMonitor(IDC_MONITOR));
    auto* row = new QHBoxLayout;
    row->addWidget(MakeClear(IDC_CLEAR));
    row->addStretch();
    row->addWidget(MakePortButton(IDC_PORT));
    auto* depthOutput = widgets::WithId(new QPushButton("Depth Output...", this), IDC_DEPTH_OUTPUT);
    connect(depthOutput, &QPushButton::clicked, this, [this] { OnDepthOutput(); });
    row->addWidget(depthOutput);
    layout->addLayout(row);
    layout->addWidget(widgets::StandardButtons(this, false));
    OnSensorChanged();
    // Fills the depth fields once at construction, so they show the current readings before the
    // first update arrives.
    OnSensorValues();
}

void CPurseSeineDialog::OnSensorValues()
{
    int states[INetSensors::kSensors];
    double depths[INetSensors::kSensors];
    // Each sensor gets a state and a depth. Only a kFresh state shows its depth, for example 12.34
    // as " 12.3 m"; any other state clears the field, so an old reading does not stay on screen.
    m_seine.StampSensor(states, depths);
    for (int i = 0; i < INetSensors::kSensors; ++i) {
        if (states[i] == INetSensors::kFresh)
            m_depths[i]->setText(QString::asprintf(" %.1f m", depths[i]));
        else
            m_depths[i]->clear();
    }
}

void CPurseSeineDialog::OnDepthOutput()
{
    // The DWORD flags go to the sub-dialog as bools and come back as 1 or 0. On Cancel the method
    // returns early and m_working keeps its earlier values.
    CDepthOutputDialog::Values values{m_working.DepthOutput != 0, m_working.DepthTelegram, m_working.CheckSum != 0,
                                      m_working.ChannelSource};
    if (!CDepthOutputDialog::Run(m_seine.GetChannelList(), values, this))
        return;
    m_working.DepthOutput = values.output ? 1 : 0;
    m_working.DepthTelegram = values.telegram;
    m_working.CheckSum = values.checksum ? 1 : 0;
    m_working.ChannelSource = values.channel;
}

int CPurseSeineDialog::Run(CPurseSeine& seine, QWidget* parent)
{
    CPurseSeineDialog dialog(seine, parent);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // Stores the edited copy, not the settings the seine held when the dialog opened.
    seine.StoreSettings(dialog.Working());
    return 1;
}
