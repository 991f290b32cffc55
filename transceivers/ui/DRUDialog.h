// "DRU Debug": the ISA card's debug values (override counts, trace flags,
// default power tables) and its alarm output. The alarm buttons post their
// commands to the main window, which routes them to the card.
#pragma once

#include "transceivers/DruDialogs.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;

class CDRUDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CDRUDialog(const DruDebugDialogValues& values, QWidget* parent = nullptr);
    // The values handed in until OK takes the edited ones; a count outside
    // its limits keeps the dialog open.
    const DruDebugDialogValues& Values() const { return m_values; }
    void accept() override;

private:
    DruDebugDialogValues m_values;
    QCheckBox* m_override = nullptr;
    std::array<QLineEdit*, DruDebugDialogValues::kCountCount> m_counts{};
    QCheckBox* m_trace1 = nullptr;
    QCheckBox* m_trace2 = nullptr;
    std::array<QCheckBox*, 2> m_useDefault{};
};
