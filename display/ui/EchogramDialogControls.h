// The controls that every echogram settings dialog has, with their ids:
// the TVG, echogram and bottom line groups, the scale line count with its
// up-down control, the markers, the ping filter; and what they show of
// the dialog's values and take back on OK. Each dialog places them in its
// own layout and adds its own controls around them.
#pragma once

#include "display/EchogramDoc.h"

#include <initializer_list>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QWidget;
class CUpDownCtrl;

class CEchogramDialogControls
{
public:
    using Values = CEchogramDoc::SettingsDialogValues;
    using Buttons = std::initializer_list<std::pair<int, const char*>>;

    // Object name of the template, caption and the dialogs' font.
    static void SetUpDialog(QDialog& dialog, int templateId, const char* title);
    // Radio buttons of one group, each with its id, added to the layout.
    static std::vector<QRadioButton*> AddRadios(QWidget* box, QBoxLayout* layout, Buttons buttons);

    // "Scale" with the line count's edit and up-down control, which steps
    // the edit within 0 to the most scale lines; the row to lay out.
    QHBoxLayout* AddScaleLineCount(QWidget* parent);
    // "Event", "Minute" and "New Range" of the markers' box.
    void AddMarkers(QWidget* box, QBoxLayout* layout);
    // "Ping Filter" of the dialog.
    void AddPingFilter(QWidget* parent);

    void Show(const Values& v) const;
    // The line count is checked first: false (with the message shown)
    // when it is not a whole number in range, v then partly written.
    bool Take(Values& v) const;

    std::vector<QRadioButton*> gain;
    std::vector<QRadioButton*> kind;
    std::vector<QRadioButton*> bottom;
    QCheckBox* scale = nullptr;
    QLineEdit* scaleLines = nullptr;
    CUpDownCtrl* scaleSpin = nullptr;
    QCheckBox* variableDepth = nullptr;
    QCheckBox* rangeOther = nullptr;
    QCheckBox* event = nullptr;
    QCheckBox* minute = nullptr;
    QCheckBox* newRange = nullptr;
    QCheckBox* pingFilter = nullptr;
};
