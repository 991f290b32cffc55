/*
 * Shows the platform message-box service's requests as a modal QMessageBox, turning the
 * Win32-style type, icon, default-button and modality flags into Qt settings and the clicked
 * button back into an ID answer. One shared state, built on first use, holds the window boxes open
 * on, the closing flag and the stack of boxes now running. ShowQtMessageBox keeps each box on that
 * stack for the length of its exec, so that CloseQtMessageBoxes can reject them, innermost first.
 * Once closing is set, every box answers with its escape answer.
 */
#include "app/ui/QtMessageBox.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace app {

namespace {

// One button of a box and the dialog answer it stands for; the row order is the order of the
// answers.
struct ButtonRow
{
    QMessageBox::StandardButton button;
    int answer;
};

// Any type this switch does not list gets a lone OK button.
std::vector<ButtonRow> ButtonsFor(UINT type)
{
    switch (type) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconFor(UINT icon)
{
    switch (icon) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// With several buttons the escape answer is the last row's: IDCANCEL for OK/Cancel, IDNO for
// Yes/No, IDIGNORE for Abort/Retry/Ignore; a lone OK gives IDOK.
int EscapeAnswer(const std::vector<ButtonRow>& rows)
{
    return rows.size() > 1 ? rows.back().answer : rows.front().answer;
}

// Touched on the user-interface thread only.
struct PresenterState
{
    QPointer<QWidget> mainWindow;
    bool closing = false;
    // The boxes showing now, innermost last.
    std::vector<QMessageBox*> open;
};

// A function-local static, built on the first call.
PresenterState& State()
{
    static PresenterState state;
    return state;
}

// The topmost modal window, else the main window; the active window only
// before the main window exists.
QWidget* BoxParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* main = State().mainWindow.data())
        return main;
    return QApplication::activeWindow();
}

}  // namespace

int ShowQtMessageBox(HWND, const std::string& text, const std::string& caption, UINT flags)
{
    const auto rows = ButtonsFor(flags & MB_TYPEMASK);
    PresenterState& state = State();
    // Answered at once and never shown, so no event loop runs while the program closes.
    if (state.closing)
        return EscapeAnswer(rows);
    QMessageBox box(IconFor(flags & MB_ICONMASK), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, BoxParent());
    QMessageBox::StandardButtons buttons;
    for (const auto& row : rows)
        buttons |= row.button;
    box.setStandardButtons(buttons);
    // The default-button field moved down to a row index: MB_DEFBUTTON2 gives 1, the second row;
    // an index past the last row leaves Qt's own default.
    const std::size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < rows.size())
        box.setDefaultButton(rows[def].button);
    if (flags & (MB_TASKMODAL | MB_SYSTEMMODAL))
        box.setWindowModality(Qt::ApplicationModal);
    if (flags & (MB_SETFOREGROUND | MB_TOPMOST))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setObjectName("MessageBox");
    // The box lives on this stack frame, so it is taken off the list again before the function
    // returns, and the list never points at a destroyed box.
    state.open.push_back(&box);
    // exec runs a nested event loop until a button, Escape or reject ends it, and returns the
    // clicked standard button.
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    std::erase(state.open, &box);
    // A box that CloseQtMessageBoxes rejected answers with its escape answer, whatever exec
    // returned.
    if (state.closing)
        return EscapeAnswer(rows);
    for (const auto& row : rows)
        if (row.button == clicked)
            return row.answer;
    // Closed without a button: the box's escape answer.
    return EscapeAnswer(rows);
}

// Also reopens the presenter after a close, since closing is cleared.
void InstallQtMessageBoxPresenter()
{
    State().mainWindow = nullptr;
    State().closing = false;
    SetMessageBoxPresenter(&ShowQtMessageBox);
}

void SetQtMessageBoxMainWindow(QWidget* window)
{
    State().mainWindow = window;
}

void CloseQtMessageBoxes()
{
    PresenterState& state = State();
    // Set before rejecting, so each box whose exec now returns sees it and gives its escape
    // answer.
    state.closing = true;
    // Innermost first, each ending its own loop; a box whose buttons have no
    // escape (Yes/No) would refuse a close, so each is rejected.
    for (auto it = state.open.rbegin(); it != state.open.rend(); ++it)
        (*it)->reject();
}

}  // namespace app
