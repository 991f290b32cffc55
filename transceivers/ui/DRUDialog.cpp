/*
 * Builds the DRU debug dialog from a copy of its values: alarm buttons, an override check, two
 * group boxes of byte counts for the high and low channels, trace checks and default-table checks.
 * The constructor only fills the widgets. accept reads them all back into the copy, but only if
 * every count passes its limits, so Values stays as handed in after Cancel or after a count is
 * refused.
 */
#include "transceivers/ui/DRUDialog.h"

#include "app/widgets/DialogExchange.h"
#include "base/AppIds.h"
#include "transceivers/ui/AlarmButtons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using Values = DruDebugDialogValues;

// Ties one count's index in the values to its edit's label and object name.
struct CountField
{
    Values::Count count;
    const char* label;
    const char* name;
};

// Each channel's counts in the order of its group; the edits of the two
// channels share their labels.
constexpr CountField kHighFields[] = {{Values::kHighTotal, "Total Count:", "highTotal"},
                                      {Values::kHighHigh, "High Count:", "highHigh"},
                                      {Values::kHighPulse, "Pulse Count:", "highPulse"}};
constexpr CountField kLowFields[] = {{Values::kLowTotal, "Total Count:", "lowTotal"},
                                     {Values::kLowHigh, "High Count:", "lowHigh"},
                                     {Values::kLowPulse, "Pulse Count:", "lowPulse"}};

}  // namespace

CDRUDialog::CDRUDialog(const DruDebugDialogValues& values, QWidget* parent) : QDialog(parent), m_values(values)
{
    setObjectName("CDRUDialog");
    setWindowTitle("DRU Debug");
    auto* layout = new QVBoxLayout(this);

    QHBoxLayout* alarms = MakeAlarmButtons(this, app::cmd::DRU_ALARM_ON, app::cmd::DRU_ALARM_OFF);
    alarms->addStretch();
    layout->addLayout(alarms);

    m_override = new QCheckBox("Override Counters", this);
    m_override->setObjectName("overrideCounters");
    m_override->setChecked(values.overrideCounters);
    layout->addWidget(m_override);

    // Three digits and some room: the counts are bytes.
    const int editWidth = fontMetrics().horizontalAdvance("0000") + 16;
    // Builds one channel's group, and each edit lands in m_counts at its count's index. accept
    // reads every slot up to kCountCount, so between them the two tables have to fill each one.
    auto channel = [&](const char* title, const char* name, const CountField(&fields)[3]) {
        auto* box = new QGroupBox(title, this);
        box->setObjectName(name);
        auto* form = new QFormLayout(box);
        for (const CountField& f : fields) {
            const auto i = static_cast<std::size_t>(f.count);
            m_counts[i] = new QLineEdit(QString::number(values.counts[i]), box);
            m_counts[i]->setObjectName(f.name);
            m_counts[i]->setFixedWidth(editWidth);
            form->addRow(f.label, m_counts[i]);
        }
        return box;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(channel("HF", "highCounts", kHighFields), 0, 0);
    grid->addWidget(channel("LF", "lowCounts", kLowFields), 0, 1);

    auto* output = new QGroupBox("Output", this);
    output->setObjectName("output");
    auto* outputs = new QVBoxLayout(output);
    m_trace1 = new QCheckBox("TRACE 1", output);
    m_trace1->setObjectName("trace1");
    m_trace1->setChecked(values.trace1);
    m_trace2 = new QCheckBox("TRACE 2", output);
    m_trace2->setObjectName("trace2");
    m_trace2->setChecked(values.trace2);
    outputs->addWidget(m_trace1);
    outputs->addWidget(m_trace2);
    grid->addWidget(output, 1, 0);

    auto* translation = new QGroupBox("Default AD Translation", this);
    translation->setObjectName("defaultTranslation");
    auto* tables = new QVBoxLayout(translation);
    static constexpr const char* kTableLabels[2] = {"HF", "LF"};
    static constexpr const char* kTableNames[2] = {"defaultHigh", "defaultLow"};
    // One check per table, HF first; the label and the object name are picked by the same index.
    for (std::size_t i = 0; i < m_useDefault.size(); ++i) {
        m_useDefault[i] = new QCheckBox(kTableLabels[i], translation);
        m_useDefault[i]->setObjectName(kTableNames[i]);
        m_useDefault[i]->setChecked(values.useDefault[i]);
        // Without a loaded file the default table is all the channel has.
        m_useDefault[i]->setEnabled(values.loaded[i]);
        tables->addWidget(m_useDefault[i]);
    }
    grid->addWidget(translation, 1, 1);
    layout->addLayout(grid);

    layout->addWidget(widgets::StandardButtons(this, false));
}

void CDRUDialog::accept()
{
    // Counts are parsed into a local array first. The first count out of its range returns at
    // once, the dialog stays open, and m_values keeps all of its old fields, none of them
    // half-updated.
    std::array<int, Values::kCountCount> counts{};
    // Each count's lower limit comes from MinCount for its own index; the upper limit is shared by
    // all.
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (!widgets::TakeInt(m_counts[i], Values::MinCount(static_cast<int>(i)), Values::kMaxCount, counts[i]))
            return;
    // Only past this point is every count valid, so the whole set is stored together.
    m_values.overrideCounters = m_override->isChecked();
    m_values.counts = counts;
    m_values.trace1 = m_trace1->isChecked();
    m_values.trace2 = m_trace2->isChecked();
    for (std::size_t i = 0; i < m_useDefault.size(); ++i)
        m_values.useDefault[i] = m_useDefault[i]->isChecked();
    // Closes the dialog with Accepted only after the values are in place.
    QDialog::accept();
}
