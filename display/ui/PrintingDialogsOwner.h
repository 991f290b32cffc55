// What the printing's dialogs take from the program at every opening: the
// window they belong to, and for the history dialog the palette, the model
// and the main frame's caption.
#pragma once

#include "display/ui/HistoryDialog.h"

class QWidget;

class IPrintingDialogsOwner
{
public:
    virtual ~IPrintingDialogsOwner() = default;
    // Null: the dialogs are top level.
    virtual QWidget* GetDialogParent() const = 0;
    virtual void FillHistoryContext(CHistoryDialog::SContext& context) const = 0;
};

// No program around the printing: top-level dialogs, the history dialog as
// its context comes.
class CNoPrintingDialogsOwner final : public IPrintingDialogsOwner
{
public:
    QWidget* GetDialogParent() const override { return nullptr; }
    void FillHistoryContext(CHistoryDialog::SContext&) const override {}
};
