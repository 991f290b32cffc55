/*
 * Builds a modal dialog for the depth telegram output: whether it is on, the telegram type, the
 * checksum, and the source channel. The constructor fills the controls from a Values struct and
 * the installation's channel names, then connects the output checkbox and the type combo to
 * UpdateEnabling. Result reads the controls back into Values. Run overwrites the caller's Values
 * only when the dialog is accepted.
 */
#include "sensors/ui/DepthOutputDialog.h"

#include "app/widgets/DialogExchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {

// The formatter's telegram types, by their number.
constexpr const char* kTelegrams[] = {
    "$SDDBS (below surface)",
    "$SDDPT (below transducer, offset)",
    "$SDDBT (below transducer)",
    "D (channel, time, depth)",
    "DB / DA (by channel)",
    "DA",
    "DB",
    "$PSDF (sound velocity, depths, age)",
};

}  // namespace

CDepthOutputDialog::CDepthOutputDialog(const std::vector<std::string>& channels, const Values& v, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("CDepthOutputDialog");
    setProperty("templateId", 214);
    setWindowTitle("Depth Output");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_output = widgets::WithId(new QCheckBox("Output Enabled", this), IDC_DEPTH_OUTPUT);
    m_output->setChecked(v.output);
    form->addRow(m_output);
    // The combo's row index is the stored telegram number, so kTelegrams must stay in the
    // formatter's order.
    m_telegram = widgets::WithId(new QComboBox(this), IDC_DEPTH_TELEGRAM);
    for (const char* name : kTelegrams)
        m_telegram->addItem(name);
    // A stored type the formatter does not know shows as the first.
    m_telegram->setCurrentIndex(v.telegram < std::size(kTelegrams) ? static_cast<int>(v.telegram) : 0);
    form->addRow("Telegram:", m_telegram);
    m_checksum = widgets::WithId(new QCheckBox("Checksum", this), IDC_DEPTH_CHECKSUM);
    m_checksum->setChecked(v.checksum);
    form->addRow(m_checksum);
    m_channel = widgets::WithId(new QComboBox(this), IDC_DEPTH_CHANNEL);
    for (const std::string& name : channels)
        m_channel->addItem(QString::fromStdString(name));
    // A source no channel of the installation is named after stays chosen.
    if (!v.channel.empty() && m_channel->findText(QString::fromStdString(v.channel)) < 0)
        m_channel->addItem(QString::fromStdString(v.channel));
    // An empty stored channel matches no item, and findText returns -1. That leaves the combo with
    // no selection, so Result reports an empty channel.
    m_channel->setCurrentIndex(m_channel->findText(QString::fromStdString(v.channel)));
    form->addRow("Channel:", m_channel);
    layout->addLayout(form);
    layout->addWidget(widgets::StandardButtons(this, false));

    connect(m_output, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(m_telegram, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    // The initial values were set before the connections were made, so they raised no signal. This
    // call brings the enabled states in line with them.
    UpdateEnabling();
}

void CDepthOutputDialog::UpdateEnabling()
{
    const bool on = m_output->isChecked();
    // Types 3 and 4 carry the channel themselves and go out for every one.
    const int type = m_telegram->currentIndex();
    m_telegram->setEnabled(on);
    m_checksum->setEnabled(on);
    // For example, with output on, type 2 enables the channel, but type 4 disables it. With output
    // off, all three controls are disabled.
    m_channel->setEnabled(on && type != 3 && type != 4);
}

CDepthOutputDialog::Values CDepthOutputDialog::Result() const
{
    Values v;
    v.output = m_output->isChecked();
    // std::max turns a -1 index, meaning no selection, into type 0.
    v.telegram = static_cast<unsigned>(std::max(0, m_telegram->currentIndex()));
    v.checksum = m_checksum->isChecked();
    // Disabled controls are still read, so the checksum and channel choices survive while output
    // is off or the type is 3 or 4.
    v.channel = m_channel->currentText().toStdString();
    return v;
}

bool CDepthOutputDialog::Run(const std::vector<std::string>& channels, Values& values, QWidget* parent)
{
    CDepthOutputDialog dialog(channels, values, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Result();
    return true;
}
