/*
 * The QY210 colour scale dialog: the base grid with No TVG, 20, 30 and 40 log rows.
 */
#include "display/ui/ColorScaleDialogQY210.h"

namespace {

constexpr CColorScaleDialog::Row kRows[] = {
    {"No TVG", 1012, 1051, 1006},
    {"20 log TVG", 1014, 1054, 1214},
    {"30 log TVG", 1015, 1055, 1215},
    {"40 log TVG", 1016, 1056, 1216},
};

}  // namespace

CColorScaleDialogQY210::CColorScaleDialogQY210(const ColorScaleDialogValues& values, QWidget* parent)
    : CColorScaleDialog(values, kTemplate, parent)
{
    LayOutRows(kRows);
}

bool CColorScaleDialogQY210::DoDataExchange()
{
    // The 40 log edit is checked before the 30 log one; each still fills its own index.
    return ExchangeRows({0, 1, 3, 2});
}
