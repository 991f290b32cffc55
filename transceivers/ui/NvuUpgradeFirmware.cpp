/*
 * Asks whether to replace a unit's firmware with a newly found file, closing through yes and no
 * buttons.
 */
#include "transceivers/ui/NvuUpgradeFirmware.h"

#include "app/widgets/DialogExchange.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CNvuUpgradeFirmware::CNvuUpgradeFirmware(const std::string& unitFirmware, const std::string& newFile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("CNvuUpgradeFirmware");
    setWindowTitle("NVU firmware upgrade");
    auto* layout = new QVBoxLayout(this);
    // Labels are stacked in call order. An id of 0 leaves the label unnamed; any other id becomes
    // its object name in decimal.
    auto label = [&](const QString& text, int id = 0) {
        auto* l = new QLabel(text, this);
        if (id != 0)
            l->setObjectName(QString::number(id));
        layout->addWidget(l);
    };
    label("New firmware file found.");
    label("Do you want to repalce this firmware:");
    label(QString::fromStdString(unitFirmware), IDC_CURRENT);
    label("With");
    label(QString::fromStdString(newFile), IDC_NEW);
    layout->addWidget(widgets::YesNoButtons(this));
}
