/*
 * Builds a GEO channel's settings form: a sample-interval slider over the unit's sampleIntervals
 * table cut at its first repeat, a readout in microseconds, and the transducer placement fields
 * with their turn. The shared buttons follow. OK is refused until the placement fields pass their
 * check. Values copies the values handed in and overwrites only the interval and what the
 * placement fields take.
 */
#include "transceivers/ui/TransceiverDialogGeo.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/DialogFields.h"
#include "app/widgets/SpinButtonDoubleCtrl.h"
#include "base/EchosounderError.h"
#include "transceivers/Transceiver.h"
#include "transceivers/ui/TransceiverDialog.h"
#include "transceivers/ui/TransducerPlacementFields.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

CTransceiverDialogGeo::~CTransceiverDialogGeo() = default;

CTransceiverDialogGeo::CTransceiverDialogGeo(const GeoTransceiverDialogValues& values, QWidget* parent)
    : QDialog(parent), m_values(values)
{
    setObjectName("CTransceiverDialogGeo");
    setProperty("template", GeoTransceiverDialogValues::kTemplate);
    // Every form of the unit types shares the one page of the settings.
    setProperty("helpId", TransceiverDialogValues::kTemplate);
    setWindowTitle("Transceiver Settings");
    auto* layout = new QVBoxLayout(this);

    // Only the first five entries count. For example, {a, b, c, c, c} gives three stops.
    const int count = CTransceiverDialog::TableLength(values.sampleIntervals, 5);
    m_interval = new QSlider(Qt::Horizontal, this);
    m_interval->setObjectName("IDC_SAMPLE_INTERVAL");
    m_interval->setRange(0, count - 1);
    m_interval->setPageStep(1);
    m_interval->setTickPosition(QSlider::TicksBelow);
    m_interval->setValue(CTransceiver::FindTableIndex(values.sampleInterval, values.sampleIntervals, count));
    m_intervalText = new QLabel(this);
    m_intervalText->setObjectName("IDC_SAMPLE_INTERVAL_TEXT");
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel("Sample interval (us)", this));
    intervalRow->addWidget(m_interval);
    intervalRow->addWidget(m_intervalText);
    layout->addLayout(intervalRow);

    auto* form = new QFormLayout;
    m_place = std::make_unique<CTransducerPlacementFields>(values, true, this, form);
    layout->addLayout(form);
    CTransducerPlacementFields::AddButtons(this, layout, m_values.advanced);

    // Each slider move rewrites the readout, and the call below fills it for the starting
    // position.
    connect(m_interval, &QSlider::valueChanged, this, [this] { UpdateText(); });
    UpdateText();
}

void CTransceiverDialogGeo::UpdateText()
{
    char text[64];
    // The clamp bounds the index to the five-entry table. Seconds are shown as whole microseconds,
    // for example 0.000024 s shows "24".
    std::snprintf(text, sizeof text, "%.0f", m_values.sampleIntervals[std::clamp(m_interval->value(), 0, 4)] * 1e6);
    m_intervalText->setText(QString::fromLatin1(text));
}

void CTransceiverDialogGeo::accept()
{
    // When the placement check fails, the dialog stays open.
    if (m_place->Check())
        QDialog::accept();
}

GeoTransceiverDialogValues CTransceiverDialogGeo::Values() const
{
    GeoTransceiverDialogValues v = m_values;
    // The same clamped entry is taken as the one the readout shows.
    v.sampleInterval = m_values.sampleIntervals[std::clamp(m_interval->value(), 0, 4)];
    m_place->Take(v);
    return v;
}
