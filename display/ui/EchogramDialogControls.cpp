/*
 * Creates the controls that the echogram settings dialogs share and moves settings between those
 * controls and a values struct. The Add functions create the controls into this struct's members.
 * They must all run before Show or Take, since both use every member. Show writes each value into
 * its control, and Take checks the scale line count before it reads anything else.
 */
#include "display/ui/EchogramDialogControls.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/UpDownCtrl.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

using widgets::WithId;

void CEchogramDialogControls::SetUpDialog(QDialog& dialog, int templateId, const char* title)
{
    // The object name is "dialog_" followed by the template number, for example "dialog_131".
    dialog.setObjectName(QString("dialog_%1").arg(templateId));
    dialog.setWindowTitle(title);
    QFont f("Arial");
    f.setPointSize(8);
    dialog.setFont(f);
}

std::vector<QRadioButton*> CEchogramDialogControls::AddRadios(QWidget* box, QBoxLayout* layout, Buttons buttons)
{
    std::vector<QRadioButton*> group;
    // Buttons are parented to the box and added to the layout in list order, which is the order of
    // the returned vector.
    for (const auto& [id, text] : buttons) {
        auto* button = WithId(new QRadioButton(text, box), id);
        layout->addWidget(button);
        group.push_back(button);
    }
    return group;
}

QHBoxLayout* CEchogramDialogControls::AddScaleLineCount(QWidget* parent)
{
    scale = WithId(new QCheckBox("Scale", parent), 1024);
    auto* count = new QHBoxLayout;
    scaleLines = WithId(new QLineEdit(parent), 1054);
    scaleSpin = WithId(new CUpDownCtrl(parent), 1057);
    count->addWidget(scale);
    count->addWidget(scaleLines);
    count->addWidget(scaleSpin);
    // The spin range is also the bound used when the up-down arrows step the number in the edit
    // field.
    scaleSpin->SetRange(0, static_cast<int>(CEchogramDoc::kMaxScaleLines));
    QLineEdit* edit = scaleLines;
    CUpDownCtrl* spin = scaleSpin;
    // The lambda holds raw pointers to the edit and the spin; using parent as the connection's
    // context ends the connection when parent is destroyed.
    QObject::connect(spin, &CUpDownCtrl::deltaPos, parent,
                     [edit, spin](int delta) { widgets::StepWholeNumber(edit, delta, spin->Lower(), spin->Upper()); });
    return count;
}

void CEchogramDialogControls::AddMarkers(QWidget* box, QBoxLayout* layout)
{
    event = WithId(new QCheckBox("Event", box), 1030);
    minute = WithId(new QCheckBox("Minute", box), 1027);
    newRange = WithId(new QCheckBox("New Range", box), 1029);
    layout->addWidget(event);
    layout->addWidget(minute);
    layout->addWidget(newRange);
}

void CEchogramDialogControls::AddPingFilter(QWidget* parent)
{
    pingFilter = WithId(new QCheckBox("Ping Filter", parent), 1026);
}

// Each radio value is a position in its button vector.
void CEchogramDialogControls::Show(const Values& v) const
{
    widgets::SetCheckedIndex(gain, v.gainType);
    widgets::SetCheckedIndex(kind, v.echogramKind);
    widgets::SetCheckedIndex(bottom, v.bottomLine);
    scaleLines->setText(QString::number(v.scaleLineCount));
    scale->setChecked(v.scaleLines);
    pingFilter->setChecked(v.pingFilter);
    minute->setChecked(v.minuteMarkers);
    variableDepth->setChecked(v.variableDepthLines);
    newRange->setChecked(v.newRangeMarkers);
    event->setChecked(v.eventMarkers);
    rangeOther->setChecked(v.rangeOther);
}

bool CEchogramDialogControls::Take(Values& v) const
{
    // Returns before any other field is written, so a rejected count leaves v unchanged apart from
    // whatever TakeUnsigned itself writes.
    if (!widgets::TakeUnsigned(scaleLines, 0, CEchogramDoc::kMaxScaleLines, v.scaleLineCount))
        return false;
    v.gainType = widgets::CheckedIndex(gain);
    v.echogramKind = widgets::CheckedIndex(kind);
    v.bottomLine = widgets::CheckedIndex(bottom);
    v.scaleLines = scale->isChecked();
    v.pingFilter = pingFilter->isChecked();
    v.minuteMarkers = minute->isChecked();
    v.variableDepthLines = variableDepth->isChecked();
    v.newRangeMarkers = newRange->isChecked();
    v.eventMarkers = event->isChecked();
    v.rangeOther = rangeOther->isChecked();
    return true;
}
