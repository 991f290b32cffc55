/*
 * Builds the dialogs' button boxes, steps whole-number fields by one, reads and sets radio groups
 * by index, and takes checked numbers from line edits. A refused number shows an exclamation box,
 * gives the field the focus with its text selected, and returns false, leaving the value
 * untouched.
 */
#include "app/widgets/DialogExchange.h"

#include "app/widgets/DialogFields.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace widgets {

void StepWholeNumber(QLineEdit* field, int delta, int lower, int upper)
{
    bool ok = false;
    const int now = field->text().trimmed().toInt(&ok);
    // The step is always one whatever the size of delta, and std::max keeps the clamp's upper
    // bound from falling below lower. Example: "10" stepped up within [1, 10] gives 11, clamped to
    // 10; "abc" stepped up gives 1.
    const int next = std::clamp((ok ? now : 0) + (delta > 0 ? 1 : -1), lower, std::max(lower, upper));
    field->setText(QString::number(next));
}

QDialogButtonBox* StandardButtons(QDialog* dialog, bool help)
{
    auto buttons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    if (help)
        buttons |= QDialogButtonBox::Help;
    auto* box = new QDialogButtonBox(buttons, dialog);
    // Ids 1 and 2 let code and tests find OK and Cancel by number.
    WithId(box->button(QDialogButtonBox::Ok), 1);
    WithId(box->button(QDialogButtonBox::Cancel), 2);
    // Through the pointers to the virtual members, a dialog's own accept
    // (which checks its fields) runs.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (help) {
        WithId(box->button(QDialogButtonBox::Help), kDialogHelpId);
        QObject::connect(box, &QDialogButtonBox::helpRequested, dialog, [dialog] {
            // The F1 press is posted, not sent, so the help request is handled later in the event
            // loop by the same path as a real F1 key.
            QCoreApplication::postEvent(dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
        });
    }
    return box;
}

QDialogButtonBox* YesNoButtons(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* yes = box->addButton("Yes", QDialogButtonBox::AcceptRole);
    yes->setObjectName("yes");
    yes->setDefault(true);
    box->addButton("No", QDialogButtonBox::RejectRole)->setObjectName("no");
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

int CheckedIndex(const std::vector<QRadioButton*>& group)
{
    // Returns the first checked button found.
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void SetCheckedIndex(const std::vector<QRadioButton*>& group, int index)
{
    for (std::size_t i = 0; i < group.size(); ++i) {
        // Auto-exclusive buttons refuse to be all unchecked; a value that no
        // button shows must leave them so.
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(static_cast<int>(i) == index);
        group[i]->setAutoExclusive(true);
    }
}

bool TakeUnsigned(QLineEdit* field, unsigned lo, unsigned hi, unsigned& value)
{
    double v = 0.0;
    // A fraction such as 2.5 gets the integer message here; text that does not parse is left to
    // CheckRange.
    if (ParseNumber(field->text(), v) && v != std::floor(v)) {
        MessageBox(HWND{}, "Please enter a positive integer.", "", MB_OK | MB_ICONEXCLAMATION);
        field->setFocus();
        field->selectAll();
        return false;
    }
    if (!CheckRange(field, lo, hi, v))
        return false;
    value = static_cast<unsigned>(v);
    return true;
}

bool TakeInt(QLineEdit* field, int lo, int hi, int& value)
{
    auto refuse = [field](const std::string& text) {
        MessageBox(HWND{}, text, "", MB_OK | MB_ICONEXCLAMATION);
        field->setFocus();
        field->selectAll();
        return false;
    };
    // Decimal digits with a sign at most, whatever the locale.
    bool ok = false;
    // Base 10 refuses "1.0", "1e3" and group separators; surrounding spaces are trimmed; a number
    // beyond int range also leaves ok false.
    const int v = field->text().trimmed().toInt(&ok, 10);
    if (!ok)
        return refuse("Please enter an integer.");
    // Example: with lo 1 and hi 10, "12" gets "Please enter an integer between 1 and 10."
    if (v < lo || v > hi)
        return refuse("Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".");
    value = v;
    return true;
}

bool TakeAnyDouble(QLineEdit* field, double& value)
{
    // Bounds of minus and plus the largest double let every finite number through.
    return CheckRange(field, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), value);
}

}  // namespace widgets
