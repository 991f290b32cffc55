/*
 * Builds a channel's settings form from a copy of TransceiverDialogValues, keeps the readouts next
 * to the sliders in step with them, and builds the values back from the controls on request. The
 * sliders index the unit's tables: ten power steps and up to five pulse lengths, cut at the first
 * repeat. The pulse section exists only for the wide-band template, and there the FM check box and
 * the CW/FM radio pair mirror each other. Switching the pulse type re-ranges the resolution
 * slider. Values starts from the copy, so any field without a control passes through unchanged.
 */
#include "transceivers/ui/TransceiverDialog.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/DialogFields.h"
#include "app/widgets/SpinButtonDoubleCtrl.h"
#include "base/EchosounderError.h"
#include "platform/NumberText.h"
#include "transceivers/Transceiver.h"
#include "transceivers/ui/TransducerPlacementFields.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Speed of sound over two, cm/s: a pulse of t seconds spans t x 750 m.
constexpr double kHalfSoundCm = 750.0 * 100.0;

// Gives one stop per choice, 0 to positions-1; zero or fewer positions still leave a single stop
// at 0. The page step of 1 makes a click in the groove move one choice. setValue comes after
// setRange, so QSlider clamps the start into range.
QSlider* MakeSlider(const char* name, int positions, int position, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, std::max(positions - 1, 0));
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setValue(position);
    return slider;
}

// Returns the index of the entry closest to value. Because the comparison is strict, a tie keeps
// the earlier entry. table[0] is always read, so count must be at least 1. Example: 900 against
// {100, 500, 1000} gives 2.
int NearestIndex(double value, const double* table, int count)
{
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (std::abs(table[i] - value) < std::abs(table[best] - value))
            best = i;
    return best;
}

}  // namespace

// The frequency must equal a listed FM frequency exactly. A channel that already has FM keeps it
// at any frequency.
bool CTransceiverDialog::OffersFm(double frequency, bool fmChosen)
{
    return fmChosen || std::any_of(std::begin(TransceiverDialogValues::kFmFrequencies),
                                   std::end(TransceiverDialogValues::kFmFrequencies),
                                   [frequency](double f) { return frequency == f; });
}

// FM: 100 x 750 is the same half sound speed in cm, so the result is the whole first pulse's span
// times 0.25 x 2^p. For example, first pulse 0.000064 s at p=2 gives 0.012 x 100 x 4 = 4.8 cm. CW:
// the pulse's span divided by 4, 2 or 1. For example, 0.001 s gives 18.75 cm, so position 0 gives
// 4.6875 cm and position 2 gives 18.75 cm.
double CTransceiverDialog::Resolution(bool fm, int position, double pulseLength, double firstPulseLength)
{
    if (fm)
        return 100.0 * 0.25 * firstPulseLength * 750.0 * static_cast<double>(1 << std::clamp(position, 0, 4));
    static constexpr double kDivisors[kCwPositions] = {4.0, 2.0, 1.0};
    return pulseLength * 0.25 * kHalfSoundCm / kDivisors[std::clamp(position, 0, kCwPositions - 1)];
}

double CTransceiverDialog::FmPulseLength(int position, double pulseLength)
{
    return pulseLength * static_cast<double>(2 << std::clamp(position, 0, kFmPositions - 1));
}

// Only adjacent repeats are caught. For example, {a, b, c, c, c} gives 3, and a table with no
// repeat gives count. A count of 1 or less is returned as it is.
int CTransceiverDialog::TableLength(const double* table, int count)
{
    for (int i = 1; i < count; ++i)
        if (table[i] == table[i - 1])
            return i;
    return count;
}

CTransceiverDialog::~CTransceiverDialog() = default;

// The pulse-length count looks at the first five entries only.
CTransceiverDialog::CTransceiverDialog(const TransceiverDialogValues& values, QWidget* parent)
    : QDialog(parent),
      m_values(values),
      m_wideBand(values.templateId == TransceiverDialogValues::kTemplateWideBand),
      m_pulseCount(TableLength(values.pulseLengths, 5))
{
    setObjectName("CTransceiverDialog");
    setProperty("template", values.templateId);
    // Every form of the unit types shares the one page of the settings.
    setProperty("helpId", TransceiverDialogValues::kTemplate);
    setWindowTitle("Transceiver Settings");
    auto* layout = new QVBoxLayout(this);
    AddNames(layout);
    AddModes(layout);
    AddTransmit(layout);
    // Without this section, m_pulseType, m_resolution and m_resolutionText stay empty or null.
    // IsFm and UpdateTexts rely on that.
    if (m_wideBand)
        AddPulse(layout);
    AddPlacement(layout);
    CTransducerPlacementFields::AddButtons(this, layout, m_values.advanced);

    // The connections come after every section exists, because UpdateTexts reads all of them. The
    // call below fills the readouts for the starting positions.
    connect(m_power, &QSlider::valueChanged, this, [this] { UpdateTexts(); });
    connect(m_pulse, &QSlider::valueChanged, this, [this] { UpdateTexts(); });
    UpdateTexts();
}

void CTransceiverDialog::AddNames(QVBoxLayout* layout)
{
    auto* names = new QFormLayout;
    auto* channel = new QLineEdit(QString::fromStdString(m_values.channelName), this);
    channel->setObjectName("IDC_CHANNEL");
    channel->setReadOnly(true);
    names->addRow("Channel", channel);
    // The description is cut to kDescriptionLength characters; a shorter description is shown
    // whole.
    auto* type = new QLineEdit(QString::fromStdString(m_values.description.substr(0, kDescriptionLength)), this);
    type->setObjectName("IDC_TRANSDUCER_TYPE");
    type->setReadOnly(true);
    names->addRow("Transducer type", type);
    layout->addLayout(names);
}

void CTransceiverDialog::AddModes(QVBoxLayout* layout)
{
    auto* modes = new QGroupBox("Mode", this);
    auto* modeRow = new QHBoxLayout(modes);
    // The push order Active, Passive, Test is the mode index. Indexing m_mode by
    // CTransceiver::kTest and by m_values.mode counts on this order.
    for (const char* text : {"Active", "Passive", "Test"}) {
        auto* radio = new QRadioButton(text, modes);
        radio->setObjectName(QString("IDC_MODE_") + text);
        modeRow->addWidget(radio);
        m_mode.push_back(radio);
    }
    m_mode[CTransceiver::kTest]->setEnabled(m_values.testModeAllowed);
    widgets::SetCheckedIndex(m_mode, m_values.mode);
    layout->addWidget(modes);
}

void CTransceiverDialog::AddTransmit(QVBoxLayout* layout)
{
    auto* transmit = new QGroupBox("Transmit", this);
    auto* grid = new QGridLayout(transmit);
    // The power always has ten stops over powerSteps. A kept power that is not in the table starts
    // at its nearest step.
    m_power = MakeSlider("IDC_POWER", 10, NearestIndex(m_values.power, m_values.powerSteps, 10), transmit);
    m_powerText = new QLabel(transmit);
    m_powerText->setObjectName("IDC_POWER_TEXT");
    grid->addWidget(new QLabel("Power (W)", transmit), 0, 0);
    grid->addWidget(m_power, 0, 1);
    grid->addWidget(m_powerText, 0, 2);
    m_pulse =
        MakeSlider("IDC_PULSE_LENGTH", m_pulseCount,
                   CTransceiver::FindTableIndex(m_values.pulseLength, m_values.pulseLengths, m_pulseCount), transmit);
    m_pulseText = new QLabel(transmit);
    m_pulseText->setObjectName("IDC_PULSE_LENGTH_TEXT");
    grid->addWidget(new QLabel("Pulse length (ms)", transmit), 1, 0);
    grid->addWidget(m_pulse, 1, 1);
    grid->addWidget(m_pulseText, 1, 2);
    layout->addWidget(transmit);
}

void CTransceiverDialog::AddPulse(QVBoxLayout* layout)
{
    auto* pulse = new QGroupBox("Pulse", this);
    auto* pulseGrid = new QGridLayout(pulse);
    AddPulseChoices(pulse, pulseGrid);
    AddResolution(pulse, pulseGrid);
    layout->addWidget(pulse);

    // The starting state is set before the connections below, so seeding the check box and radios
    // runs neither lambda.
    const bool fm = m_values.fmPulse != 0;
    widgets::SetCheckedIndex(m_pulseType, fm ? 1 : 0);
    m_fmCheck->setChecked(fm);
    // Where FM is not offered, its radio, its check box, the resolution slider and both resolution
    // labels are greyed together. A channel already on FM keeps all of them enabled.
    const bool offered = OffersFm(m_values.frequency, fm);
    m_fmCheck->setEnabled(offered);
    m_pulseType[1]->setEnabled(offered);
    m_resolution->setEnabled(offered);
    for (QLabel* label : m_resolutionLabels)
        label->setEnabled(offered);
    // The check box and the pulse type are one choice.
    connect(m_fmCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_pulseType[on ? 1 : 0]->isChecked())
            return;
        m_pulseType[on ? 1 : 0]->setChecked(true);
    });
    // Only the FM radio is watched. It toggles both on and off, so a switch either way passes
    // through here.
    connect(m_pulseType[1], &QRadioButton::toggled, this, [this](bool on) {
        m_fmCheck->setChecked(on);
        UpdatePulseType();
    });
    connect(m_resolution, &QSlider::valueChanged, this, [this] { UpdateTexts(); });
}

void CTransceiverDialog::AddPulseChoices(QWidget* pulse, QGridLayout* pulseGrid)
{
    m_fmCheck = new QCheckBox("FM pulse", pulse);
    m_fmCheck->setObjectName("IDC_FM_PULSE");
    m_doubleRate = new QCheckBox("Double sample rate", pulse);
    m_doubleRate->setObjectName("IDC_DOUBLE_SAMPLE_RATE");
    m_doubleRate->setChecked(m_values.doubleSampleRate != 0);
    pulseGrid->addWidget(m_fmCheck, 0, 0);
    pulseGrid->addWidget(m_doubleRate, 0, 1);
    // The column counter also names the radios, so index 0 is CW and index 1 is FM, as IsFm and
    // AddPulse read them.
    int column = 0;
    for (const char* text : {"CW pulse", "FM pulse"}) {
        auto* radio = new QRadioButton(text, pulse);
        radio->setObjectName(column == 0 ? "IDC_CW" : "IDC_FM");
        pulseGrid->addWidget(radio, 1, column++);
        m_pulseType.push_back(radio);
    }
    auto* filters = new QGroupBox("CW filter", pulse);
    auto* filterRow = new QHBoxLayout(filters);
    // The push order Round, Flat is the filterType index.
    for (const char* text : {"Round", "Flat"}) {
        auto* radio = new QRadioButton(text, filters);
        radio->setObjectName(QString("IDC_FILTER_") + text);
        filterRow->addWidget(radio);
        m_filter.push_back(radio);
    }
    // Another filter type (a unit's own) stays as it is unless one is chosen.
    widgets::SetCheckedIndex(m_filter, m_values.filterType);
    pulseGrid->addWidget(filters, 2, 0, 1, 2);
}

void CTransceiverDialog::AddResolution(QWidget* pulse, QGridLayout* pulseGrid)
{
    // The slider starts where its value is nearest to the one kept.
    const bool fm = m_values.fmPulse != 0;
    // The range is set from the kept pulse type, not from the radios, which are not yet linked.
    m_resolution = MakeSlider("IDC_RESOLUTION", fm ? kFmPositions : kCwPositions, 0, pulse);
    double best = 1e300;
    // The scan keeps the position with the smallest distance, and a tie stays on the lower
    // position. FM compares FM pulse lengths; CW compares resolutions. Example: pulse 0.001 s with
    // a kept CW resolution of 9.4 cm gives 4.6875, 9.375 and 18.75, so the slider starts at
    // position 1.
    for (int p = 0; p <= m_resolution->maximum(); ++p) {
        const double d = fm ? std::abs(FmPulseLength(p, m_values.pulseLength) - m_values.fmPulseLength)
                            : std::abs(Resolution(false, p, m_values.pulseLength, m_values.pulseLengths[0]) -
                                       m_values.cwResolutionLength);
        if (d < best) {
            best = d;
            m_resolution->setValue(p);
        }
    }
    m_resolutionText = new QLabel(pulse);
    m_resolutionText->setObjectName("IDC_RESOLUTION_TEXT");
    // Both labels are kept so that AddPulse can grey them together with the slider.
    m_resolutionLabels = {new QLabel("Resolution (cm)", pulse), m_resolutionText};
    pulseGrid->addWidget(m_resolutionLabels[0], 3, 0);
    pulseGrid->addWidget(m_resolution, 3, 1);
    pulseGrid->addWidget(m_resolutionText, 3, 2);
}

void CTransceiverDialog::AddPlacement(QVBoxLayout* layout)
{
    auto* place = new QGroupBox("Transducer", this);
    auto* form = new QFormLayout(place);
    m_place = std::make_unique<CTransducerPlacementFields>(m_values, false, place, form);
    // The row appears only when the remark holds a value. Otherwise m_remark stays null, and
    // Values leaves the remark as it was.
    if (m_values.remark) {
        m_remark = new QLineEdit(QString::fromStdString(*m_values.remark), place);
        m_remark->setObjectName("IDC_REMARK");
        form->addRow("Remark", m_remark);
    }
    layout->addWidget(place);
}

bool CTransceiverDialog::IsFm() const
{
    // m_wideBand is tested first, so the empty m_pulseType of other templates is never indexed.
    return m_wideBand && m_pulseType[1]->isChecked();
}

double CTransceiverDialog::PulseLength() const
{
    // The clamp bounds the index to the five-entry table; the slider itself already stops at
    // m_pulseCount - 1.
    return m_values.pulseLengths[std::clamp(m_pulse->value(), 0, 4)];
}

void CTransceiverDialog::UpdatePulseType()
{
    // Going from FM at position 4 to CW pulls the value down to 2, which emits valueChanged. The
    // explicit UpdateTexts call below covers a switch where the value does not change.
    m_resolution->setRange(0, (IsFm() ? kFmPositions : kCwPositions) - 1);
    // FM is a choice of its own once made: its slider stays usable.
    m_resolution->setEnabled(OffersFm(m_values.frequency, IsFm()));
    UpdateTexts();
}

void CTransceiverDialog::UpdateTexts()
{
    const double power = m_values.powerSteps[std::clamp(m_power->value(), 0, 9)];
    m_powerText->setText(QString::fromStdString(CNumberText::Format("%.1f", power)));
    const double pulse = PulseLength();
    const bool fm = IsFm();
    // In ms. Under FM the readout is the FM pulse, for example 0.001 s at position 0 shows
    // "2.000". m_resolution is dereferenced only when fm is true, which needs the wide-band
    // controls.
    const double shownPulse = (fm ? FmPulseLength(m_resolution->value(), pulse) : pulse) * 1000.0;
    m_pulseText->setText(QString::fromStdString(CNumberText::Format("%.3f", shownPulse)));
    // The readout is null outside the wide-band form, so the resolution is skipped there.
    if (m_resolutionText) {
        const double resolution = Resolution(fm, m_resolution->value(), pulse, m_values.pulseLengths[0]);
        m_resolutionText->setText(QString::fromStdString(CNumberText::Format("%.1f", resolution)));
    }
}

void CTransceiverDialog::accept()
{
    // When the placement check fails, the dialog stays open.
    if (m_place->Check())
        QDialog::accept();
}

TransceiverDialogValues CTransceiverDialog::Values() const
{
    TransceiverDialogValues v = m_values;
    // The mode is overwritten only when CheckedIndex gives a non-negative index; otherwise the
    // kept mode stays.
    const int mode = widgets::CheckedIndex(m_mode);
    if (mode >= 0)
        v.mode = mode;
    v.power = m_values.powerSteps[std::clamp(m_power->value(), 0, 9)];
    v.pulseLength = PulseLength();
    m_place->Take(v);
    if (m_remark)
        v.remark = m_remark->text().toStdString();
    if (m_wideBand) {
        const bool fm = IsFm();
        v.fmPulse = fm ? 1 : 0;
        v.doubleSampleRate = m_doubleRate->isChecked() ? 1 : 0;
        const int filter = widgets::CheckedIndex(m_filter);
        if (filter >= 0)
            v.filterType = filter;
        // The resolution goes into resolutionLength and into the field of the chosen pulse type
        // only; the other type's field keeps its old value. The FM pulse length is recomputed from
        // the chosen pulse length.
        const double resolution = Resolution(fm, m_resolution->value(), v.pulseLength, m_values.pulseLengths[0]);
        v.resolutionLength = resolution;
        if (fm) {
            v.fmPulseLength = FmPulseLength(m_resolution->value(), v.pulseLength);
            v.fmResolutionLength = resolution;
        } else {
            v.cwResolutionLength = resolution;
        }
    }
    return v;
}
