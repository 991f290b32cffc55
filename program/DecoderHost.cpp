/*
 * Answers the telegram decoder's host calls by handing each one to one of the program objects
 * given to the constructor. Calls about the running sounder go through operation control's
 * WithRunningSounder, and recorder calls go through the recorder link's With. In both, the lambda
 * fills a local result, so the default value stands whenever the lambda does not run. Navigation
 * calls go through the shared link, which holds a share of the navigation object, or its named
 * null, for the length of each call. Text for the outputs goes to the output list as one TakeText
 * item tagged with its kind.
 */
#include "program/DecoderHost.h"

#include "app/Pelmaris.h"
#include "base/AppIds.h"
#include "base/Status.h"
#include "display/HistoryPrinting.h"
#include "outputs/OutputList.h"
#include "platform/ClockSetter.h"
#include "platform/FileTime.h"
#include "platform/MessageDispatcher.h"
#include "program/PrintingLink.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "sensors/Annotation.h"
#include "sensors/NmeaDecoder.h"
#include "sounder/OperationControl.h"

namespace app {

SounderModel CDecoderHost::GetModel()
{
    return m_application.GetSounderType();
}

bool CDecoderHost::HasMainWindow()
{
    return m_application.GetMainWindow() != 0;
}

void CDecoderHost::AddAnnotation(const std::string& text, std::uint64_t time)
{
    m_application.AddAnnotation(text, time);
}

void CDecoderHost::ShowPositionText(const std::string& text)
{
    // The stored position text always changes, and the status pane gets a posted copy only while a
    // main window exists. Without a frame, only the stored text is updated.
    CPelmaris& application = m_application;
    application.SetPositionText(text);
    if (HWND frame = application.GetMainWindow())
        ::PostMessage(frame, WM_ES_STATUSTEXT, ids::ES_STATUS_TEXT_PANE, 0, MakePayload<std::string>(text));
}

void CDecoderHost::SetTide(double metres)
{
    m_application.tide = metres;
}

void CDecoderHost::PostStatusMessage(const std::string& text)
{
    // The status bar takes its messages by string id.
    static constexpr std::pair<const char*, unsigned> kIds[] = {
        {CNmeaDecoder::kWrongQuality, CNmeaDecoder::IDS_WRONG_QUALITY},
        {CNmeaDecoder::kFewSatellites, CNmeaDecoder::IDS_FEW_SATELLITES},
        {CNmeaDecoder::kLargeDilution, CNmeaDecoder::IDS_LARGE_DILUTION},
    };
    // Each text is compared by value with each known decoder text, and every match posts its
    // string id. A text that matches none, such as free decoder output, posts nothing.
    for (const auto& [known, id] : kIds)
        if (text == known)
            CStatus::PostStatusMessage(id);
}

void CDecoderHost::SetComputerClock(std::uint64_t utc)
{
    CClockSetter::SetUtc(utc);
}

// The cache hands back its stored settings and calls the lambda only when it has to read them
// again. The lambda goes through the shared link, so with no navigation object it asks the named
// null.
bool CDecoderHost::GetNavigationSettings(SNavigationSettings& s)
{
    // Without a navigation object nothing is decoded.
    return m_navigationSettings.Get(
        s, [this](SNavigationSettings& fresh) { return m_navigation->GetNavigationSettings(fresh); });
}

bool CDecoderHost::IsClockRequest()
{
    return m_navigation->IsClockRequest();
}

void CDecoderHost::EndForceUpdate()
{
    m_navigation->EndForceUpdate();
}

void CDecoderHost::SetClockTime(const SYSTEMTIME& time, const std::string& clockText, const std::string& dateText)
{
    m_navigation->SetClockTime(time, clockText, dateText);
}

void CDecoderHost::SetMeasuredSpeed(double knots)
{
    m_navigation->SetMeasuredSpeed(knots);
}

bool CDecoderHost::IsSounderRunning()
{
    return m_application.GetEchoSounder() != nullptr;
}

bool CDecoderHost::IsClockRequestPending()
{
    // The decoder runs on the network reader and the replay's trigger thread
    // too, while the user-interface thread may delete the sounder.
    bool pending = false;
    // When no sounder runs, the lambda does not run and the answer stays false.
    m_operation.WithRunningSounder([&](CEchoSounder& sounder) { pending = sounder.IsPcClockRequestPending(); });
    return pending;
}

void CDecoderHost::SetPingRecord(std::uint64_t received, std::uint64_t telegram)
{
    m_operation.WithRunningSounder([&](CEchoSounder& sounder) { sounder.SetPingRecord(received, telegram); });
}

bool CDecoderHost::GetNavigationAnnotation(std::uint32_t& interval)
{
    // The running sounder's annotations; without a sounder there are none.
    bool on = false;
    // The caller's interval is written only when the running sounder has an annotation. Otherwise
    // it keeps its old value and false is returned.
    m_operation.WithRunningSounder([&](CEchoSounder& sounder) {
        if (const CAnnotation* annotation = sounder.GetAnnotation()) {
            interval = annotation->GetNavigationInterval();
            on = annotation->GetNavigation();
        }
    });
    return on;
}

bool CDecoderHost::HasRecorder()
{
    // The lambda does nothing, so the answer is only With's own return value: whether it reached a
    // store.
    return m_recorder.With([](zv::recording::CStore&) {});
}

void CDecoderHost::SetHeaderValue(double antennaHeight)
{
    m_recorder.With([&](zv::recording::CStore& store) { store.SetHeaderValue(antennaHeight); });
}

void CDecoderHost::WriteNmeaToFiles(const std::string& sentence, std::uint64_t received)
{
    m_recorder.With([&](zv::recording::CStore& store) { store.WriteNmeaToFiles(sentence, received); });
}

void CDecoderHost::WriteNmeaDatagram(const std::string& sentence, std::uint64_t received)
{
    // A position-like sentence the decoder did not handle: one sentence
    // datagram in every open file, and nothing in the side products.
    m_recorder.With([&](zv::recording::CStore& store) { store.WriteNmeaDatagram(sentence, received); });
}

IGeographicHistory* CDecoderHost::GetGeographicInfo()
{
    // Dereferencing the role link and taking the address gives whatever the link holds now, which
    // may be its named null.
    return &*m_geographicHistory;
}

CExternalDepth* CDecoderHost::GetExternalDepth()
{
    return &m_externalDepth;
}

// The time parameter is ignored; only the text reaches the history printing.
void CDecoderHost::PrintText(const std::string& text, std::uint64_t)
{
    m_printing.Printing().PrintNavigationText(text);
}

// The remote command keeps its receive time, and the position forward below carries none.
void CDecoderHost::RemoteControl(const std::string& telegram, std::uint64_t received)
{
    m_outputs.TakeText({OutputTextKind::RemoteCommand, telegram, received});
}

void CDecoderHost::ForwardToPostProcessing(const std::string& text)
{
    m_outputs.TakeText({OutputTextKind::PositionForward, text});
}

void CDecoderHost::RelayToOutputs(const std::string& telegram, std::uint64_t time)
{
    m_outputs.TakeText({OutputTextKind::NavigationRelay, telegram, time});
}

}  // namespace app
