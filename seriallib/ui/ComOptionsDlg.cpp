/*
 * Presents a modal Qt dialog for choosing a serial port's name, baud rate, data bits, stop bits,
 * parity and flow-control flags. Run copies a CComOptions into the dialog's members, applies the
 * caller's texts, and lets OnInitDialog push those members into the widgets. When OK is pressed,
 * OnOK reads the widgets back into the members, and Run copies them into the options. A cancelled
 * dialog leaves the options as they were. Each control is named "ctl_<id>" and carries its id in a
 * "controlId" property.
 */
#include "seriallib/ui/ComOptionsDlg.h"

#include "seriallib/SercorTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Tags a widget with its numeric id twice: as the object name (11004 becomes "ctl_11004") and as a
// property. It returns the same pointer so the tagging fits inside an assignment.
template <class W>
W* Named(W* widget, int id)
{
    widget->setObjectName(QString("ctl_%1").arg(id));
    widget->setProperty("controlId", id);
    return widget;
}
}  // namespace

CComOptionsDlg::CComOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog_10130");
    setProperty("controlId", 10130);
    setWindowTitle(kSercorCaption);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    m_pOptionsGroup = group;
    auto* form = new QFormLayout(group);
    m_pPortList = Named(new QComboBox(group), 11003);
    m_pBaud = Named(new QComboBox(group), 11004);
    // Editable, so a rate missing from the list can be typed in. OnOK only trims it, so " 4800 "
    // is stored as "4800" and is not checked here.
    m_pBaud->setEditable(true);
    for (const char* baud :
         {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"})
        m_pBaud->addItem(baud);
    m_pDataBits = Named(new QComboBox(group), 11005);
    m_pDataBits->setEditable(true);
    for (const char* bits : {"5", "6", "7", "8"})
        m_pDataBits->addItem(bits);
    m_pStopBits = Named(new QComboBox(group), 11006);
    m_pStopBits->addItems({"1", "1.5", "2"});
    m_pParity = Named(new QComboBox(group), 11007);
    // The loop pairs each label with the field at the same index, so this order must match the
    // labels array in SetTexts.
    QComboBox* const fields[] = {m_pPortList, m_pBaud, m_pDataBits, m_pStopBits, m_pParity};
    for (std::size_t n = 0; n < m_pLabels.size(); ++n) {
        m_pLabels[n] = new QLabel(group);
        m_pLabels[n]->setBuddy(fields[n]);
        form->addRow(m_pLabels[n], fields[n]);
    }
    layout->addWidget(group);

    auto* flow = new QGroupBox(this);
    m_pFlowGroup = flow;
    auto* flowRow = new QHBoxLayout(flow);
    m_pDtrDsr = Named(new QCheckBox("DTR/DSR", flow), 11008);
    m_pRtsCts = Named(new QCheckBox("RTS/CTS", flow), 11009);
    m_pXonXoff = Named(new QCheckBox("XON/XOFF", flow), 11010);
    flowRow->addWidget(m_pDtrDsr);
    flowRow->addWidget(m_pRtsCts);
    flowRow->addWidget(m_pXonXoff);
    layout->addWidget(flow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pButtons = buttons;
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ctl_1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ctl_2");
    // OK goes through OnOK, which must read the widgets before accept(). Cancel rejects directly
    // and leaves the members untouched.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Default texts give the labels and buttons text before Run applies the caller's.
    SetTexts(CComOptionsTexts{});
}

void CComOptionsDlg::SetTexts(const CComOptionsTexts& texts)
{
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    m_pOptionsGroup->setTitle(text(texts.options));
    m_pFlowGroup->setTitle(text(texts.flow));
    // In the order of the fields: port, baud rate, data bits, stop bits, parity.
    const std::string* labels[] = {&texts.port, &texts.baud, &texts.dataBits, &texts.stopBits, &texts.parity};
    for (std::size_t n = 0; n < m_pLabels.size(); ++n)
        m_pLabels[n]->setText(text(*labels[n]));
    // The entries are chosen by index: renaming them keeps the choice.
    const int parity = m_pParity->currentIndex();
    // The list is cleared first so that calling SetTexts again does not add the parity names a
    // second time.
    m_pParity->clear();
    for (const std::string& name : texts.parities)
        m_pParity->addItem(text(name));
    m_pParity->setCurrentIndex(parity);
    m_pButtons->button(QDialogButtonBox::Ok)->setText(text(texts.ok));
    m_pButtons->button(QDialogButtonBox::Cancel)->setText(text(texts.cancel));
    // A Help button exists only when Run added one, which happens before Run calls SetTexts.
    if (QPushButton* help = m_pButtons->button(QDialogButtonBox::Help))
        help->setText(text(texts.help));
}

void CComOptionsDlg::OnInitDialog()
{
    m_pPortList->clear();
    for (const auto& name : m_PortNames)
        m_pPortList->addItem(QString::fromStdString(name));
    // findText gives -1 for a port missing from the list, which leaves no entry selected; OnOK
    // then keeps m_strPort as it came in.
    m_pPortList->setCurrentIndex(m_pPortList->findText(QString::fromStdString(m_strPort)));
    m_pBaud->setCurrentText(QString::fromStdString(m_strBaud));
    m_pDataBits->setCurrentText(QString::fromStdString(m_strDataBits));
    // Stop bits are chosen by position in the list: 0 is "1", 1 is "1.5", 2 is "2".
    m_pStopBits->setCurrentIndex(m_nStopBits);
    m_pParity->setCurrentIndex(m_nParity);
    m_pDtrDsr->setChecked(m_bDTRDSR);
    m_pRtsCts->setChecked(m_bRTSCTS);
    m_pXonXoff->setChecked(m_bXonXoff);
}

void CComOptionsDlg::OnOK()
{
    m_strBaud = m_pBaud->currentText().trimmed().toStdString();
    m_strDataBits = m_pDataBits->currentText().trimmed().toStdString();
    m_nStopBits = m_pStopBits->currentIndex();
    m_nParity = m_pParity->currentIndex();
    m_bDTRDSR = m_pDtrDsr->isChecked();
    m_bRTSCTS = m_pRtsCts->isChecked();
    m_bXonXoff = m_pXonXoff->isChecked();
    // With no port selected, the name passed in is kept rather than replaced by empty text.
    if (m_pPortList->currentIndex() >= 0)
        m_strPort = m_pPortList->currentText().toStdString();
    accept();
}

void CComOptionsDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 goes to the help hook when one was given; every other key, and F1 without a hook, gets
    // the dialog's usual handling.
    if (event->key() == Qt::Key_F1 && m_help) {
        m_help();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CComOptionsDlg::Run(CComOptions& options, QWidget* parent)
{
    CComOptionsDlg dialog(parent);
    dialog.m_PortNames = options.ports;
    dialog.m_strPort = options.port;
    dialog.m_strBaud = options.baud;
    dialog.m_strDataBits = options.dataBits;
    dialog.m_nParity = options.parity;
    dialog.m_nStopBits = options.stopBits;
    dialog.m_bDTRDSR = options.dtrDsr;
    dialog.m_bRTSCTS = options.rtsCts;
    dialog.m_bXonXoff = options.xonXoff;
    if (options.help) {
        auto* help = dialog.m_pButtons->addButton(QDialogButtonBox::Help);
        help->setObjectName("ctl_57670");
        connect(help, &QPushButton::clicked, &dialog, [&options] { options.help(); });
        // F1 asks for the same help as the button: the port's page, which
        // the component's owner shows.
        dialog.setProperty("ownHelp", true);
        dialog.m_help = options.help;
    }
    // SetTexts must run first, because it fills the parity list; OnInitDialog then selects
    // m_nParity within that list.
    dialog.SetTexts(options.texts);
    dialog.OnInitDialog();
    // Cancel or closing the dialog returns false and writes nothing back into options.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.port = dialog.m_strPort;
    options.baud = dialog.m_strBaud;
    options.dataBits = dialog.m_strDataBits;
    options.parity = dialog.m_nParity;
    options.stopBits = dialog.m_nStopBits;
    options.dtrDsr = dialog.m_bDTRDSR;
    options.rtsCts = dialog.m_bRTSCTS;
    options.xonXoff = dialog.m_bXonXoff;
    return true;
}
