/*
 * Runs the sound velocity profile editor: it draws a constant velocity or a profile file's points
 * as one curve in a CGraphView, and its tool bar switches the view's edit modes or runs one-shot
 * commands. The SSvpEditRequest is both input and output. The constructor clears stored, OpenFile
 * rewrites folder, fileName and format to the file actually shown, and Store sets them and stored
 * only after a successful write. Depths are drawn as negative y so that they grow downward, and
 * Store turns the sign back. When Hooks.chooseSaveAs is set, it replaces the save dialog.
 */
#include "sensors/ui/SvpGraph.h"

#include "app/widgets/DialogExchange.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "plot/PlotIds.h"
#include "plot/ui/GraphView.h"
#include "sensors/SvpProfile.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The curve's colour: dark red.
constexpr PlotColour kCurveColour = 128;
constexpr unsigned kRangeOptions = 14;

}  // namespace

CSvpGraph::CSvpGraph(SSvpEditRequest& request, SounderModel model, Hooks hooks, QWidget* parent)
    : QDialog(parent), m_request(request), m_model(model), m_hooks(std::move(hooks))
{
    setWindowTitle("Sound Velocity Profile");
    setObjectName("dialog_SvpGraph");
    setProperty("templateId", 109);
    // The request may come from an earlier session, so stored is cleared here; it is true
    // afterwards only if this editor wrote a file.
    m_request.stored = false;
    auto* layout = new QVBoxLayout(this);
    m_toolBar = new QToolBar(this);
    // Each id is the action's object name and its key in m_actions. Only the five modes are
    // checkable, and CheckMode looks each of them up by id.
    const struct
    {
        int id;
        const char* text;
        bool checkable;
    } commands[] = {
        {IdDeleteMode, "Delete", true}, {IdPickMode, "Pick", true},      {IdAddMode, "Add", true},
        {IdZoomMode, "Zoom", true},     {IdPanMode, "Pan", true},        {IdFit, "Fit", false},
        {IdUndo, "Undo", false},        {IdSaveAs, "Save As...", false},
    };
    for (const auto& c : commands) {
        QAction* action = m_toolBar->addAction(c.text);
        action->setObjectName(QString::number(c.id));
        action->setCheckable(c.checkable);
        connect(action, &QAction::triggered, this, [this, id = c.id] { RunCommand(id); });
        m_actions[c.id] = action;
    }
    layout->addWidget(m_toolBar);
    m_view = new CGraphView(this);
    m_view->setMinimumSize(500, 400);
    layout->addWidget(m_view, 1);
    layout->addWidget(widgets::StandardButtons(this, false));

    m_view->SetAxisCaption("", "m/s", 1, plot::kAxisX, 0);
    m_view->SetAxisCaption("", "m", 1, plot::kAxisY, 0);
    // Kind 0 is a constant velocity; any other kind is read from the request's file.
    if (m_request.kind == 0) {
        OpenConstant(m_request.velocity);
        // The fit gives the depths; a constant keeps its 40 m/s across, as
        // the fit's fixed 1400 to 1700 m/s would show it as a bare line.
        const CPlotRanges constant = m_view->GetAxisRanges();
        m_view->FitToData();
        const CPlotRanges fitted = m_view->GetAxisRanges();
        m_view->SetAxisRanges(constant.x1, constant.x2, fitted.y1, fitted.y2, 1);
    } else {
        OpenFile();
        m_view->FitToData();
    }
    // Starts in pick mode; going through RunCommand also checks the Pick button.
    RunCommand(IdPickMode);
}

CSvpGraph::~CSvpGraph() = default;

QAction* CSvpGraph::Action(int id) const
{
    const auto it = m_actions.find(id);
    // Returns nullptr for an id that has no action.
    return it == m_actions.end() ? nullptr : it->second;
}

void CSvpGraph::OpenConstant(double velocity)
{
    // For 1490 m/s this gives 1470 to 1510. The y range gets the same numbers, but the
    // constructor's fit replaces the y range.
    const double lo = std::round(velocity - 20.0);
    const double hi = std::round(velocity + 20.0);
    m_view->SetAxisRanges(lo, hi, lo, hi, 0);
    m_view->SetRangeOptions(kRangeOptions, 1);
    const int curve = m_view->AddGraph(kCurveColour, true, m_request.curveName, 0, false, true);
    // Seven points at depths 0, 50, …, 300 m, drawn at y 0 down to -300.
    for (int depth = 0; depth <= 300; depth += 50)
        m_view->AddPoint(curve, velocity, -depth, 0, 1, -1, 1);
}

void CSvpGraph::OpenFile()
{
    CSvpProfile profile;
    std::string folder = CPaths::WithTrailingSeparator(m_request.folder);
    std::string name = m_request.fileName;
    // A result of zero or less counts as failure. The editor then warns and loads kFallbackFile
    // from the model's profile folder as ASVP. If that read also fails, it warns again and the
    // curve stays empty, but the request still names the fallback file.
    if (profile.ParseDatagram(folder + name, m_request.format) <= 0) {
        MessageBox(HWND{}, "Could not read the profile file " + name + ".\nThe editor opens " + kFallbackFile + ".", "",
                   MB_OK | MB_ICONEXCLAMATION);
        folder = CPaths::WithTrailingSeparator(CPaths::MapWindowsPath(CSvpProfile::GetFolder(m_model)));
        name = kFallbackFile;
        // Drops any points left over from the failed first read before the fallback is parsed.
        profile.Clear();
        if (profile.ParseDatagram(folder + name, CSvpProfile::FormatAsvp) <= 0)
            MessageBox(HWND{}, std::string("Could not read the profile file ") + kFallbackFile + " either.", "",
                       MB_OK | MB_ICONEXCLAMATION);
    } else if (m_request.format != static_cast<DWORD>(CSvpProfile::FormatAsvp)) {
        // Edited as a profile of our own: the file of another kind is kept,
        // its points go to an ".asvp" file beside it at once.
        name += ".asvp";
        // For example, "cast.calc" is kept, and its points are written to "cast.calc.asvp" in the
        // same folder.
        profile.WriteAsvp(folder + name);
    }
    // From here on the request names the ASVP file on screen, so OK writes there and the file of
    // another format is left unchanged.
    m_request.folder = folder;
    m_request.fileName = name;
    m_request.format = CSvpProfile::FormatAsvp;
    m_view->SetRangeOptions(kRangeOptions, 1);
    const int curve =
        m_view->AddGraph(kCurveColour, true, m_request.curveName.empty() ? name : m_request.curveName, 0, false, true);
    for (const _svpPair& p : profile.Points())
        m_view->AddPoint(curve, p.velocity, -p.depth, 0, 1, -1, 1);
}

void CSvpGraph::CheckMode(int id)
{
    // Unchecks every mode except id, so exactly one mode button shows as checked.
    for (int mode : {IdDeleteMode, IdPickMode, IdAddMode, IdZoomMode, IdPanMode})
        m_actions[mode]->setChecked(mode == id);
}

// Mode commands break out to CheckMode. Clicking the checked mode toggles it off, and CheckMode
// checks it again. Fit, Undo and Save As return early, so the current mode stays checked.
void CSvpGraph::RunCommand(int id)
{
    switch (id) {
    case IdDeleteMode:
        m_view->SetDeleteMode();
        break;
    case IdPickMode:
        m_view->SetPickMode();
        break;
    case IdAddMode:
        m_view->SetAddMode();
        break;
    case IdZoomMode:
        m_view->SetZoomMode();
        break;
    case IdPanMode:
        m_view->SetPanMode();
        break;
    case IdFit:
        m_view->FitToData();
        return;
    case IdUndo:
        m_view->Undo();
        return;
    case IdSaveAs:
        SaveAs();
        return;
    default:
        return;
    }
    CheckMode(id);
}

bool CSvpGraph::Store(const std::string& folder, const std::string& fileName)
{
    CSvpProfile profile;
    // Reads curve 0 only. A point drawn at velocity 1491 and y 5 is stored as depth -5, velocity
    // 1491.
    if (const CGraphProp* curve = m_view->GetGraph(0))
        for (int i = 0; i < curve->GetCount(); ++i) {
            double x = 0.0, y = 0.0;
            curve->GetPoint(i, x, y);
            profile.AddPoint(-y, x);
        }
    const std::string path = CPaths::WithTrailingSeparator(folder) + fileName;
    // The folder is created first. If creating it or writing the file fails, the method returns
    // false and leaves the request and stored as they were.
    if (!CPaths::CreateFolder(CPaths::WithTrailingSeparator(folder)) || profile.WriteAsvp(path) <= 0)
        return false;
    m_request.folder = CPaths::WithTrailingSeparator(folder);
    m_request.fileName = fileName;
    m_request.format = CSvpProfile::FormatAsvp;
    m_request.stored = true;
    return true;
}

void CSvpGraph::accept()
{
    // A constant has no file yet: it is stored under its curve's name in the
    // model's profile folder.
    std::string folder = m_request.folder;
    std::string name = m_request.fileName;
    // An empty file name means a constant velocity; a curve named "Constant" is written as
    // "Constant.asvp".
    if (name.empty()) {
        folder = CPaths::MapWindowsPath(CSvpProfile::GetFolder(m_model));
        name = m_request.curveName + ".asvp";
    }
    // The dialog closes as accepted whatever Store returns; the caller learns the outcome from
    // request.stored.
    Store(folder, name);
    QDialog::accept();
}

void CSvpGraph::SaveAs()
{
    const std::string start =
        m_request.folder.empty() ? CPaths::MapWindowsPath(CSvpProfile::GetFolder(m_model)) : m_request.folder;
    std::string path;
    // A set hook chooses the path instead of the file dialog; an empty result counts as Cancel.
    if (m_hooks.chooseSaveAs) {
        path = m_hooks.chooseSaveAs(start);
    } else {
        QFileDialog dialog(this, QString(), QString::fromStdString(start), "Svp files (*.asvp)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("asvp");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front().toStdString();
    }
    if (path.empty())
        return;
    const QFileInfo info(QString::fromStdString(path));
    // Splits the chosen path into a folder ending in "/" and a file name, which is the form Store
    // expects.
    Store((info.absolutePath() + "/").toStdString(), info.fileName().toStdString());
}

// The exec result is not used; the caller reads the outcome from the request.
void CSvpGraph::Run(SSvpEditRequest& request, SounderModel model, QWidget* parent)
{
    CSvpGraph graph(request, model, {}, parent);
    graph.exec();
}
