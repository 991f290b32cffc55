/*
 * Builds a dialog of six check boxes that choose the converter options, plus buttons to pick
 * files, exit and show the about box. The rows of kBoxes tie each box's id, label and option field
 * together, and m_boxes holds the boxes in the same order, so one index serves for building the
 * boxes and for reading them back in Options. "Select files..." goes through the overridable
 * ChooseFiles and then ConvertFiles. ConvertFiles reads the options once and runs the conversion.
 * It then reports through Tell and Inform, which tests can replace.
 */
#include "tools/converter/ui/ReplayDialog.h"

#include "app/widgets/DialogExchange.h"
#include "tools/converter/ui/AboutDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using widgets::WithId;

namespace zv::converter {

namespace {

// One box of the dialog: its id, its label and the option field it sets, given as a pointer to
// member.
struct SBoxRow
{
    int id;
    const char* label;
    bool SConverterOptions::*value;
};
// Row i of this table belongs to m_boxes[i]. Options depends on that pairing, so rows must not be
// reordered without keeping both sides in step.
constexpr SBoxRow kBoxes[6] = {
    {CReplayDialog::kGgaId, "GGA position", &SConverterOptions::gga},
    {CReplayDialog::kGllId, "GLL position", &SConverterOptions::gll},
    {CReplayDialog::kAsciiId, "ASCII position", &SConverterOptions::ascii},
    {CReplayDialog::kAnnotationId, "Annotation", &SConverterOptions::annotation},
    {CReplayDialog::kEventId, "Event", &SConverterOptions::event},
    {CReplayDialog::kDepthId, "Depth", &SConverterOptions::depth},
};

}  // namespace

CReplayDialog::CReplayDialog(QWidget* parent) : QDialog(parent)
{
    // Tests look the dialog up by this name, for example "dialog_102".
    setObjectName(QString("dialog_%1").arg(kDialogId));
    setWindowTitle("Trovadel");
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));

    auto* layout = new QHBoxLayout(this);
    auto* boxes = new QVBoxLayout;
    // The boxes start from the default member values of SConverterOptions, so a changed default
    // there changes which boxes start checked.
    const SConverterOptions defaults;
    for (std::size_t i = 0; i < std::size(kBoxes); ++i) {
        // Each box is tagged with its id through WithId, and the tests find the controls by that
        // number.
        m_boxes[i] = WithId(new QCheckBox(kBoxes[i].label, this), kBoxes[i].id);
        m_boxes[i]->setChecked(defaults.*kBoxes[i].value);
        boxes->addWidget(m_boxes[i]);
    }
    boxes->addStretch();
    layout->addLayout(boxes);

    auto* buttons = new QVBoxLayout;
    auto* select = WithId(new QPushButton("Select files...", this), kSelectFilesId);
    // Enter presses "Select files...".
    select->setDefault(true);
    auto* exit = WithId(new QPushButton("Exit", this), kExitId);
    auto* about = new QPushButton("&About Trovadel...", this);
    // The about button has no id, so it is named by text instead; the tests find it as "about".
    about->setObjectName("about");
    buttons->addWidget(select);
    buttons->addWidget(exit);
    buttons->addStretch();
    buttons->addWidget(about);
    layout->addLayout(buttons);

    connect(select, &QPushButton::clicked, this, &CReplayDialog::OnSelectFiles);
    // Exit accepts the dialog, which ends its exec loop.
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    connect(about, &QPushButton::clicked, this, &CReplayDialog::OnAbout);
}

SConverterOptions CReplayDialog::Options() const
{
    // Option fields that no box covers keep their default values.
    SConverterOptions options;
    for (std::size_t i = 0; i < std::size(kBoxes); ++i)
        options.*kBoxes[i].value = m_boxes[i]->isChecked();
    return options;
}

QFileDialog* CReplayDialog::MakeFileDialog()
{
    // The dialog is parented to this one but never shown here, and the caller deletes it.
    auto* dialog = new QFileDialog(this, "Convert dialog");
    // Qt's own dialog, so that the note and list of the child template can
    // be placed under it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDefaultSuffix("out");
    dialog->setNameFilters({"Out-files (*.out)", "All files (*)"});
    // If the layout is not a grid, the dialog is returned without the note and the list.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* note = WithId(new QLabel("Please select file(s) to convert and press open.", dialog), kFileTemplateId);
        auto* list = WithId(new QListWidget(dialog), kFileListId);
        // Keeps the list to about four text lines high.
        list->setMaximumHeight(list->fontMetrics().height() * 4);
        const int row = grid->rowCount();
        // Adding at rowCount puts the widgets below every existing row. A column span of -1
        // stretches them to the grid's right edge.
        grid->addWidget(note, row, 0, 1, -1);
        grid->addWidget(list, row + 1, 0, 1, -1);
    }
    return dialog;
}

QStringList CReplayDialog::ChooseFiles()
{
    QFileDialog* dialog = MakeFileDialog();
    // A cancelled dialog yields an empty list.
    const QStringList files = dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // The dialog is deleted now rather than waiting for this dialog, its parent, to be destroyed.
    delete dialog;
    return files;
}

void CReplayDialog::OnSelectFiles()
{
    const QStringList files = ChooseFiles();
    if (!files.isEmpty())
        ConvertFiles(files);
}

void CReplayDialog::ConvertFiles(const QStringList& files)
{
    // The boxes are read once, so every file in the run uses the same options.
    const SConverterOptions options = Options();
    std::vector<std::string> names;
    for (const QString& f : files)
        names.push_back(f.toStdString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<SFileOutcome> outcomes = CConversionRun(options).Run(names);
    QApplication::restoreOverrideCursor();
    QStringList written;
    // Failures each get their own box at once, in the run's order. Written files are only
    // collected here and reported together after the loop.
    for (const SFileOutcome& o : outcomes) {
        if (o.Converted()) {
            // For example, "good.QY: 4 records from good.out".
            std::string line = o.output + ": " + std::to_string(o.records) + " records from " + o.input;
            if (o.skippedBytes != 0)
                line += ", " + std::to_string(o.skippedBytes) + " damaged bytes skipped";
            written.push_back(QString::fromStdString(line));
            continue;
        }
        const QString detail = QString::fromStdString(o.input + ": " + o.cause);
        // A file that could not be opened gets the fixed hint text. Every other failure names the
        // file as not converted.
        if (o.failure == SFileOutcome::EFailure::Open)
            Tell(kOpenFailedText, detail);
        else
            Tell(QString::fromStdString(o.input + " was not converted."), detail);
    }
    // If nothing was written, no box is shown. Otherwise the count gives "1 file written." or "3
    // files written.", with one line per file below it.
    if (!written.isEmpty())
        Inform(written.size() == 1 ? QString("1 file written.") : QString("%1 files written.").arg(written.size()),
               written.join('\n'));
}

void CReplayDialog::Tell(const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::Warning, "Trovadel", text, QMessageBox::Ok, this);
    box.setInformativeText(detail);
    box.exec();
}

void CReplayDialog::Inform(const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::Information, "Trovadel", text, QMessageBox::Ok, this);
    box.setInformativeText(detail);
    box.exec();
}

void CReplayDialog::OnAbout()
{
    CAboutDialog about(this);
    about.exec();
}

}  // namespace zv::converter
