/*
 * Provides the printing document's printer devices on top of a paper printer and the dialog owner:
 * it reports whether a printer exists, runs the print dialog, and runs the history dialog.
 */
#include "display/ui/PrinterDevices.h"

#include "display/ui/PaperPrinter.h"
#include "display/ui/PrintDlg.h"

CPrinterDevices::CPrinterDevices(IPaperPrinter& paper, const TRoleLink<IPrintingDialogsOwner>& owner)
    : m_paper(paper), m_owner(owner)
{}

bool CPrinterDevices::GetPrinterDefaults(bool)
{
    // The orientation goes with every job the printing makes.
    return m_paper.HasPrinter();
}

bool CPrinterDevices::RunPrintDialog(SPrintDialogValues& values)
{
    QWidget* parent = m_owner->GetDialogParent();
    CPrintDlg dialog(
        values, m_paper.HasPrinter(),
        [this, parent](bool& landscape) { return m_paper.RunPageSetup(parent, landscape); }, parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok)
        values = dialog.GetValues();
    else
        values.landscape = dialog.GetValues().landscape;
    return ok;
}

void CPrinterDevices::RunHistoryDialog(std::function<SHistoryFiles()> files, const std::string& folder)
{
    CHistoryDialog::SContext context;
    context.list = std::move(files);
    context.printer = &m_paper;
    context.historyFolder = folder;
    // The owner fills the context's remaining fields before the dialog is built, and exec blocks
    // until the dialog closes.
    m_owner->FillHistoryContext(context);
    CHistoryDialog dialog(std::move(context), m_owner->GetDialogParent());
    dialog.exec();
}
