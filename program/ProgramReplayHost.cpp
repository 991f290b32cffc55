/*
 * Carries what a replay reads from its files into the running program. Tide, temperature,
 * sentences, annotations and profiles go straight to the application, the temperature link and the
 * decoder. Restarts and bar updates go to operation control, the printing link and the tool
 * windows, which post them on rather than act on the trigger thread. Every member is a reference,
 * so each object given to the constructor must outlive this host.
 */
#include "program/ProgramReplayHost.h"

#include "app/Pelmaris.h"
#include "app/ui/MainFrame.h"
#include "base/ReplayFileList.h"
#include "platform/ThreadCall.h"
#include "program/PrintingLink.h"
#include "program/ProgramToolWindows.h"
#include "recording/ui/ChangeInstall.h"
#include "sensors/NmeaDecoder.h"
#include "sounder/OperationControl.h"

#include <QTimer>

namespace app {

CProgramReplayHost::CProgramReplayHost(CPelmaris& application,
                                       const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature,
                                       CNmeaDecoder& decoder, const TRoleLink<IGeographicHistory>& geographicHistory,
                                       CProgramToolWindows& toolWindows, CPrintingLink& printing,
                                       ITransceiverDialogs& transceiverDialogs)
    : m_application(application),
      m_waterTemperature(waterTemperature),
      m_decoder(decoder),
      m_geographicHistory(geographicHistory),
      m_toolWindows(toolWindows),
      m_printing(printing),
      m_transceiverDialogs(transceiverDialogs)
{}

void CProgramReplayHost::SetTide(double metres)
{
    // The store application reads tide with load(), so this assignment is an atomic store that
    // other threads see.
    m_application.tide = metres;
}

void CProgramReplayHost::SendProfileToOutputs(const std::string& text, zv::recording::FileTime time)
{
    m_application.SendToOutputs(text, time);
}

void CProgramReplayHost::SetReplayTemperature(double celsius)
{
    m_waterTemperature->SetReplayTemperature(celsius);
}

void CProgramReplayHost::ParseNmea(const std::string& text, zv::recording::FileTime time)
{
    // Tagged kNmeaFromReplay, which differs from kNmeaFromSerial used by the telegram roads for
    // live serial sentences.
    m_decoder.ParseNmeaTelegram(text, time, kNmeaFromReplay);
}

void CProgramReplayHost::AddAnnotation(const std::string& text, zv::recording::FileTime time)
{
    m_application.AddAnnotation(text, time);
}

void CProgramReplayHost::RestartReplay(const CReplayFileList& list)
{
    COperationControl::PostStartWithFiles(&list);
}

void CProgramReplayHost::RestartPrinting()
{
    m_printing.PostReplayFileOpened();
}

void CProgramReplayHost::UpdateReplayButtons(zv::recording::FileTime start, zv::recording::FileTime end,
                                             const std::string& fileName)
{
    // Only posted: the caller is on the trigger thread, and the bar lives on the user-interface
    // thread.
    m_toolWindows.PostReplayFile(start, end, fileName);
}

void CProgramReplayHost::CopyReplayTable(const zv::recording::FileTime* times200)
{
    // times200 must hold at least kPositions times. PostReplayTable copies them before posting, so
    // the caller's buffer may change once this returns.
    m_toolWindows.PostReplayTable(times200);
}

bool CProgramReplayHost::RunInstallationDialog(zv::recording::SReplayInstallation& block, int& applyHeave,
                                               int& reprocess, int& applyAll, const std::function<bool()>& ended)
{
    // Without a parent: a frame torn down in its message loop must not take
    // it along.
    zv::recording::CChangeInstall dialog(block, applyHeave, reprocess, applyAll);
    // Polls ended every kPollMs inside the dialog's own event loop. Once it returns true, the
    // dialog is rejected and this returns false. With the dialog as context, the connection ends
    // with it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (ended())
            dialog.reject();
    });
    watch.start(CThreadCall::kPollMs);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The four out-parameters change only on acceptance. On any rejection, including the watch's,
    // they keep the caller's values.
    block = dialog.Block();
    applyHeave = dialog.ApplyHeave();
    reprocess = dialog.Reprocess();
    applyAll = dialog.ApplyAll();
    return true;
}

void CProgramReplayHost::ResetGeographicHistory()
{
    m_geographicHistory->Reset();
}

}  // namespace app
