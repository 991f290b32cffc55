/*
 * Shows CStatus as rows of QLabel panes: one label per pane, made once in the constructor, and
 * Rebuild placing and refreshing them. Rebuild runs from the constructor and on every
 * PanesChanged. It clears and refills the two row layouts only when the pane-to-row placement has
 * changed, and otherwise only refreshes text, visibility, width, colour and frame. Pane 0 carries
 * the status text from ShowStatusText, with the alarm label in front of it. A left click on a pane
 * label reaches onPaneClicked through the event filter, and each resize reports the new width back
 * to CStatus.
 */
#include "app/ui/StatusBarWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace app {

CStatusBarWidget::CStatusBarWidget(CStatus& status, QWidget* parent)
    : QWidget(parent), m_status(status), m_mainRow(new QWidget(this)), m_secondRow(new QWidget(this))
{
    setObjectName("StatusBar");
    QFont arial = font();
    arial.setFamily("Arial");
    setFont(arial);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    rows->addWidget(m_mainRow);
    rows->addWidget(m_secondRow);
    m_mainLayout = new QHBoxLayout(m_mainRow);
    m_secondLayout = new QHBoxLayout(m_secondRow);
    for (auto* l : {m_mainLayout, m_secondLayout}) {
        l->setContentsMargins(2, 0, 2, 0);
        l->setSpacing(2);
    }
    m_alarm = new QLabel(this);
    m_alarm->setObjectName("AlarmText");
    m_alarm->setStyleSheet("QLabel { color: rgb(255,0,0); background: rgb(192,192,192); }");
    m_alarm->hide();
    // Marked while paper printing runs.
    m_print = new QLabel("Print", this);
    m_print->setObjectName("PrintIndicator");
    m_print->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_print->hide();
    for (const auto& pane : m_status.Panes()) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("pane_%1").arg(pane.id));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Lets eventFilter see presses on this label.
        label->installEventFilter(this);
        label->setToolTip(PaneToolTip(pane.id));
        m_labels[pane.id] = label;
    }
    // m_placement starts empty, so this first call always lays out the rows.
    Rebuild();
}

QString CStatusBarWidget::PaneToolTip(unsigned paneId)
{
    // Tool tips are ours: they say what a click on the pane does, which the
    // pane itself does not show.
    switch (paneId) {
    case ids::LINE_COUNTER:
        return "Click: start or stop recording (while the sounder runs)";
    case ids::EVENT_COUNTER:
        return "Click: a new numbered event annotation (while the sounder runs)";
    case ids::H_COUNTER:
        return "Click: history printing off when it runs, on when it does not";
    default:
        return {};
    }
}

QLabel* CStatusBarWidget::PaneLabel(unsigned id) const
{
    auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

bool CStatusBarWidget::SecondRowVisible() const
{
    return !m_secondRow->isHidden();
}

void CStatusBarWidget::ShowStatusText(const std::string& text)
{
    // Pane 0 is the message pane; Rebuild never overwrites its text.
    m_messageText = text;
    if (auto* label = PaneLabel(0))
        label->setText(QString::fromStdString(text));
}

void CStatusBarWidget::ShowAlarmText(const std::string& text)
{
    m_alarm->setText(QString::fromStdString(text));
    // An empty text hides the alarm label; Rebuild repeats this rule.
    m_alarm->setVisible(!text.empty());
}

void CStatusBarWidget::PanesChanged()
{
    Rebuild();
}

void CStatusBarWidget::Rebuild()
{
    // Every pane goes back into its row in the order of the pane table, so
    // that panes returning from the second row take their old places.
    std::vector<std::pair<unsigned, bool>> placement;
    for (const auto& pane : m_status.Panes())
        placement.emplace_back(pane.id, pane.inSecondBar);
    // Compares the ids and rows in table order. A pane that only changes text or style leaves the
    // layouts as they are.
    const bool moved = placement != m_placement;
    m_placement = placement;
    if (moved) {
        for (QHBoxLayout* layout : {m_mainLayout, m_secondLayout})
            while (QLayoutItem* item = layout->takeAt(0))
                delete item;  // the item only: the labels stay
    }
    for (const auto& pane : m_status.Panes()) {
        QLabel* label = PaneLabel(pane.id);
        if (!label)
            continue;
        if (moved) {
            // The alarm sits just before the message pane in the main row. Pane 0 gets stretch 1
            // and takes the spare width, while the others keep their widths.
            if (pane.id == 0)
                m_mainLayout->addWidget(m_alarm);
            (pane.inSecondBar ? m_secondLayout : m_mainLayout)->addWidget(label, pane.id == 0 ? 1 : 0);
        }
        if (pane.id != 0) {
            QString text = QString::fromStdString(pane.text);
            // Toggled on each Rebuild while the pane is active, so with the clock rebuilding once
            // a second, the two pictures change every second.
            if (pane.id == ids::ACTIVITY && pane.active) {
                // The two pictures of the indicator, in turn.
                m_activityPhase = !m_activityPhase;
                text = m_activityPhase ? QString::fromUtf8("\u25CF") : QString::fromUtf8("\u25CB");
            }
            label->setText(text);
        }
        // Every pane is set again when one changes (the clock, each second):
        // what a pane has already is left alone, as a frame style or a style
        // sheet set again repaints the pane, and so the whole bar.
        const bool hidden = (pane.style & SBPS_DISABLED_NOBORDERS) == SBPS_DISABLED_NOBORDERS && pane.width == 0;
        label->setVisible(!hidden);
        if (pane.width > 0)
            label->setFixedWidth(pane.width);
        // Owner-drawn panes other than the activity pane show red on grey, the same sheet as the
        // alarm.
        const bool red = (pane.style & SBPS_OWNERDRAW) && pane.id != ids::ACTIVITY;
        const QString sheet = red ? "QLabel { color: rgb(255,0,0); background: rgb(192,192,192); }" : QString();
        if (label->styleSheet() != sheet)
            label->setStyleSheet(sheet);
        const int frame =
            pane.style & SBPS_POPOUT ? (QFrame::Panel | QFrame::Raised) : (QFrame::Panel | QFrame::Sunken);
        if (label->frameStyle() != frame)
            label->setFrameStyle(frame);
    }
    // The print indicator ends the main row, and the stretch pushes the second row's panes to the
    // left.
    if (moved) {
        m_mainLayout->addWidget(m_print);
        m_secondLayout->addStretch(1);
    }
    m_print->setVisible(m_status.PrintingIndicator());
    m_alarm->setVisible(!m_alarm->text().isEmpty());
    m_secondRow->setVisible(m_status.SecondBarInUse());
}

void CStatusBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Passed on after the base handling, so width() is already the new width.
    m_status.OnBarWidth(width());
}

bool CStatusBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left press on one of the pane labels calls onPaneClicked with that pane's id, and the
    // event is then consumed. Any other event, or no callback set, goes on to the base filter.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        for (const auto& [id, label] : m_labels) {
            if (label == watched && mouse->button() == Qt::LeftButton && onPaneClicked) {
                onPaneClicked(id);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
