/*
 * Builds a modal dialog that edits a copy of the bottom detector's values. The constructor fills
 * the widgets: two depth rows, each a slider plus a text field in the current depth unit, then
 * alarm and option check boxes, a reference combo box and a gain field. accept() checks each
 * number field and converts depths back to metres. It writes the results into the stored copy and
 * closes only if every check passes; otherwise the dialog stays open with nothing stored.
 */
#include "engine/ui/BottomDetectorDialog.h"

#include "app/widgets/DialogFields.h"
#include "base/DepthUnit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using widgets::CheckRange;
using widgets::FormatNumber;

// Uses the surface mode's range at the index equal to its range count as the upper bound for both
// depth rows and all four depth checks in accept(). Both places compare it with values already
// converted to the display unit.
double CBottomDetectorDialog::LargestDepth()
{
    return CDepthUnit::GetRange(CDepthUnit::GetRangeCount(CDepthUnit::kModeSurface), CDepthUnit::kModeSurface);
}

// Lays out label, slider, text field and unit label in columns 0 to 3 of the given row. It returns
// the text field and passes the slider back through the out parameter, so the caller keeps both.
QLineEdit* CBottomDetectorDialog::AddDepthRow(QGridLayout* grid, int row, const QString& label, const char* name,
                                              double metres, QSlider** slider)
{
    const double largest = LargestDepth();
    const double shown = CDepthUnit::FromMeters(metres);
    grid->addWidget(new QLabel(label, this), row, 0);
    auto* s = new QSlider(Qt::Horizontal, this);
    // Row widgets get names derived from the field's name, for example "IDC_MIN_DEPTH_SLIDER" and
    // "IDC_MIN_DEPTH_UNIT".
    s->setObjectName(QString(name) + "_SLIDER");
    s->setRange(0, static_cast<int>(std::lround(largest)));
    s->setSingleStep(1);
    // A page step is a twentieth of the range, but never less than 1: a largest depth of 500 gives
    // 25, and one of 15 gives 0, which is raised to 1.
    s->setPageStep(std::max(1, static_cast<int>(largest / 20.0)));
    // Only the slider's position is clamped. The text field still shows the unclamped depth, so a
    // stored value beyond the range fails the check in accept() unless it is edited or the slider
    // is moved.
    s->setValue(static_cast<int>(std::lround(std::clamp(shown, 0.0, largest))));
    grid->addWidget(s, row, 1);
    auto* edit = new QLineEdit(FormatNumber(shown, 0), this);
    edit->setObjectName(name);
    grid->addWidget(edit, row, 2);
    auto* unit = new QLabel(QString::fromStdString(CDepthUnit::GetUnitSymbol()), this);
    unit->setObjectName(QString(name) + "_UNIT");
    grid->addWidget(unit, row, 3);
    // The link runs one way: moving the slider writes a whole number into the field, but typing in
    // the field never moves the slider.
    connect(s, &QSlider::valueChanged, edit, [edit](int v) { edit->setText(FormatNumber(v, 0)); });
    *slider = s;
    return edit;
}

CBottomDetectorDialog::CBottomDetectorDialog(const CBottomDetector::DialogValues& values, QWidget* parent)
    : QDialog(parent), m_values(values)
{
    setObjectName("CBottomDetectorDialog");
    setProperty("templateId", 133);
    setWindowTitle("Bottom Detector");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Depth rows show whole units, while the alarm depths below show one decimal.
    m_minDepth = AddDepthRow(grid, 0, "Minimum Depth", "IDC_MIN_DEPTH", values.MinimumDepth, &m_minSlider);
    m_maxDepth = AddDepthRow(grid, 1, "Maximum Depth", "IDC_MAX_DEPTH", values.MaximumDepth, &m_maxSlider);

    const QString unit = QString::fromStdString(CDepthUnit::GetUnitSymbol());
    m_lost = new QCheckBox("Bottom Lost Warning", this);
    m_lost->setObjectName("IDC_BOTTOM_LOST");
    m_lost->setChecked(values.BottomLostWarning);
    grid->addWidget(m_lost, 2, 0, 1, 2);

    m_minAlarm = new QCheckBox("Min. Depth Alarm:", this);
    m_minAlarm->setObjectName("IDC_MIN_ALARM");
    m_minAlarm->setChecked(values.MinimumDepthAlarm);
    m_minAlarmDepth = new QLineEdit(FormatNumber(CDepthUnit::FromMeters(values.MinimumAlarmDepth), 1), this);
    m_minAlarmDepth->setObjectName("IDC_MIN_ALARM_DEPTH");
    grid->addWidget(m_minAlarm, 3, 0);
    grid->addWidget(m_minAlarmDepth, 3, 2);
    grid->addWidget(new QLabel(unit, this), 3, 3);

    m_maxAlarm = new QCheckBox("Max. Depth Alarm:", this);
    m_maxAlarm->setObjectName("IDC_MAX_ALARM");
    m_maxAlarm->setChecked(values.MaximumDepthAlarm);
    m_maxAlarmDepth = new QLineEdit(FormatNumber(CDepthUnit::FromMeters(values.MaximumAlarmDepth), 1), this);
    m_maxAlarmDepth->setObjectName("IDC_MAX_ALARM_DEPTH");
    grid->addWidget(m_maxAlarm, 4, 0);
    grid->addWidget(m_maxAlarmDepth, 4, 2);
    grid->addWidget(new QLabel(unit, this), 4, 3);

    grid->addWidget(new QLabel("Backstep Min. Level:", this), 5, 0);
    m_backstep = new QLineEdit(FormatNumber(values.BackstepLevel, 1), this);
    m_backstep->setObjectName("IDC_BACKSTEP");
    grid->addWidget(m_backstep, 5, 2);
    grid->addWidget(new QLabel(" dB", this), 5, 3);

    m_smoothing = new QCheckBox("Bottom Smoothing", this);
    m_smoothing->setObjectName("IDC_BOTTOM_SMOOTHING");
    m_smoothing->setChecked(values.BottomSmoothing);
    grid->addWidget(m_smoothing, 6, 0, 1, 2);
    m_alternative = new QCheckBox("Alternative Bottom Detector", this);
    m_alternative->setObjectName("IDC_ALTERNATIVE");
    m_alternative->setChecked(values.AlternativeDetector);
    grid->addWidget(m_alternative, 7, 0, 1, 2);

    m_secondLayer = new QCheckBox("Detect Second Layer Bottom", this);
    m_secondLayer->setObjectName("IDC_SECOND_LAYER");
    m_secondLayer->setChecked(values.SecondLayer);
    grid->addWidget(m_secondLayer, 8, 0, 1, 2);
    grid->addWidget(new QLabel("First Layer Refered to:", this), 9, 0);
    m_reference = new QComboBox(this);
    m_reference->setObjectName("IDC_REFERENCE");
    m_reference->setEditable(false);
    // Empty names are skipped, and no more items are added once the box holds kExternalSources
    // entries. Duplicate names are added as they come.
    for (const std::string& name : values.ReferenceChoices)
        if (!name.empty() && m_reference->count() < CBottomDetector::kExternalSources)
            m_reference->addItem(QString::fromStdString(name));
    // If the stored reference is not among the added items, findText gives -1 and the box starts
    // with no selection.
    const int current = m_reference->findText(QString::fromStdString(values.Reference));
    m_reference->setCurrentIndex(current);
    grid->addWidget(m_reference, 9, 1, 1, 2);
    grid->addWidget(new QLabel("Gain below reference depth", this), 10, 0);
    m_gain = new QLineEdit(FormatNumber(values.Gain, 2), this);
    m_gain->setObjectName("IDC_GAIN");
    grid->addWidget(m_gain, 10, 2);
    grid->addWidget(new QLabel(" dB", this), 10, 3);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CBottomDetectorDialog::accept()
{
    // Every bound here is in the display unit; depths are converted to metres only after all seven
    // checks have passed.
    const double largest = LargestDepth();
    double backstep, gain, minDepth, maxDepth, minAlarm, maxAlarm;
    // The minimum depth is checked again against the maximum: a window whose
    // top lies below its bottom would search nothing.
    if (!CheckRange(m_backstep, kBackstepMin, kBackstepMax, backstep) ||
        !CheckRange(m_gain, kGainMin, kGainMax, gain) || !CheckRange(m_minDepth, 0.0, largest, minDepth) ||
        !CheckRange(m_maxDepth, 0.0, largest, maxDepth) || !CheckRange(m_minDepth, 0.0, maxDepth, minDepth) ||
        !CheckRange(m_minAlarmDepth, 0.0, largest, minAlarm) || !CheckRange(m_maxAlarmDepth, 0.0, largest, maxAlarm))
        return;
    // Nothing is written until every check has passed, so a rejected entry leaves all stored
    // values as they were.
    m_values.MinimumDepth = CDepthUnit::ToMeters(minDepth);
    m_values.MaximumDepth = CDepthUnit::ToMeters(maxDepth);
    m_values.MinimumAlarmDepth = CDepthUnit::ToMeters(minAlarm);
    m_values.MaximumAlarmDepth = CDepthUnit::ToMeters(maxAlarm);
    m_values.BackstepLevel = backstep;
    m_values.Gain = gain;
    m_values.BottomLostWarning = m_lost->isChecked();
    m_values.MinimumDepthAlarm = m_minAlarm->isChecked();
    m_values.MaximumDepthAlarm = m_maxAlarm->isChecked();
    m_values.BottomSmoothing = m_smoothing->isChecked();
    m_values.AlternativeDetector = m_alternative->isChecked();
    m_values.SecondLayer = m_secondLayer->isChecked();
    // With no selection, for instance a reference missing from the choices that the user never
    // changed, an empty string is stored.
    m_values.Reference = m_reference->currentIndex() >= 0 ? m_reference->currentText().toStdString() : std::string();
    // Closing comes last, so the dialog closes only once the copy holds the new values.
    QDialog::accept();
}
