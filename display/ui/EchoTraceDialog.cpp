/*
 * Builds the echo-trace settings dialog: a presentation choice of histogram, echo trace or both, a
 * size-scale choice, and buttons for TS detection and calibration. The sounder model's table row
 * decides which controls show. Models without echo-trace calibration lose both buttons, and models
 * with a fixed scale lose the scale group. ShowValues puts m_presentation and m_sizeScale into the
 * radio buttons, and accept reads them back. The calibration button also depends on which channels
 * of the calibration link are already flagged.
 */
#include "display/ui/EchoTraceDialog.h"

#include "app/widgets/DialogExchange.h"
#include "base/ModelTable.h"
#include "display/ui/EchoTraceDialogs.h"
#include "engine/Channel.h"
#include "platform/MessageBox.h"
#include "platform/SystemMessage.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using widgets::WithId;

CEchoTraceDialog::CEchoTraceDialog(SounderModel model, CChannel* channel, displayui::IEchoTraceCalibration* calibration,
                                   QWidget* parent)
    : QDialog(parent), m_model(model), m_channel(channel), m_calibrationLink(calibration)
{
    setWindowTitle("Echo Trace");
    setProperty("templateId", kTemplate);
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    layout->addLayout(groups);

    auto* presentation = WithId(new QGroupBox("   Presentation  ", this), IDC_PRESENTATION_GROUP);
    auto* presentationLayout = new QVBoxLayout(presentation);
    // The buttons are stored in display order, so a button's position in m_presentations is the
    // index kept in m_presentation: Histogram 0, Echo Trace 1, Both 2.
    for (auto [id, text] : {std::pair{IDC_HISTOGRAM, "Histogram"}, std::pair{IDC_ECHO_TRACE, "Echo Trace"},
                            std::pair{IDC_BOTH, "Both"}}) {
        auto* radio = WithId(new QRadioButton(text, presentation), id);
        presentationLayout->addWidget(radio);
        m_presentations.push_back(radio);
    }
    groups->addWidget(presentation);

    m_scaleGroup = WithId(new QGroupBox("Scale", this), IDC_SCALE_GROUP);
    auto* scaleLayout = new QVBoxLayout(m_scaleGroup);
    // Same rule for the scale: Length cm, Length inch, Weight and TS are indices 0 to 3 of
    // m_sizeScale.
    for (auto [id, text] : {std::pair{IDC_LENGTH_CM, "Length cm"}, std::pair{IDC_LENGTH_INCH, "Length inch"},
                            std::pair{IDC_WEIGHT, "Weight"}, std::pair{IDC_TS, "TS"}}) {
        auto* radio = WithId(new QRadioButton(text, m_scaleGroup), id);
        scaleLayout->addWidget(radio);
        m_scales.push_back(radio);
    }
    groups->addWidget(m_scaleGroup);

    auto* commands = new QHBoxLayout;
    m_tsDetection = WithId(new QPushButton("TS Detection...", this), IDC_TS_DETECTION);
    m_calibration = WithId(new QPushButton("Calibration...", this), IDC_CALIBRATION);
    // Neither button becomes the default when focused, so Return in the dialog goes to the
    // standard buttons and does not open TS detection or calibration.
    m_tsDetection->setAutoDefault(false);
    m_calibration->setAutoDefault(false);
    commands->addWidget(m_tsDetection);
    commands->addWidget(m_calibration);
    layout->addLayout(commands);
    layout->addWidget(widgets::StandardButtons(this, true));
    connect(m_tsDetection, &QPushButton::clicked, this, &CEchoTraceDialog::OnTsDetection);
    connect(m_calibration, &QPushButton::clicked, this, &CEchoTraceDialog::OnCalibration);

    // The controls by model.
    const SounderModelRow& row = ModelRow(model);
    const bool scientific = row.echoTraceCalibration;
    if (!scientific) {
        m_tsDetection->hide();
        m_calibration->hide();
    }
    if (row.echoTraceScaleFixed)
        m_scaleGroup->hide();
    // Calibration is disabled when some channel of the link has its link flag set while this
    // dialog's channel is null or not flagged itself. Without a link, or on a model without
    // calibration, nothing is disabled here.
    if (scientific && m_calibrationLink) {
        // One channel is calibrated at a time.
        const std::vector<CChannel*> channels = m_calibrationLink->GetChannels();
        const bool otherLinked =
            std::any_of(channels.begin(), channels.end(), [](const CChannel* c) { return c && c->GetLinkFlag(); });
        if (otherLinked && !(m_channel && m_channel->GetLinkFlag()))
            m_calibration->setEnabled(false);
    }
}

void CEchoTraceDialog::ShowValues()
{
    widgets::SetCheckedIndex(m_presentations, m_presentation);
    widgets::SetCheckedIndex(m_scales, m_sizeScale);
}

void CEchoTraceDialog::accept()
{
    m_presentation = widgets::CheckedIndex(m_presentations);
    // A hidden scale choice keeps its value.
    if (!m_scaleGroup->isHidden())
        m_sizeScale = widgets::CheckedIndex(m_scales);
    QDialog::accept();
}

void CEchoTraceDialog::OnTsDetection()
{
    // TS detection settings belong to the channel. Without a channel the button does nothing.
    if (m_channel)
        m_channel->GetTSDetection().OnSettings();
}

void CEchoTraceDialog::OnCalibration()
{
    if (!m_channel || !m_calibrationLink)
        return;
    // Only a channel of the running sounder can be linked.
    const std::vector<CChannel*> channels = m_calibrationLink->GetChannels();
    if (std::find(channels.begin(), channels.end(), m_channel) == channels.end())
        return;
    // Only the Failed outcome is reported; any other outcome returns quietly.
    const CCalibrationLink::SStartResult r = m_calibrationLink->StartCalibration(*m_channel);
    if (r.outcome != CCalibrationLink::SStartResult::Failed)
        return;
    // The system's text for the result code is shown under the result's caption. When that text is
    // empty, a plain "Failed" stands in its place.
    const std::string text = FormatSystemMessage(r.result);
    MessageBox(0, text.empty() ? "Failed" : text, r.caption, MB_OK | MB_ICONSTOP);
}
