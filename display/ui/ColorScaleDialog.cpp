/*
 * Builds a colour scale dialog as a grid of rows, each with a label, an up-down control, an edit
 * and an inverted slider, all kept in step for one value of ColorScaleDialogValues. The public
 * constructor lays out the four rows below. Subclasses use the protected constructor and lay out
 * their own rows, which ends with OnInitDialog setting the controls. A slider move writes the
 * value and its edit, while an up-down step or arrow key changes only the edit. OK checks the
 * edits in the exchange order and takes them only if every one passes.
 */
#include "display/ui/ColorScaleDialog.h"

#include "app/widgets/UpDownCtrl.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

using widgets::WithId;

namespace {

// Each entry holds the label, then the ids of its edit, up-down control and slider in the fields'
// order; its position in the table is its value's index.
constexpr CColorScaleDialog::Row kRows[] = {
    {"No TVG:", 1012, 1051, 1006},
    {"20 log TVG:", 1010, 1052, 1007},
    {"40 log TVG:", 1013, 1053, 1008},
    {"Bottom TVG:", 1014, 1054, 1214},
};

}  // namespace

CColorScaleDialog::CColorScaleDialog(const ColorScaleDialogValues& values, QWidget* parent)
    : CColorScaleDialog(values, kTemplate, parent)
{
    // The rows are laid out here, not in the protected constructor, so a subclass lays out only
    // its own rows.
    LayOutRows(kRows);
}

// m_rows has a slot for every value, and a slot whose row is never laid out keeps null controls.
CColorScaleDialog::CColorScaleDialog(const ColorScaleDialogValues& values, int templateId, QWidget* parent)
    : QDialog(parent), m_values(values), m_rows(ColorScaleDialogValues::kRows)
{
    setObjectName(QString("dialog_%1").arg(templateId));
    setWindowTitle("Colour Scale");
    QFont font("Arial");
    font.setPointSize(8);
    setFont(font);
}

void CColorScaleDialog::AddRow(QGridLayout* grid, int line, int index, const Row& row)
{
    QWidget* parent = grid->parentWidget();
    Controls& c = m_rows[index];
    c.upDown = WithId(new CUpDownCtrl(parent), row.upDown);
    c.edit = WithId(new QLineEdit(parent), row.edit);
    c.slider = WithId(new QSlider(Qt::Horizontal, parent), row.slider);
    c.edit->installEventFilter(this);
    // Room for "100" and a little more; the slider takes the rest.
    c.edit->setMaximumWidth(c.edit->fontMetrics().horizontalAdvance("00000") + 12);
    c.slider->setMinimumWidth(160);
    grid->addWidget(new QLabel(row.label, parent), line, 0);
    grid->addWidget(c.upDown, line, 1);
    grid->addWidget(c.edit, line, 2);
    grid->addWidget(new QLabel("100", parent), line, 3);
    grid->addWidget(c.slider, line, 4);
    grid->addWidget(new QLabel("0", parent), line, 5);
    // The captured index decides which value each control moves.
    connect(c.slider, &QSlider::valueChanged, this, [this, index] { OnHScroll(index); });
    connect(c.upDown, &CUpDownCtrl::deltaPos, this, [this, index](int delta) { OnVScroll(index, delta); });
}

void CColorScaleDialog::AddButtons(QGridLayout* grid, int line)
{
    grid->addWidget(widgets::StandardButtons(this, true), line, 0, 1, 6);
}

void CColorScaleDialog::LayOutRows(std::span<const Row> rows)
{
    auto* grid = new QGridLayout(this);
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i)
        AddRow(grid, i, i, rows[static_cast<std::size_t>(i)]);
    AddButtons(grid, count);
    OnInitDialog();
}

void CColorScaleDialog::OnInitDialog()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Controls& c = m_rows[i];
        // A value with no row laid out is skipped.
        if (!c.edit)
            continue;
        c.edit->setText(QString::number(m_values.values[i]));
        c.upDown->SetRange(kMinimum, kMaximum);
        // With signals blocked, setting the slider does not run OnHScroll during setup.
        const QSignalBlocker quiet(c.slider);
        c.slider->setRange(kMinimum, kMaximum);
        c.slider->setTickPosition(QSlider::TicksBelow);
        c.slider->setTickInterval(10);
        // The slider is inverted: a value of 30 puts it at 70, so its left end stands for 100.
        c.slider->setValue(kMaximum - m_values.values[i]);
    }
}

void CColorScaleDialog::OnHScroll(int index)
{
    const Controls& c = m_rows[index];
    // Position 70 gives 30, which goes at once into the value and its edit.
    m_values.values[index] = kMaximum - c.slider->value();
    c.edit->setText(QString::number(m_values.values[index]));
}

void CColorScaleDialog::OnVScroll(int index, int delta)
{
    const Controls& c = m_rows[index];
    widgets::StepWholeNumber(c.edit, delta, c.upDown->Lower(), c.upDown->Upper());
    // The value itself is taken from the edit on OK.
    const QSignalBlocker quiet(c.slider);
    c.slider->setValue(kMaximum - c.edit->text().toInt());
}

bool CColorScaleDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys in an edit step it as its up-down control does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].edit == watched && (key == Qt::Key_Up || key == Qt::Key_Down)) {
                OnVScroll(static_cast<int>(i), key == Qt::Key_Up ? 1 : -1);
                // Returning true consumes the key so the edit does not also handle it.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

bool CColorScaleDialog::ExchangeRow(int index, int& value)
{
    return widgets::TakeInt(m_rows[index].edit, kMinimum, kMaximum, value);
}

bool CColorScaleDialog::ExchangeRows(std::initializer_list<int> order)
{
    // The values are taken through a copy, so a failing edit leaves m_values unchanged even when
    // earlier edits passed.
    ColorScaleDialogValues v = m_values;
    for (int i : order)
        if (!ExchangeRow(i, v.values[static_cast<std::size_t>(i)]))
            return false;
    m_values = v;
    return true;
}

bool CColorScaleDialog::DoDataExchange()
{
    return ExchangeRows({0, 1, 2, 3});
}

void CColorScaleDialog::accept()
{
    // On a failing edit the dialog stays open.
    if (DoDataExchange())
        QDialog::accept();
}
