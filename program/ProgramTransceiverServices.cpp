/*
 * Implements the services that transceiver units ask of the program by passing each call on to the
 * application, the channel links, the environment, the NMEA decoder or the one dialogs object,
 * which it hands out under four dialog interfaces. Two helpers are made only in Init: a
 * thread-call object that carries firmware-upgrade questions to the user-interface thread, and a
 * unit-search wait that runs the search dialog over the main frame. Until Init runs,
 * AskFirmwareUpgrade answers false and WaitForUnit answers nullopt. The sensor links are built
 * against the program's list of links, each with its own label.
 */
#include "program/ProgramTransceiverServices.h"

#include "app/Pelmaris.h"
#include "app/ui/MainFrame.h"
#include "base/AppIds.h"
#include "base/Status.h"
#include "platform/ThreadCall.h"
#include "program/ProgramChannelLinks.h"
#include "sensors/Environment.h"
#include "sensors/NmeaDecoder.h"
#include "transceivers/UnitSearchWait.h"
#include "transceivers/ui/TransceiverDialogs.h"

#include <QApplication>

namespace app {

// Every collaborator is held by reference, and the folder is also kept as a reference to the
// caller's string, so that string must outlive this object. Each of the four links registers in
// links under its label, and the trawl link also takes kTrawlModels.
CProgramTransceiverServices::CProgramTransceiverServices(CPelmaris& application,
                                                         transceiversui::CTransceiverDialogs& dialogs,
                                                         const TRoleLink<IPingerLink>& pingerMode,
                                                         CProgramChannelLinks& channelLinks, CEnvironment& environment,
                                                         CNmeaDecoder& decoder, const std::string& unitSoftwareFolder,
                                                         CLinkList& links)
    : m_application(application),
      m_dialogs(dialogs),
      m_pingerMode(pingerMode),
      m_channelLinks(channelLinks),
      m_environment(environment),
      m_decoder(decoder),
      m_unitSoftwareFolder(unitSoftwareFolder),
      m_hardwareStatus(links, "transceiver services: hardware status window"),
      m_analogMotion(links, "transceiver services: heave sensor's analog input"),
      m_thermistor(links, "transceiver services: water temperature sensor's analog input"),
      m_trawl(links, "transceiver services: trawl sensor", kTrawlModels)
{}

CProgramTransceiverServices::~CProgramTransceiverServices() = default;

void CProgramTransceiverServices::Init()
{
    m_questions = std::make_unique<CThreadCall>();
    // The wait gets a callback rather than the dialogs. MainFrameOf runs each time a search
    // starts, so the frame is looked up when the dialog opens, not at Init.
    m_unitSearch =
        std::make_unique<CUnitSearchWait>([this](const std::string& text, const std::function<bool()>& done) {
            return m_dialogs.RunUnitSearch(text, done, MainFrameOf(m_application));
        });
}

std::string CProgramTransceiverServices::GetTransceiverListFolder() const
{
    return m_application.GetTrListPath();
}

std::string CProgramTransceiverServices::GetPowerTranslationFolder() const
{
    return m_application.GetDruPowerTranslationPath();
}

bool CProgramTransceiverServices::AskFirmwareUpgrade(const std::string& unitFirmware, const std::string& newFile,
                                                     const std::function<bool()>& ended)
{
    // Before Init nothing can carry the question to the user-interface thread, so the upgrade is
    // declined.
    if (!m_questions)
        return false;
    // The dialog keeps its own copies: the unit that asked may leave while
    // it is up.
    INvuDialogs* dialogs = &m_dialogs;
    // The thread-call object runs the lambda and reports the outcome as an EResult. ended goes to
    // Call, and the lambda gets its own stop test, left, which it hands to the dialog.
    const CThreadCall::EResult result = m_questions->Call(
        [dialogs, unitFirmware, newFile](const std::function<bool()>& left) {
            // Only a dialog result of 1 counts as yes; any other value makes the lambda return
            // false.
            return dialogs->RunNvuUpgrade(unitFirmware, newFile, left) == 1;
        },
        ended);
    // Any result other than Yes is taken as a refusal.
    return result == CThreadCall::EResult::Yes;
}

SounderModel CProgramTransceiverServices::GetModel() const
{
    return m_application.GetSounderType();
}

std::optional<double> CProgramTransceiverServices::GetPingerPulseLength() const
{
    double milliseconds = 0.0;
    // GetPulseLength reports through its out parameter. When it returns false, the caller gets
    // nullopt rather than the 0.0 it started with.
    if (!m_pingerMode->GetPulseLength(milliseconds))
        return std::nullopt;
    return milliseconds;
}

SChannelRoles* CProgramTransceiverServices::ChannelRoles()
{
    // The address of the channel links' own roles, so this pointer is never null.
    return &m_channelLinks.Roles();
}

IMotionSensor& CProgramTransceiverServices::Motion()
{
    return m_channelLinks.MotionSensor();
}

std::optional<bool> CProgramTransceiverServices::WaitForUnit(const std::string& text, const std::function<bool()>& done)
{
    // Called on the user-interface thread while a unit is made and on the
    // unit's data thread when it must be found again; the dialog runs on
    // the user-interface thread either way.
    if (!m_unitSearch)
        return std::nullopt;
    return m_unitSearch->Wait(text, done);
}

void CProgramTransceiverServices::OnLostSamples()
{
    // A passing loss: a status message (the ring reports at most one a second).
    CStatus::PostStatusMessage(ids::LOST_SAMPLES);
}

// The requested pitch and length are not used; the platform's default beep sounds instead.
void CProgramTransceiverServices::Beep(unsigned, unsigned)
{
    // From the unit's receive thread: the bell rings on the user-interface
    // thread.
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

void CProgramTransceiverServices::PostUnitStatus(unsigned stringId, bool alarm)
{
    // alarm chooses between an alarm and a passing status message for the same string id.
    if (alarm)
        CStatus::PostAlarm(stringId);
    else
        CStatus::PostStatusMessage(stringId);
}

std::string CProgramTransceiverServices::GetUnitSoftwareFolder() const
{
    // An empty folder given at construction falls back to the application's path, which is read
    // again on each call.
    return m_unitSoftwareFolder.empty() ? m_application.GetHxuSwPath() : m_unitSoftwareFolder;
}

std::optional<double> CProgramTransceiverServices::GetSoundVelocity()
{
    return m_environment.GetSoundVelocity();
}

std::optional<double> CProgramTransceiverServices::GetAbsorption(double frequency)
{
    return m_environment.GetAbsorption(frequency);
}

ITransceiverDialogs* CProgramTransceiverServices::Dialogs()
{
    // The same dialogs object answers all four dialog getters; they differ only in the interface
    // type they return.
    return &m_dialogs;
}

IHxuDialogs* CProgramTransceiverServices::HxuDialogs()
{
    return &m_dialogs;
}

IDruDialogs* CProgramTransceiverServices::DruDialogs()
{
    return &m_dialogs;
}

INvuDialogs* CProgramTransceiverServices::NvuDialogs()
{
    return &m_dialogs;
}

double CProgramTransceiverServices::GetTide() const
{
    return m_application.tide.load();
}

void CProgramTransceiverServices::TakeUnitTelegram(const std::string& text, std::uint64_t time)
{
    // A unit's telegram enters the same decoder as the program's other NMEA input, with the
    // caller's time and kNmeaFromNetwork as its source.
    m_decoder.ParseNmeaTelegram(text, time, kNmeaFromNetwork);
}

}  // namespace app
