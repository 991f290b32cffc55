/*
 * Builds the About dialog. The title is the loaded ABOUT string plus the sounder name. Below it
 * come the sounder name in a larger bold font, a row with the version label and value, the model
 * row's maker line and an OK button wired to accept. Every widget is created with the dialog as
 * parent, so Qt deletes them along with it.
 */
#include "app/ui/AboutDialog.h"

#include "base/ModelTable.h"
#include "base/StringTable.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

CAboutDialog::CAboutDialog(const std::string& sounderName, SounderModel model, const std::string& version,
                           QWidget* parent)
    : QDialog(parent)
{
    // The help key filter parses "dialog_<id>" object names, so F1 here maps to its context base
    // plus 100.
    setObjectName("dialog_100");
    setWindowTitle(QString::fromStdString(Strings().Load(ids::ABOUT) + " " + sounderName));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromStdString(sounderName), this);
    QFont big = name->font();
    // The name is set six points above the label's default size.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    auto* label = new QLabel(QString::fromStdString(Strings().Load(ids::PROGRAM_VERSION)), this);
    label->setObjectName("label");
    auto* versionField =
        new QLabel(version.empty() ? QString("255.255.255.255") : QString::fromStdString(version), this);
    versionField->setObjectName("version");
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(versionField);
    row->addStretch();
    layout->addLayout(row);
    auto* maker = new QLabel(ModelRow(model).makerLine, this);
    maker->setObjectName("maker");
    layout->addWidget(maker);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace app
