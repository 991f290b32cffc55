// Where a channel's transducer sits in both settings dialogs of a channel:
// draught, X, Y and Z (and, where the dialog turns the transducer, roll,
// pitch and azimuth) with their spin controls, the real-time tide shown
// beside them, and the label. The fields are checked on OK and read back
// into the dialog's values; the dialog's "Advanced..." row comes with them.
#pragma once

#include "transceivers/TransceiverDialogs.h"

#include <functional>
#include <vector>

class QDialog;
class QFormLayout;
class QLayout;
class QLineEdit;
class QWidget;

class CTransducerPlacementFields
{
public:
    static constexpr int kLabelLength = 15;

    // Adds the rows to form, their widgets owned by parent; turn adds roll,
    // pitch and azimuth after Z.
    CTransducerPlacementFields(const TransducerPlacementValues& values, bool turn, QWidget* parent, QFormLayout* form);

    // Every number field holds a number; the first that does not is shown
    // to the user, and OK waits.
    bool Check() const;
    // The fields' numbers and label onto values; a field that holds no
    // number keeps the value handed in.
    void Take(TransducerPlacementValues& values) const;

    // OK, Cancel and "Advanced...", which runs the channel's advanced
    // dialog held in advanced when it is clicked; a dialog without one is
    // a fault of the program.
    static void AddButtons(QDialog* dialog, QLayout* layout, const std::function<void()>& advanced);

private:
    struct Field
    {
        QLineEdit* edit;
        double TransducerPlacementValues::*value;
    };
    std::vector<Field> m_numbers;
    QLineEdit* m_label;
};
