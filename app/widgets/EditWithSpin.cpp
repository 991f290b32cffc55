#include "app/widgets/EditWithSpin.h"

#include "app/widgets/DialogExchange.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

namespace widgets {

QLineEdit* EditWithSpin(int editId, int spinId, int lower, int upper, unsigned value, QWidget*& row)
{
    row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* edit = WithId(new QLineEdit(QString::number(value)), editId);
    auto* spin = WithId(new QSpinBox, spinId);
    // The spin box only carries the presses: it rests at 0, and a press
    // steps the field from what it shows. A spin box that kept a value of
    // its own would step from the last value it set, not from one typed.
    spin->setRange(-1, 1);
    spin->setValue(0);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setMaximumWidth(20);
    QObject::connect(spin, &QSpinBox::valueChanged, edit, [edit, spin, lower, upper](int v) {
        if (v == 0)
            return;
        StepWholeNumber(edit, v, lower, upper);
        const QSignalBlocker block(spin);
        spin->setValue(0);
    });
    layout->addWidget(edit);
    layout->addWidget(spin);
    return edit;
}

}  // namespace widgets
