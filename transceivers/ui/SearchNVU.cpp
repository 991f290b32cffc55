/*
 * Shows a modal wait with a message and a bar that sweeps back and forth until the wait is done.
 * exec fills in the text, then either accepts at once or runs a timer. On each tick, Step moves
 * the bar and accepts as soon as SetDone was called or the done check returns true. Cancel rejects
 * and marks the wait cancelled. RunWait wraps one such wait in a temporary dialog.
 */
#include "transceivers/ui/SearchNVU.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CSearchNVU::CSearchNVU(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle("Searching");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // A read-only text, shown whole: a label is as wide as its text, and
    // the dialog as wide as the label.
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(IDC_TEXT));
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setRange(0, kTop);
    m_progress->setTextVisible(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSearchNVU::reject);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    m_timer = new QTimer(this);
    m_timer->setInterval(kStepMs);
    connect(m_timer, &QTimer::timeout, this, &CSearchNVU::Step);
}

CSearchNVU::~CSearchNVU() = default;

void CSearchNVU::SetDone()
{
    m_stop = true;
    m_done = true;
}

bool CSearchNVU::IsDone() const
{
    // Either SetDone or the optional check ends the wait; an empty check never does.
    return m_done.load() || (m_doneCheck && m_doneCheck());
}

// Bounces between 0 and kTop. At kTop while rising it turns and returns kTop minus 1; at 0 while
// falling it turns and returns 1.
int CSearchNVU::NextPosition(int pos, bool& rising)
{
    if (rising && pos >= kTop)
        rising = false;
    else if (!rising && pos <= 0)
        rising = true;
    return rising ? pos + 1 : pos - 1;
}

int CSearchNVU::exec()
{
    m_position = 0;
    m_rising = true;
    m_progress->setValue(0);
    m_text->setText(QString::fromStdString(m_messageText));
    int result;
    // The answer may have come while the owner was still getting ready to
    // show the dialog: it must not be lost.
    if (IsDone()) {
        result = QDialog::Accepted;
    } else {
        m_running = true;
        m_timer->start();
        result = QDialog::exec();
        m_timer->stop();
        m_running = false;
    }
    // A wait that ended, whether by done or by OK, clears a cancel left over from an earlier wait.
    if (result == QDialog::Accepted)
        m_cancelled = false;
    // Ready for the next wait.
    m_done = false;
    m_stop = false;
    return result;
}

void CSearchNVU::Step()
{
    if (IsDone()) {
        m_timer->stop();
        m_running = false;
        accept();
        return;
    }
    // The bar shows the current position before it advances, so the first tick shows 0.
    m_progress->setValue(m_position);
    m_position = NextPosition(m_position, m_rising);
}

void CSearchNVU::reject()
{
    m_timer->stop();
    m_running = false;
    m_stop = true;
    m_cancelled = true;
    QDialog::reject();
}

void CSearchNVU::closeEvent(QCloseEvent* event)
{
    m_timer->stop();
    m_running = false;
    m_stop = true;
    QDialog::closeEvent(event);
}

bool CSearchNVU::RunWait(const std::string& text, const std::function<bool()>& done, QWidget* parent)
{
    CSearchNVU dialog(parent);
    dialog.SetMessageText(text);
    dialog.SetDoneCheck(done);
    // True when the wait was done or OK was pressed; false on Cancel or close.
    return dialog.exec() == QDialog::Accepted;
}
