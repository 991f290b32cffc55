/*
 * Shows a pair of history bitmaps from a ring of files, steps through the ring with a horizontal
 * scroll bar, and prints either the shown pair or files the operator picks. The constructor builds
 * the widgets and routes the scroll bar's actions into OnHScroll. OnHScroll re-takes the list,
 * moves m_nPosition and redraws both pictures through ShowPictures, and the slider is then pushed
 * back to m_nPosition so the dialog decides the position. Every display of a file first passes
 * OpenHistoryFile, which remembers refused paths. Printing uses the context's paper printer when
 * it has one, otherwise a printer the operator chooses.
 */
#include "display/ui/HistoryDialog.h"

#include "base/File.h"
#include "display/DIBSection.h"
#include "display/ui/PaperPrinter.h"
#include "platform/MessageBox.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <cstdlib>

namespace {

constexpr const char* kIllegalFile = "Illegal History File";
constexpr const char* kCaption = "Ostrival";
// The print-start message (61702).
constexpr const char* kFailedToStartPrint = "Could not start print job.";
constexpr const char* kMultipleTitle = "History Multiple Print Dialog";  // 45137
constexpr const char* kMultipleFilter = "Hist. files(+Files->Ctrl key,Print->Right button) (*.bmp);;All files (*)";

// Our printer: a 24 x 19 picture, with a red plus beside it for "Print M".
QPixmap PrinterImage(bool plus)
{
    // The Print M picture is 9 pixels wider, leaving room for the red plus drawn from x 23 to 33.
    QPixmap pixmap(plus ? 33 : 24, 19);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(6, 1, 11, 7);  // paper
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(1, 8, 21, 7);  // body
    p.setBrush(Qt::white);
    p.drawRect(5, 14, 13, 4);  // output
    p.fillRect(17, 10, 2, 2, Qt::green);
    if (plus) {
        p.fillRect(27, 3, 3, 11, Qt::red);
        p.fillRect(23, 7, 11, 3, Qt::red);
    }
    return pixmap;
}

}  // namespace

CHistoryDialog::CHistoryDialog(SContext context, QWidget* parent) : QDialog(parent), m_context(std::move(context))
{
    setWindowTitle(" History");
    setProperty("templateId", 161);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_left = new CHistoryPicture(this);
    m_left->setObjectName(QString::number(kLeftId));
    m_right = new CHistoryPicture(this);
    m_right->setObjectName(QString::number(kRightId));
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName(QString::number(kScrollBarId));
    m_printSingle = new QPushButton(this);
    m_printSingle->setObjectName(QString::number(kPrintSingleId));
    m_printSingle->setAccessibleName("Print S");
    m_printSingle->setToolTip("Print S");
    m_printSingle->setIcon(PrinterImage(false));
    m_printSingle->setIconSize(QSize(24, 19));
    m_printMultiple = new QPushButton(this);
    m_printMultiple->setObjectName(QString::number(kPrintMultipleId));
    m_printMultiple->setAccessibleName("Print M");
    // On RM30 the button stays blank and does nothing.
    if (!m_context.rm30) {
        m_printMultiple->setToolTip("Print M");
        m_printMultiple->setIcon(PrinterImage(true));
        m_printMultiple->setIconSize(QSize(33, 19));
    }

    // The action is seen before the slider moves: the position the dialog
    // chooses is the one the slider takes.
    connect(m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            OnHScroll(SB_LINELEFT, 0);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            OnHScroll(SB_LINERIGHT, 0);
            break;
        case QAbstractSlider::SliderPageStepSub:
            OnHScroll(SB_PAGELEFT, 0);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            OnHScroll(SB_PAGERIGHT, 0);
            break;
        case QAbstractSlider::SliderMove:
            // A drag hands over the thumb's live position; the other actions pass 0, which
            // OnHScroll ignores for them.
            OnHScroll(SB_THUMBTRACK, m_scrollBar->sliderPosition());
            break;
        case QAbstractSlider::SliderToMinimum:
            OnHScroll(SB_LEFT, 0);
            break;
        case QAbstractSlider::SliderToMaximum:
            OnHScroll(SB_RIGHT, 0);
            break;
        // Any other action reaches OnHScroll's default branch, which changes nothing.
        default:
            OnHScroll(SB_ENDSCROLL, 0);
            break;
        }
        // Snaps the slider back to the position OnHScroll kept, so a clamped or ignored step never
        // leaves the thumb elsewhere.
        m_scrollBar->setSliderPosition(m_nPosition);
    });
    connect(m_scrollBar, &QAbstractSlider::sliderReleased, this,
            [this] { OnHScroll(SB_THUMBPOSITION, m_scrollBar->sliderPosition()); });
    connect(m_printSingle, &QPushButton::clicked, this, [this] { OnPrintSingle(); });
    connect(m_printMultiple, &QPushButton::clicked, this, [this] { OnPrintMultiple(); });

    OnInitDialog();
}

CHistoryPicture::Colours CHistoryDialog::ColoursOf(const LOGPALETTE& palette)
{
    auto colour = [&](int index) {
        const PALETTEENTRY& e = palette.palPalEntry[static_cast<std::size_t>(index)];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    };
    CHistoryPicture::Colours colours{};
    // Slot 0 is the background, slots from 1 the echo colours in palette order, and slot 13 the
    // text colour; the palette must hold every index read here.
    colours[0] = colour(CPaletteControl::kBackgroundIndex);
    for (int i = 0; i < CPaletteControl::kEchoColourCount; ++i)
        colours[static_cast<std::size_t>(1 + i)] = colour(CPaletteControl::kFirstEchoIndex + i);
    colours[13] = colour(CPaletteControl::kTextIndex);
    return colours;
}

void CHistoryDialog::TakeList()
{
    // A missing list function yields an empty list, and the newest number is taken from the same
    // copy so the index arithmetic stays consistent.
    m_list = m_context.list ? m_context.list() : SList{};
    m_nNewest = m_list.newest;
}

void CHistoryDialog::OnInitDialog()
{
    TakeList();
    const int n = static_cast<int>(m_list.files.size());
    // An existing, non-empty list opens at its last position, which ShowPictures maps to the
    // newest pair; otherwise the position keeps its initial 1.
    if (m_list.exists && n > 0)
        m_nPosition = n - 1;
    if (n > 0)
        ShowPictures();
    // The range 1 to n - 1 gives one position per consecutive pair; with one file it collapses to
    // 1..1.
    if (m_list.exists)
        m_scrollBar->setRange(1, std::max(1, n - 1));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(PageStep());
    m_scrollBar->setValue(m_nPosition);

    QScreen* screen = QGuiApplication::primaryScreen();
    // At 8 bits or less the pictures keep their own colours; deeper screens take the main frame's
    // palette colours.
    const int depth = m_context.screenDepth ? m_context.screenDepth : (screen ? screen->depth() : 0);
    if (depth > 8 && m_context.palette) {
        const CHistoryPicture::Colours colours = ColoursOf(*m_context.palette);
        m_left->SetColors(colours);
        m_right->SetColors(colours);
    }
    // Without a screen the dialog assumes 800 x 600 and opens at 400 x 300, placed at 30, 80.
    const QSize size = screen ? screen->size() : QSize(800, 600);
    move(30, 80);
    resize(size.width() / 2, size.height() / 2);
}

int CHistoryDialog::PageStep() const
{
    const int max = static_cast<int>(m_list.files.size()) - 1;
    // A page is a fifth of the highest position plus one: 12 files give a maximum of 11 and a step
    // of 3, while one file gives 1.
    return (max > 0 ? max : 0) / 5 + 1;
}

bool CHistoryDialog::OpenHistoryFile(const std::string& path)
{
    // One box a file while the dialog is open (loading a damaged file
    // brings its own): a resize shows the pictures again at every step and
    // must not stack boxes.
    if (m_refused.count(path))
        return false;
    CFile file;
    // A file that cannot be opened is refused without a box and is not remembered, so it is tried
    // again next time.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    CDIBSection dib;
    SIZE size;
    if (dib.Load(file))
        dib.GetSize(size);
    // Both bounds are exclusive, and the height counts by its magnitude because a top-down bitmap
    // stores it negative.
    if (size.cx > kMinWidth && std::abs(size.cy) > kMinHeight)
        return true;
    m_refused.insert(path);
    MessageBox(0, kIllegalFile, kCaption, MB_OK | MB_ICONSTOP);
    return false;
}

void CHistoryDialog::ShowPicture(CHistoryPicture& picture, int index)
{
    const std::string& path = m_list.files[static_cast<std::size_t>(index)];
    if (OpenHistoryFile(path))
        picture.ShowFile(path);
}

void CHistoryDialog::ShowPictures()
{
    const int n = static_cast<int>(m_list.files.size());
    if (n <= 0)
        return;
    // With position p and newest number w the pair is files (p + w - 1) mod n and (p + w) mod n:
    // with p 9, n 10 and w 4 that is files 2 and 3, the pair just before index w.
    ShowPicture(*m_left, (m_nPosition + m_nNewest - 1) % n);
    ShowPicture(*m_right, (m_nPosition + m_nNewest) % n);
}

void CHistoryDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    // Each picture takes half the width and all but the bottom 25 pixels, which hold the scroll
    // bar and the two buttons.
    m_left->setGeometry(0, 0, cx / 2, cy - 25);
    m_right->setGeometry(cx / 2, 0, cx / 2, cy - 25);
    // Every resize redraws both pictures; m_refused keeps a refused file from raising its box
    // again.
    if (!m_list.files.empty())
        ShowPictures();
    // The bar leaves 80 pixels at the right: at width 800 it spans 720, Print M sits at 722 and
    // Print S at 762, each 36 wide.
    m_scrollBar->setGeometry(0, cy - 22, cx - 80, 20);
    m_printMultiple->setGeometry(cx - 78, cy - 22, 36, 20);
    m_printSingle->setGeometry(cx - 38, cy - 22, 36, 20);
}

void CHistoryDialog::OnHScroll(int code, int thumbPosition)
{
    // The list is re-taken on every scroll, so files appended since opening become reachable and
    // the range grows with them.
    TakeList();
    const int n = static_cast<int>(m_list.files.size());
    // An empty list has no pair to show: nothing moves.
    if (n == 0)
        return;
    const int min = 1;
    const int max = n - 1;
    m_scrollBar->setRange(min, std::max(min, max));
    const int step = PageStep();
    m_scrollBar->setPageStep(step);
    switch (code) {
    case SB_LINELEFT:
        if (m_nPosition > min)
            --m_nPosition;
        break;
    case SB_LINERIGHT:
        if (m_nPosition < max)
            ++m_nPosition;
        break;
    case SB_PAGELEFT:
        // Page steps move by PageStep and clamp at the ends: from position 2 with step 3, a left
        // page lands on 1.
        m_nPosition = std::max(min, m_nPosition - step);
        break;
    case SB_PAGERIGHT:
        m_nPosition = std::min(max, m_nPosition + step);
        break;
    case SB_THUMBTRACK:
        // A tracked thumb position is taken as it is; the range set just above keeps it between 1
        // and n - 1.
        m_nPosition = thumbPosition;
        break;
    default:
        // Releasing the thumb, the ends and the end of scrolling leave the
        // pair where dragging left it.
        return;
    }
    m_scrollBar->setValue(m_nPosition);
    ShowPictures();
}

void CHistoryDialog::OnPrintSingle()
{
    // The job name is the document name cut to its first 31 characters.
    const std::string name = m_context.documentName.substr(0, 31);
    std::unique_ptr<QPrinter> printer =
        HasDefaultPrinter() ? m_context.printer->MakePrinter(false, name) : ChoosePrinter(name);
    if (!printer)
        return;
    QPainter painter;
    if (!painter.begin(printer.get())) {
        MessageBox(0, kFailedToStartPrint, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Both pictures print into the same page viewport, each with its own side flag.
    const QRect page = painter.viewport();
    m_left->Print(painter, page, CHistoryPicture::kPrintLeft);
    m_right->Print(painter, page, CHistoryPicture::kPrintRight);
    painter.end();
}

void CHistoryDialog::OnPrintMultiple()
{
    // The click still arrives on a blank button, and the rm30 flag makes it do nothing.
    if (m_context.rm30)
        return;
    QFileDialog dialog(this, kMultipleTitle, QString::fromStdString(m_context.historyFolder), kMultipleFilter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix("bmp");
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(file.toStdString());
    PrintFiles(paths);
}

bool CHistoryDialog::HasDefaultPrinter() const
{
    return m_context.printer && m_context.printer->HasPrinter();
}

std::unique_ptr<QPrinter> CHistoryDialog::ChoosePrinter(const std::string& name)
{
    // Without a default printer the operator chooses one; none on cancel.
    auto printer = std::make_unique<QPrinter>();
    printer->setDocName(QString::fromStdString(name));
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

void CHistoryDialog::PrintFiles(const std::vector<std::string>& paths)
{
    // The printer chosen here takes every file in one job, a page each: a
    // job a file would have a printer that prints to a file write each file
    // over the one before. The default printer takes a job a file.
    std::unique_ptr<QPrinter> chosen;
    // With no default printer, one chosen printer serves every file, and cancelling its dialog
    // prints nothing.
    if (!HasDefaultPrinter()) {
        chosen = ChoosePrinter(m_context.documentName.substr(0, 31));
        if (!chosen)
            return;
    }
    QPainter painter;
    for (const std::string& path : paths) {
        if (!OpenHistoryFile(path))
            continue;
        CHistoryPicture picture;
        // Each printed picture takes the left picture's colours when it has any.
        if (const auto& colours = m_left->GetColors())
            picture.SetColors(*colours);
        // Files that fail the check or do not load are skipped, and the rest of the selection
        // still prints.
        if (!picture.ShowFile(path))
            continue;
        std::unique_ptr<QPrinter> made;
        if (painter.isActive()) {
            // The chosen printer's job runs: the next page of it.
            if (!chosen->newPage()) {
                chosen->abort();
                painter.end();
                return;
            }
        } else {
            // Otherwise one job is made per file and named after its path; failing to make or
            // start it shows the message and stops the remaining files.
            made = chosen ? nullptr : m_context.printer->MakePrinter(false, path);
            QPrinter* printer = chosen ? chosen.get() : made.get();
            if (!printer || !painter.begin(printer)) {
                MessageBox(0, kFailedToStartPrint, kCaption, MB_OK | MB_ICONEXCLAMATION);
                return;
            }
        }
        const QRect page = painter.viewport();
        // The picture is scaled to fit the page with its aspect kept, anchored at the page's
        // top-left corner.
        const QSize size = picture.Image().size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), size), picture.Image());
        // A default-printer job closes after its single page, so the next file begins a new job.
        if (!chosen)
            painter.end();
    }
    // Ends the chosen printer's job after its last page; an empty or fully skipped selection never
    // started one.
    if (painter.isActive())
        painter.end();
}
