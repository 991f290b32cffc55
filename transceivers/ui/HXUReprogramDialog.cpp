/*
 * Asks whether to download new HXU software into a transceiver. It shows the transceiver's name,
 * the version in the unit and the version in the file between fixed sentences, and closes through
 * yes and no buttons.
 */
#include "transceivers/ui/HXUReprogramDialog.h"

#include "app/widgets/DialogExchange.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CHXUReprogramDialog::CHXUReprogramDialog(const std::string& transceiverName, const std::string& unitVersion,
                                         const std::string& fileVersion, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("CHXUReprogramDialog");
    setWindowTitle("HXU Transceiver Software Mismatch");
    auto* layout = new QVBoxLayout(this);
    // Adds a wrapped label below the last one. Only the three variable texts get object names, so
    // they can be found by name.
    auto label = [&](const QString& text, const char* name = nullptr) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        if (name)
            l->setObjectName(name);
        layout->addWidget(l);
    };
    label(QString::fromStdString(transceiverName), "transceiverName");
    label("New HXU software has recently been installed from CD ROM.  The old version number is");
    label(QString::fromStdString(unitVersion), "unitVersion");
    label("The new version number is");
    label(QString::fromStdString(fileVersion), "fileVersion");
    label("This software must be downloaded into the transceiver.  Downloading takes approximately 15 "
          "seconds.\n\nDo you want to download now?");
    layout->addWidget(widgets::YesNoButtons(this));
}
