/*
 * Builds the placement rows of a channel's settings dialog into the caller's form and reads them
 * back. Each number row is a line edit with a spin control, recorded with a pointer to the member
 * of TransducerPlacementValues it stands for, so Check and Take walk exactly the rows the
 * constructor added; with turn false, roll, pitch and azimuth are never read or written. The tide
 * is shown read-only and, being unrecorded, never checked or taken. AddButtons does not use the
 * rows and may be called on its own.
 */
#include "transceivers/ui/TransducerPlacementFields.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/DialogFields.h"
#include "app/widgets/SpinButtonDoubleCtrl.h"
#include "base/EchosounderError.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

CTransducerPlacementFields::CTransducerPlacementFields(const TransducerPlacementValues& values, bool turn,
                                                       QWidget* parent, QFormLayout* form)
{
    using V = TransducerPlacementValues;
    // Label, object name and the member of the values a number row edits.
    struct Row
    {
        const char* label;
        const char* name;
        double V::*value;
    };
    // Shared static tables, built once for every dialog.
    static constexpr Row kPlace[] = {
        {"Draught (m)", "IDC_DRAUGHT", &V::draught},
        {"X forward (m)", "IDC_X", &V::x},
        {"Y starboard (m)", "IDC_Y", &V::y},
        {"Z downward (m)", "IDC_Z", &V::z},
    };
    static constexpr Row kTurn[] = {
        {"Roll (deg)", "IDC_ROLL", &V::roll},
        {"Pitch (deg)", "IDC_PITCH", &V::pitch},
        {"Azimuth (deg)", "IDC_AZIMUTH", &V::azimuth},
    };
    // A number field with its spin control, stepping by hundredths.
    const auto add = [&](const Row& row) {
        auto* line = new QHBoxLayout;
        // The field opens on the value formatted with two decimals.
        auto* edit = new QLineEdit(widgets::FormatNumber(values.*row.value, 2), parent);
        edit->setObjectName(row.name);
        auto* spin = new app::CSpinButtonDoubleCtrl(parent);
        spin->SetBuddy(edit);
        // The spin control keeps the value within -1000 to 1000.
        spin->SetRangeDouble(2, -1000.0, 1000.0);
        line->addWidget(edit);
        line->addWidget(spin);
        form->addRow(row.label, line);
        // The order of m_numbers is the order of rows, which decides which bad field Check reports
        // first.
        m_numbers.push_back({edit, row.value});
    };
    for (const Row& row : kPlace)
        add(row);
    if (turn)
        for (const Row& row : kTurn)
            add(row);

    auto* tide = new QLineEdit(widgets::FormatNumber(values.tide, 2), parent);
    tide->setObjectName("IDC_TIDE");
    // Not in m_numbers: the tide is shown, never checked or taken back.
    tide->setReadOnly(true);
    form->addRow("Real-time tide (m)", tide);
    m_label = new QLineEdit(QString::fromStdString(values.label), parent);
    m_label->setObjectName("IDC_LABEL");
    // Typing stops at kLabelLength, 15 characters.
    m_label->setMaxLength(kLabelLength);
    form->addRow("Label", m_label);
}

bool CTransducerPlacementFields::Check() const
{
    double v = 0.0;
    for (const Field& field : m_numbers)
        if (!widgets::TakeAnyDouble(field.edit, v))
            return false;
    return true;
}

void CTransducerPlacementFields::Take(TransducerPlacementValues& values) const
{
    for (const Field& field : m_numbers) {
        // Starts from the value handed in, so a field whose text does not parse keeps it.
        double v = values.*field.value;
        if (widgets::ParseNumber(field.edit->text(), v))
            values.*field.value = v;
    }
    // The label is always taken, an empty one included.
    values.label = m_label->text().toStdString();
}

void CTransducerPlacementFields::AddButtons(QDialog* dialog, QLayout* layout, const std::function<void()>& advanced)
{
    auto* button = new QPushButton("Advanced...", dialog);
    button->setObjectName("IDC_ADVANCED");
    QObject::connect(button, &QPushButton::clicked, dialog, [&advanced] {
        // Tested when the button is clicked, not when it is added; an empty function ends in the
        // fatal error.
        if (!advanced)
            ECHOSOUNDER_FATAL_ERROR("m_pChannel == NULL");
        advanced();
    });
    auto* buttons = widgets::StandardButtons(dialog, false);
    // ActionRole puts "Advanced..." in the same box as OK and Cancel.
    buttons->addButton(button, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
}
