/*
 * Shows a unit's advanced transceiver settings as a read-only form, with only an OK button to
 * close it. Each control gets one line edit, filled from the values' text for that control.
 * Nothing typed is ever read back, since every edit is read-only.
 */
#include "transceivers/ui/AdvancedTransceiverDialog.h"

#include "app/widgets/DialogExchange.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CAdvancedTransceiverDialog::CAdvancedTransceiverDialog(const AdvancedTransceiverDialogValues& values, QWidget* parent)
    : QDialog(parent)
{
    using A = AdvancedTransceiverDialogValues;
    setObjectName("CAdvancedTransceiverDialog");
    setProperty("templateId", 212);
    setProperty("template", A::kTemplate);
    setWindowTitle("Advanced Transceiver");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Pairs each control with its label; the order of this table is the order of the form's rows.
    struct Row
    {
        A::Control id;
        const char* label;
    };
    static constexpr Row kRows[] = {
        {A::kFrequency, "Frequency (Hz)"},
        {A::kAngleOffsetAlongship, "Angle Offset alongship (degrees)"},
        {A::kAngleOffsetAthwartship, "Angle Offset athwartship (degrees)"},
        {A::kBeamWidthAlongship, "3dB Beam Width alongship (degrees)"},
        {A::kBeamWidthAthwartship, "3dB Beam Width athwartship (degrees)"},
        {A::kBeamType, "Beam Type"},
        {A::kBandwidth, "Bandwidth (Hz)"},
        {A::kGain, "Gain (dB)"},
        {A::kSampleInterval, "Sample Interval (m)"},
        {A::kSoundVelocity, "Sound Velocity (m/s)"},
        {A::kTwoWayBeamAngle, "Two-way Beam Angle (dB)"},
        {A::kAngleSensitivityAlongship, "Angle Sensitivity alongship"},
        {A::kAngleSensitivityAthwartship, "Angle Sensitivity athwartship"},
        {A::kAbsorption, "Absorption (dB/km)"},
    };
    // The row count must equal the control count, so adding a control without adding a row here
    // fails to compile.
    static_assert(std::size(kRows) == A::kCount);
    for (const Row& row : kRows) {
        // Each edit is tagged with its control through WithId and is owned by the dialog.
        auto* field = widgets::WithId(new QLineEdit(QString::fromStdString(values.Text(row.id)), this), row.id);
        field->setReadOnly(true);
        form->addRow(row.label, field);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
