/*
 * Passes the application object's requests on to the program's parts it is built with: boot
 * server, environment, printing, printer document, recorder, outputs, navigation link and NMEA
 * decoder. An annotation or a profile goes first to the recorder's store, written only inside the
 * recorder link's With call, and then to the printing and the output list. Navigation is read
 * through a shared link, so its calls reach that link's named null while no navigation is linked.
 * The engine-extras link is the only link this object owns; it is registered on the program's link
 * list under its name.
 */
#include "program/ProgramApplicationHost.h"

#include "display/HistoryPrinting.h"
#include "display/PrinterDoc.h"
#include "outputs/OutputList.h"
#include "platform/FileTime.h"
#include "program/BootServer.h"
#include "program/PrintingLink.h"
#include "program/ProgramClosing.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "sensors/Environment.h"
#include "sensors/NmeaDecoder.h"

namespace app {

CProgramApplicationHost::CProgramApplicationHost(
    CLinkList& links, CBootServer& bootServer, CEnvironment& environment, CPrintingLink& printing,
    CPrinterDoc& printerDoc, CRecorderLink& recorder, COutputList& outputs,
    const TSharedLink<INavigationSteps, CAbsentNavigationSteps>& navigation, CNmeaDecoder& decoder,
    const CProgramClosing& close)
    : m_bootServer(bootServer),
      m_environment(environment),
      m_printing(printing),
      m_printerDoc(printerDoc),
      m_recorder(recorder),
      m_outputs(outputs),
      m_navigation(navigation),
      m_decoder(decoder),
      m_close(close),
      m_engineExtras(links, "application host: engine extras")
{}

// The boot server starts only once the paths have been read.
void CProgramApplicationHost::PathsRead()
{
    m_bootServer.Start();
}

bool CProgramApplicationHost::IsClosing()
{
    return m_close.IsClosing();
}

void CProgramApplicationHost::LoadUserSettings()
{
    // The environment's user settings load first, then the history printing is reset to its
    // defaults.
    m_environment.LoadUserSettings();
    m_printing.Printing().SetDefaults();
}

void CProgramApplicationHost::AnnotationToOutputs(const std::string& text, std::uint64_t fileTime)
{
    // Order: the recorder stores the annotation datagram, then it is printed, then the output list
    // takes it with its kind and file time.
    m_recorder.With([&](zv::recording::CStore& store) { store.WriteAnnotationDatagram(text, fileTime); });
    m_printing.Printing().PrintAnnotationText(text);
    m_outputs.TakeText({OutputTextKind::Annotation, text, fileTime});
}

void CProgramApplicationHost::ProfileToOutputs(const std::string& text, std::uint64_t fileTime)
{
    // A profile for the outputs is the real-time one.
    m_recorder.With([&](zv::recording::CStore& store) { store.WriteSvpToFiles(text, fileTime, 3); });
    m_outputs.TakeProfile(text, fileTime);
}

std::optional<bool> CProgramApplicationHost::RefreshPrintingDocument()
{
    return m_printing.Refresh();
}

void CProgramApplicationHost::OpenHistoryDialog()
{
    m_printerDoc.OpenHistoryDialog();
}

int CProgramApplicationHost::RecordProfile(const std::string& text)
{
    // Stamped with the current file time; the result is 1 when the recorder link's With reports
    // true and 0 otherwise.
    return m_recorder.With([&](zv::recording::CStore& store) { store.WriteSvpToFiles(text, CFileTime::Now(), 0); }) ? 1
                                                                                                                    : 0;
}

bool CProgramApplicationHost::NavigationExpectsPositions()
{
    return m_navigation->ExpectsPositions();
}

void CProgramApplicationHost::GetPositionTimes(std::uint64_t& position, std::uint64_t& other)
{
    // Both out-parameters are always written, from the decoder's last position time and its last
    // other-position time.
    position = m_decoder.GetLastPositionTime();
    other = m_decoder.GetLastOtherPositionTime();
}

void CProgramApplicationHost::ClockWasSet()
{
    // Setting the clock ends navigation's forced update.
    m_navigation->EndForceUpdate();
}

}  // namespace app
