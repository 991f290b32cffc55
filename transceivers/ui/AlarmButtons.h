// "Alarm On" and "Alarm Off" of a unit's debug dialog: each posts its
// command to the main window, which routes it to the unit.
#pragma once

#include <QHBoxLayout>

class QWidget;

// The two buttons in a row of their own (object names "alarmOn" and
// "alarmOff"). They never press on Enter: Enter in an edit of the dialog
// presses OK, and must not ring the alarm.
QHBoxLayout* MakeAlarmButtons(QWidget* dialog, unsigned onCommand, unsigned offCommand);
