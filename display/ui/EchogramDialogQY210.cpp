/*
 * Builds the QY models' echogram settings dialog as a grid of three columns, a noise row and the
 * standard buttons, fills it from a copy of the document's settings values, and writes them back
 * on OK. The shared groups (TVG, echogram kind, bottom, scale lines, markers, ping filter) live in
 * m_controls, and this class adds the side-scan, source list, sub-bottom gain and pinger gain
 * widgets around them. The constructor runs Build before ShowValues and FillList, because both use
 * the widget pointers that Build sets. TakeValues reads every control into a copy and commits it
 * to m_values only when all numbers parse. Both accept and the gain up-down press go through
 * TakeValues.
 */
#include "display/ui/EchogramDialogQY210.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/UpDownCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using widgets::StandardButtons;
using widgets::WithId;

namespace {

using Controls = CEchogramDialogControls;

// Fills a drop-down list and selects the first entry that begins with the
// text; none when no entry does.
void FillList(QComboBox* box, const std::vector<std::string>& entries, const std::string& text)
{
    // Clearing first keeps a second fill from appending to the entries already there.
    box->clear();
    for (const std::string& entry : entries)
        box->addItem(QString::fromStdString(entry));
    // With no current entry the list shows nothing, and currentText then returns an empty string,
    // which TakeValues stores as the source.
    box->setCurrentIndex(-1);
    const QString wanted = QString::fromStdString(text);
    // The first match wins: with entries "GPS 1" and "GPS 2" and the text "GPS", "GPS 1" is
    // selected.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(wanted)) {
            box->setCurrentIndex(i);
            break;
        }
}

}  // namespace

CEchogramDialogQY210::CEchogramDialogQY210(const CEchogramDoc::SettingsDialogValues& values, int templateId,
                                           QWidget* parent)
    : QDialog(parent), m_values(values), m_templateId(templateId)
{
    // The object name, caption and font are set before any control is built.
    Controls::SetUpDialog(*this, templateId, "Echogram");
    Build();
    ShowValues();

    // The lists are filled after ShowValues. Their entries come from the values' lists, and the
    // selection comes from the saved source name.
    FillList(m_importSource, m_values.importList, m_values.importSource);
    FillList(m_externalSource, m_values.externalDepthList, m_values.externalDepthSource);
    // The range only bounds the up-down control itself. The gain's value is stepped in 0.1 dB by
    // OnDeltaPosSubBottomGain and clamped to the same 0 to 5.
    m_gainSpin->SetRange(0, static_cast<int>(kMaxSubBottomGain));
    // In pinger mode the pinger sets the gain: the TVG choice is off, the
    // pinger's gain on, and the other way round.
    const bool pinger = m_values.pingerMode;
    for (QRadioButton* b : m_controls.gain)
        b->setEnabled(!pinger);
    // m_tvgFrame stays null for the smaller template, because only AddFirstColumn's large branch
    // assigns it.
    if (m_tvgFrame)
        m_tvgFrame->setEnabled(!pinger);
    // The pinger widgets are built for both templates (hidden on the smaller one), so none of
    // these pointers is null here.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pingerFrame, m_pingerGain, m_pingerUnit, m_pingerGainMode[0],
                                                      m_pingerGainMode[1]})
        w->setEnabled(pinger);
}

void CEchogramDialogQY210::Build()
{
    // The template decides the view radios' labels, whether the TVG frame gets an id, and whether
    // the pinger frame is visible.
    const bool large = m_templateId == CEchogramDoc::kQY310Template;
    // The grid is parented to the dialog and so becomes its layout.
    auto* layout = new QGridLayout(this);
    AddFirstColumn(*layout, large);
    AddSecondColumn(*layout);
    AddThirdColumn(*layout, large);
    AddNoise(*layout);
    // The buttons take row 4 across all three columns, below the noise row in row 3.
    auto* buttons = StandardButtons(this, true);
    layout->addWidget(buttons, 4, 0, 1, 3);
    // This must follow AddSecondColumn, which creates m_gainSpin.
    connect(m_gainSpin, &CUpDownCtrl::deltaPos, this, &CEchogramDialogQY210::OnDeltaPosSubBottomGain);
}

void CEchogramDialogQY210::AddFirstColumn(QGridLayout& grid, bool large)
{
    CEchogramDialogControls& c = m_controls;
    auto* tvg = new QGroupBox("TVG", this);
    // Only the larger template gives the frame an id.
    if (large)
        m_tvgFrame = WithId(tvg, 1557);
    auto* tvgLayout = new QVBoxLayout(tvg);
    // The order of the pairs is the order of the returned vector, and the shared controls' Show
    // and Take read that vector.
    c.gain = Controls::AddRadios(tvg, tvgLayout,
                                 {{1005, "No "}, {1006, "20 log R"}, {1009, "30 log R"}, {1010, "40 log R"}});
    grid.addWidget(tvg, 0, 0);

    auto* kind = new QGroupBox("Echogram", this);
    auto* kindLayout = new QVBoxLayout(kind);
    c.kind = Controls::AddRadios(kind, kindLayout,
                                 {{1036, "Surface - Manual"},
                                  {1008, "Surface - Auto Range"},
                                  {1011, "Surface - Auto Start"},
                                  {1013, "Bottom"},
                                  {1379, "Sidescan"},
                                  {1012, "Along Track Slope"}});
    grid.addWidget(kind, 1, 0);

    auto* side = new QGroupBox("Sidescan", this);
    auto* sideLayout = new QVBoxLayout(side);
    // Two radio groups in one frame: each pair sits in a box of its own, so
    // that it excludes only its partner.
    auto* sidePair = new QWidget(side);
    // These vectors are what SetCheckedIndex and CheckedIndex index, so Port is entry 0 and
    // Starbord is entry 1.
    m_side = Controls::AddRadios(sidePair, new QHBoxLayout(sidePair), {{1502, "Port"}, {1500, "Starbord"}});
    auto* viewPair = new QWidget(side);
    // Both templates use the same ids 1014 and 1501; only the labels differ.
    if (large)
        m_view = Controls::AddRadios(viewPair, new QHBoxLayout(viewPair), {{1014, "Range"}, {1501, "Slant Range"}});
    else
        m_view =
            Controls::AddRadios(viewPair, new QHBoxLayout(viewPair), {{1014, "Range View"}, {1501, "Across View"}});
    sideLayout->addWidget(sidePair);
    sideLayout->addWidget(viewPair);
    auto* importRow = new QHBoxLayout;
    m_import = WithId(new QCheckBox("Import", side), 1325);
    m_importSource = WithId(new QComboBox(side), 1326);
    importRow->addWidget(m_import);
    importRow->addWidget(m_importSource);
    sideLayout->addLayout(importRow);
    grid.addWidget(side, 2, 0);
}

void CEchogramDialogQY210::AddSecondColumn(QGridLayout& grid)
{
    CEchogramDialogControls& c = m_controls;
    auto* lines = new QGroupBox("Horizontal Depth Lines", this);
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->addLayout(c.AddScaleLineCount(lines));
    // The shared check boxes are created here because each dialog places them itself. They are
    // stored in m_controls so that its Show and Take reach them.
    c.variableDepth = WithId(new QCheckBox("Variable Depth", lines), 1028);
    c.rangeOther = WithId(new QCheckBox("Range Other", lines), 1308);
    m_bottomDetectionLines = WithId(new QCheckBox("Bottom Detection Lines", lines), 1309);
    linesLayout->addWidget(c.variableDepth);
    linesLayout->addWidget(c.rangeOther);
    linesLayout->addWidget(m_bottomDetectionLines);
    auto* external = new QHBoxLayout;
    m_externalDepth = WithId(new QCheckBox("Ext. Depth", lines), 1321);
    m_externalSource = WithId(new QComboBox(lines), 1322);
    external->addWidget(m_externalDepth);
    external->addWidget(m_externalSource);
    linesLayout->addLayout(external);
    // The depth lines group spans rows 0 and 1 of the middle column.
    grid.addWidget(lines, 0, 1, 2, 1);

    auto* bottom = new QGroupBox("Bottom", this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    c.bottom = Controls::AddRadios(bottom, bottomLayout,
                                   {{1039, "Off"}, {1015, "On"}, {1016, "White Line"}, {1376, "Contour Line"}});
    auto* gain = new QHBoxLayout;
    m_subBottomGainOn = WithId(new QCheckBox("Sub Bottom Gain", bottom), 1025);
    m_subBottomGain = WithId(new QLineEdit(bottom), 1055);
    // The up-down control is wired to OnDeltaPosSubBottomGain in Build, after this column exists.
    m_gainSpin = WithId(new CUpDownCtrl(bottom), 1058);
    gain->addWidget(m_subBottomGainOn);
    gain->addWidget(m_subBottomGain);
    gain->addWidget(m_gainSpin);
    bottomLayout->addLayout(gain);
    grid.addWidget(bottom, 2, 1);
}

void CEchogramDialogQY210::AddThirdColumn(QGridLayout& grid, bool large)
{
    CEchogramDialogControls& c = m_controls;
    auto* markers = new QGroupBox("Vertical Markers", this);
    auto* markersLayout = new QVBoxLayout(markers);
    c.AddMarkers(markers, markersLayout);
    m_newSvp = WithId(new QCheckBox("New Svp", markers), 1351);
    m_annotation = WithId(new QCheckBox("Show Annotation", markers), 1378);
    markersLayout->addWidget(m_newSvp);
    markersLayout->addWidget(m_annotation);
    grid.addWidget(markers, 0, 2);
    // AddPingFilter creates c.pingFilter, so it must run before the next line places that widget.
    c.AddPingFilter(this);
    grid.addWidget(c.pingFilter, 1, 2);

    m_pingerFrame = WithId(new QGroupBox("Pinger Gain", this), 1554);
    auto* pingerLayout = new QHBoxLayout(m_pingerFrame);
    m_pingerGain = WithId(new QLineEdit(m_pingerFrame), 1555);
    m_pingerUnit = WithId(new QLabel("dB", m_pingerFrame), 1553);
    pingerLayout->addWidget(m_pingerGain);
    pingerLayout->addWidget(m_pingerUnit);
    m_pingerGainMode = Controls::AddRadios(m_pingerFrame, pingerLayout, {{1579, "Man"}, {1580, "Auto"}});
    grid.addWidget(m_pingerFrame, 2, 2);
    // The smaller template carries the pinger controls hidden.
    m_pingerFrame->setVisible(large);
}

void CEchogramDialogQY210::AddNoise(QGridLayout& grid)
{
    auto* noise = new QGroupBox("Noise", this);
    auto* noiseLayout = new QHBoxLayout(noise);
    noiseLayout->addWidget(new QLabel("Noise Offset", noise));
    // These two controls get object names rather than numeric ids.
    m_noiseOffset = new QLineEdit(noise);
    m_noiseOffset->setObjectName("NoiseOffset");
    m_noiseTracking = new QCheckBox("Noise Tracking", noise);
    m_noiseTracking->setObjectName("NoiseTracking");
    noiseLayout->addWidget(m_noiseOffset);
    noiseLayout->addWidget(m_noiseTracking);
    // The row's visibility is fixed from the values at construction. TakeValues likewise reads the
    // noise fields only when noiseCompensation is set.
    noise->setVisible(m_values.noiseCompensation);
    grid.addWidget(noise, 3, 0, 1, 3);
}

void CEchogramDialogQY210::ShowValues()
{
    m_controls.Show(m_values);
    widgets::SetCheckedIndex(m_side, m_values.sidescanSide);
    widgets::SetCheckedIndex(m_view, m_values.sidescanView);
    widgets::SetCheckedIndex(m_pingerGainMode, m_values.pingerGainMode);
    m_newSvp->setChecked(m_values.newSvpMarkers);
    m_annotation->setChecked(m_values.showAnnotation);
    m_subBottomGainOn->setChecked(m_values.subBottomGainOn);
    // The gain is a float widened to double. With up to six significant digits, 1.2f shows as
    // "1.2" rather than its long binary expansion.
    m_subBottomGain->setText(QString::number(static_cast<double>(m_values.subBottomGain), 'g', 6));
    m_externalDepth->setChecked(m_values.externalDepthOn);
    m_import->setChecked(m_values.importOn);
    m_bottomDetectionLines->setChecked(m_values.bottomDetectionLines);
    m_pingerGain->setText(QString::number(m_values.pingerGain, 'g', 6));
    m_noiseOffset->setText(QString::number(m_values.noiseOffset, 'g', 6));
    // Only the value 1 checks the box; any other value leaves it unchecked.
    m_noiseTracking->setChecked(m_values.noiseTracking == 1);
}

bool CEchogramDialogQY210::TakeValues()
{
    // Working on a copy means a failed parse leaves m_values unchanged, even though Take may
    // already have written parts of v.
    CEchogramDoc::SettingsDialogValues v = m_values;
    double gain = 0.0, pinger = 0.0, noise = 0.0;
    // The common fields first: the line count is the first field checked.
    if (!m_controls.Take(v) || !widgets::TakeAnyDouble(m_subBottomGain, gain) ||
        !widgets::TakeAnyDouble(m_pingerGain, pinger))
        return false;
    // While the noise row is hidden, its offset is neither parsed nor stored.
    if (v.noiseCompensation && !widgets::TakeAnyDouble(m_noiseOffset, noise))
        return false;
    v.sidescanSide = widgets::CheckedIndex(m_side);
    v.sidescanView = widgets::CheckedIndex(m_view);
    v.pingerGainMode = widgets::CheckedIndex(m_pingerGainMode);
    v.newSvpMarkers = m_newSvp->isChecked();
    v.showAnnotation = m_annotation->isChecked();
    v.subBottomGainOn = m_subBottomGainOn->isChecked();
    v.subBottomGain = static_cast<float>(gain);
    v.externalDepthOn = m_externalDepth->isChecked();
    v.externalDepthSource = m_externalSource->currentText().toStdString();
    v.importSource = m_importSource->currentText().toStdString();
    v.importOn = m_import->isChecked();
    v.bottomDetectionLines = m_bottomDetectionLines->isChecked();
    v.pingerGain = pinger;
    // Without noise compensation, the noise fields keep the values the dialog was opened with.
    if (v.noiseCompensation) {
        v.noiseOffset = noise;
        v.noiseTracking = m_noiseTracking->isChecked() ? 1 : 0;
    }
    m_values = v;
    return true;
}

// Taking the values first makes the step start from whatever the edit holds. It also keeps
// ShowValues, which rewrites every control, from discarding other unsaved edits. If any field
// fails to parse, the press does nothing.
void CEchogramDialogQY210::OnDeltaPosSubBottomGain(int delta)
{
    if (!TakeValues())
        return;
    // Only the sign of delta matters. For example, 4.95 + 0.1 = 5.05, which the clamp cuts back to
    // 5.0.
    double gain = static_cast<double>(m_values.subBottomGain) + (delta > 0 ? 0.1 : -0.1);
    gain = std::clamp(gain, 0.0, static_cast<double>(kMaxSubBottomGain));
    m_values.subBottomGain = static_cast<float>(gain);
    ShowValues();
}

// When TakeValues fails, the dialog stays open with the entered text unchanged.
void CEchogramDialogQY210::accept()
{
    if (TakeValues())
        QDialog::accept();
}
