/*
 * Builds the echogram settings dialog and moves a copy of the settings in and out of it. The
 * constructor sets up the window, builds the controls into a three-column grid, and then fills
 * them from the copied values. accept reads the controls back through TakeValues and closes the
 * dialog only when that succeeds. Most controls are created and exchanged by
 * CEchogramDialogControls; the trawl and purse seine boxes are held and exchanged here alongside
 * them.
 */
#include "display/ui/EchogramDialog.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/UpDownCtrl.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using widgets::StandardButtons;
using widgets::WithId;

namespace {

// Gives the box a vertical layout and adds the buttons in list order; the vector keeps that order,
// so its positions are the indices the settings store.
std::vector<QRadioButton*> RadioGroup(QGroupBox* box, CEchogramDialogControls::Buttons buttons)
{
    return CEchogramDialogControls::AddRadios(box, new QVBoxLayout(box), buttons);
}

}  // namespace

CEchogramDialog::CEchogramDialog(const CEchogramDoc::SettingsDialogValues& values, QWidget* parent)
    : CEchogramDialog(values, false, parent)
{}

// rm30 picks the template number, which also names the object, and the window title; Build must
// run before ShowValues, which writes into every control.
CEchogramDialog::CEchogramDialog(const CEchogramDoc::SettingsDialogValues& values, bool rm30, QWidget* parent)
    : QDialog(parent), m_values(values)
{
    CEchogramDialogControls::SetUpDialog(*this, rm30 ? CEchogramDoc::kRM30Template : kTemplate,
                                         rm30 ? "Echogram Dialog" : "Echogram");
    Build(rm30);
    ShowValues();
}

void CEchogramDialog::Build(bool rm30)
{
    auto* layout = new QGridLayout(this);
    CEchogramDialogControls& c = m_controls;

    auto* gain = new QGroupBox(rm30 ? "Gain" : "TVG", this);
    // The RM30 gain group has two buttons and the other one has four, so the stored gain index
    // means different buttons in each dialog.
    if (rm30)
        c.gain = RadioGroup(gain, {{1005, "School "}, {1006, "Fish "}});
    else
        c.gain = RadioGroup(gain, {{1005, "No"}, {1006, "20 log "}, {1009, "40 log"}, {1010, "Bottom"}});
    layout->addWidget(gain, 0, 0);

    auto* kind = new QGroupBox("Echogram", this);
    c.kind = RadioGroup(kind, {{1036, "Surface - Manual"},
                               {1008, "Surface - Auto Range"},
                               {1011, "Surface - Auto Start"},
                               {1013, "Bottom"},
                               {1012, "Trawl"}});
    layout->addWidget(kind, 1, 0);

    auto* lines = new QGroupBox("Horizontal Depth Lines", this);
    auto* linesLayout = new QVBoxLayout(lines);
    m_trawl = WithId(new QCheckBox("Trawl", lines), 1023);
    QHBoxLayout* count = c.AddScaleLineCount(lines);
    c.variableDepth = WithId(new QCheckBox("Variable Depth", lines), 1028);
    c.rangeOther = WithId(new QCheckBox("Range Other", lines), 1308);
    m_purseSeine = WithId(new QCheckBox("Purse Seine", lines), 1025);
    linesLayout->addWidget(m_trawl);
    linesLayout->addLayout(count);
    linesLayout->addWidget(c.variableDepth);
    linesLayout->addWidget(c.rangeOther);
    linesLayout->addWidget(m_purseSeine);
    auto* bottom = new QGroupBox(rm30 ? "Bottom" : "Bottom Line", lines);
    c.bottom = RadioGroup(bottom, {{1039, "Off"}, {1015, "On"}, {1016, "White Line"}});
    linesLayout->addWidget(bottom);
    // The lines group spans rows 0 and 1 of column 1, between the gain and kind groups in column 0
    // and the markers and ping filter in column 2.
    layout->addWidget(lines, 0, 1, 2, 1);

    auto* markers = new QGroupBox("Vertical Markers", this);
    c.AddMarkers(markers, new QVBoxLayout(markers));
    layout->addWidget(markers, 0, 2);
    // AddPingFilter creates pingFilter, so it must come before the control is placed in the grid.
    c.AddPingFilter(this);
    layout->addWidget(c.pingFilter, 1, 2);

    auto* buttons = StandardButtons(this, true);
    layout->addWidget(buttons, 2, 0, 1, 3);
}

void CEchogramDialog::ShowValues()
{
    m_controls.Show(m_values);
    m_trawl->setChecked(m_values.trawlLine);
    m_purseSeine->setChecked(m_values.purseSeine);
}

bool CEchogramDialog::TakeValues()
{
    // Works on a copy so that a rejected scale line count leaves m_values as it was.
    CEchogramDoc::SettingsDialogValues v = m_values;
    if (!m_controls.Take(v))
        return false;
    v.trawlLine = m_trawl->isChecked();
    v.purseSeine = m_purseSeine->isChecked();
    m_values = v;
    return true;
}

void CEchogramDialog::accept()
{
    // On failure the dialog stays open with the user's entries intact.
    if (TakeValues())
        QDialog::accept();
}
