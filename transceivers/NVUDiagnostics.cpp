// CNVU's firmware upgrade, diagnostic window and diagnostic report.
//
// The upgrade: a status request ("DCSR") marks the next version answer for
// a check; when the transceiver list folder holds a firmware file dated
// later than the unit's, a worker asks the operator on the user-interface
// thread. On "Yes" it holds the unit out of its connect sequence, halts it,
// sends the file by TFTP, reads it back and restarts the unit ("RES") only
// when both are the same; the hold ends with the unit's "Programming
// succeeded.". Any failure raises an alarm, shows a box naming the unit and
// goes to the event log.
#include "transceivers/NVU.h"

#include "base/AppIds.h"
#include "base/TimeText.h"
#include "engine/Channel.h"
#include "platform/EventLog.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "transceivers/NvuDiagnosticReport.h"
#include "transceivers/NvuDialogs.h"
#include "transceivers/TransceiverOwner.h"
#include "transceivers/TransceiverServices.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Floating values in the report go through the "%f" format. The int overload below writes whole
// numbers and flags (passed as 0 or 1) without decimals.
std::string Number(double value)
{
    return CNumberText::Format("%f", value);
}

std::string Number(int value)
{
    return std::to_string(value);
}

// Each call registers the event source, reports the one text and deregisters. When registration
// fails, the text is not logged and nothing else happens.
void LogEvent(WORD type, const std::string& text)
{
    if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
        ReportEvent(log, type, 0, 0, {text});
        DeregisterEventSource(log);
    }
}

}  // namespace

// Both the "Diag" report folder and the firmware read-back file are placed under this root.
std::string CNVU::DataFolder()
{
    return CPaths::DataRoot();
}

// The transceiver id followed by the unit's IP text in parentheses; the upgrade failure text names
// the unit with it.
std::string CNVU::UnitName() const
{
    return m_info.transceiverId + " (" + SocketAddress::IpText(m_info.unitAddress) + ")";
}

// The boolean of SendCommand is inverted into a status: 0 when the test command was sent, 1 when
// it was not.
int CNVU::SendTestCommand(int mode)
{
    return SendCommand(nvu::TestCommand(static_cast<DWORD>(mode))) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Diagnostic window (user-interface thread)

void CNVU::ShowDiagnostics(int parent)
{
    // While a window is open, a second request only raises it instead of opening another.
    if (m_diagnosticLink && m_diagnosticLink->IsWindowOpen() && m_diagnosticWindow) {
        m_diagnosticWindow->Raise();
        return;
    }
    // The window needs the dialog service, and needs the ring because its status texts read
    // Ring().
    INvuDialogs* dialogs = m_nvuServices.NvuDialogs();
    if (!dialogs || !HasRing())
        return;
    // A link left over from a closed window is detached before a new one replaces it.
    if (m_diagnosticLink)
        m_diagnosticLink->Detach();
    // The link carries two callbacks: one fills the window's texts, and one sends the selected
    // test. The test goes to every unit of the owning echo sounder when there is one, else only to
    // this unit.
    auto link = std::make_shared<CNvuDiagnosticLink>([this](NvuStatusTexts& texts) { ReadStatusTexts(texts); },
                                                     [this](int selection) {
                                                         if (ITransceiverOwner* owner = GetEchoSounder())
                                                             owner->SendTestCommandToAll(selection);
                                                         else
                                                             SendTestCommand(selection);
                                                     });
    // The parent handle arrives as an int and is turned into an HWND through unsigned.
    m_diagnosticWindow = dialogs->OpenNvuDiagnostic(link, static_cast<HWND>(static_cast<unsigned>(parent)));
    // The link is kept only when the window really opened; otherwise both stay empty and the next
    // call tries again.
    m_diagnosticLink = m_diagnosticWindow ? std::move(link) : nullptr;
}

void CNVU::ClearPendingFlag()
{
    // Releases the link and window only after the window has closed; while it is open this does
    // nothing.
    if (m_diagnosticLink && !m_diagnosticLink->IsWindowOpen()) {
        m_diagnosticLink->Detach();
        m_diagnosticLink.reset();
        m_diagnosticWindow.reset();
    }
}

// Formats ten ping lines plus the buffer and header lines without holding m_textLock, then swaps
// them in under the lock. Readers therefore see one consistent set. The fourth NotCalc column is
// requested minus processed, clamped at zero: 5000 requested and 3200 processed gives 1800, and
// processed above requested gives 0 instead of a negative count.
void CNVU::RefreshStatusTexts()
{
    if (!HasRing())
        return;
    std::array<std::string, 10> lines;
    for (int slot = 0; slot < static_cast<int>(lines.size()); ++slot) {
        const auto r = Ring().GetPingRecord(slot);
        // A record with no start time (0) leaves its PT column blank.
        const std::string time = r.startTime != 0 ? FormatTimeLocal(r.startTime, 2) : "";
        // The tenth line keeps its second blank before "SLost".
        lines[static_cast<std::size_t>(slot)] = CNumberText::Format(
            slot == 9 ? "Startp %6i  Rec %6i /%i  Calc %6i ExpNew %1i Pending %1i New %1i SRate %.1f  SLost "
                        "%i  NotCalc %6i/%6i/%6i/%6i  PT %s "
                      : "Startp %6i  Rec %6i /%i  Calc %6i ExpNew %1i Pending %1i New %1i SRate %.1f SLost "
                        "%i  NotCalc %6i/%6i/%6i/%6i  PT %s ",
            static_cast<int>(r.startSampleNumber), static_cast<int>(r.samplesReceived),
            static_cast<int>(r.samplesRequested), static_cast<int>(r.samplesProcessed), static_cast<int>(r.requested),
            static_cast<int>(r.receiving), static_cast<int>(r.startSeen), static_cast<double>(r.sampleRate),
            static_cast<int>(r.gapBefore), static_cast<int>(r.gapAtStart), static_cast<int>(r.gapAtCompletion),
            static_cast<int>(r.samplesRequested > r.samplesProcessed ? r.samplesRequested - r.samplesProcessed : 0),
            static_cast<int>(r.blocksProcessed), time.c_str());
    }
    // The buffer line shows the ring's write and read sample indices next to the pings completed
    // so far.
    const std::string buffer = CNumberText::Format("Write %8i  Read %8i  Calculated %8i", Ring().GetWriteIndex(),
                                                   Ring().GetReadIndex(), static_cast<int>(GetPingsCompleted()));
    // The header line shows the ring's read and write slots, with the ping mode after a tab.
    const std::string header = CNumberText::Format("HeaderRead %8i  HeaderWrite %8i \t%i", Ring().GetReadSlot(),
                                                   Ring().GetWriteSlot(), PingMode());
    std::lock_guard<std::mutex> lock(m_textLock);
    m_pingLines = std::move(lines);
    m_bufferLine = buffer;
    m_headerLine = header;
}

// Called through the diagnostic link. It refreshes first so the window always gets current ring
// state, then copies everything under the same lock the refresh uses.
void CNVU::ReadStatusTexts(NvuStatusTexts& texts)
{
    RefreshStatusTexts();
    std::lock_guard<std::mutex> lock(m_textLock);
    texts.processing = m_processing.load();
    texts.pingLines = m_pingLines;
    texts.bufferLine = m_bufferLine;
    texts.headerLine = m_headerLine;
    // The number of lines copied is set by the size of texts.decimationLines, so m_decimationLines
    // must hold at least that many.
    for (std::size_t i = 0; i < texts.decimationLines.size(); ++i)
        texts.decimationLines[i] = m_decimationLines[i];
    texts.log = m_informationLog;
}

// ---------------------------------------------------------------------------
// Diagnostic report (receive thread)

void CNVU::WriteDiagnosticReport(int reason)
{
    // Refreshed first so the report's buffer status matches the ring now. The report is built in
    // this order: system info, one pair of blocks per valid channel, decimation values, buffer
    // status, then the information log.
    RefreshStatusTexts();
    std::string text = CNvuDiagnosticReport::SystemInfo();
    // The block index doubles as the channel number in the heading and as iHardWareCh.
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks[i];
        if (!b.valid)
            continue;
        StructChannelParameters r;
        {
            // The record is copied under LockRecords and formatted after the lock is released, so
            // the record lock is held only for the copy.
            const auto lock = LockRecords();
            r = *b.record;
        }
        // bValid is always written as 1 because invalid blocks were skipped above.
        text += CNvuDiagnosticReport::Block(CNumberText::Format("NVU CHANNEL INFO %i: ", static_cast<int>(i)),
                                            {
                                                {"bValid", Number(1)},
                                                {"bSlave", Number(b.slave ? 1 : 0)},
                                                {"iMaster", Number(b.master)},
                                                {"nSlaves", Number(b.slaves)},
                                                {"iFilterType", Number(b.filterType)},
                                                {"iHardWareCh", Number(static_cast<int>(i))},
                                                {"PingLength", Number(static_cast<int>(m_lastRequested.load()))},
                                                {"dSystemImpedance", Number(b.impedance)},
                                            });
        text += CNvuDiagnosticReport::Block("pCPar",
                                            {
                                                {"Frequency", Number(r.frequency)},
                                                {"SampleIntervalInSeconds", Number(r.sampleInterval)},
                                                {"Gain", Number(r.gain)},
                                                {"TwoWayBeamAngle", Number(r.twoWayBeamAngle)},
                                                {"BandWidth", Number(r.bandwidth)},
                                                {"AngleSensitivityAlongship", Number(r.angleSensitivityAlongship)},
                                                {"AngleSensitivityAthwartship", Number(r.angleSensitivityAthwartship)},
                                                {"BeamWidthAlongship", Number(r.beamWidthAlongship)},
                                                {"BeamWidthAthwartship", Number(r.beamWidthAthwartship)},
                                                {"OffsetAlongship", Number(r.angleOffsetAlongship)},
                                                {"OffsetAthwartship", Number(r.angleOffsetAthwartship)},
                                                {"dTranducerImpedance", Number(r.capability.transducerImpedance)},
                                                {"iFpaDec", Number(b.fpaDecimation)},
                                                {"BeamType", Number(r.beamType)},
                                                {"sLongChannelId", r.channelName},
                                                {"enumTransceiverMode", Number(r.transceiverMode)},
                                                {"TransducerAzimuth", Number(r.transducerAzimuth)},
                                                {"SampleInterval", Number(r.sampleIntervalCount)},
                                                {"SampleIntervalInSeconds", Number(r.sampleInterval)},
                                                {"Gain", Number(r.gain)},
                                                {"SystemImpedance", Number(b.impedance)},
                                                {"BandWidth", Number(r.bandwidth)},
                                                {"SequenceMode", Number(PingMode())},
                                                {"UserLabel", r.transducerLabel},
                                                {"bFMpulse", Number(r.fmPulse)},
                                                {"dFmPulseLength", Number(r.fmPulseLength)},
                                                {"dResolutionLength", Number(r.resolutionLength)},
                                            });
    }
    {
        // The text lines and the information log are read under m_textLock, so they cannot change
        // halfway through the report.
        std::lock_guard<std::mutex> lock(m_textLock);
        text +=
            CNvuDiagnosticReport::Lines("DECIMATION VALUES: ", {m_decimationLines.begin(), m_decimationLines.end()});
        // Buffer status is twelve lines: the ten ping lines, then the buffer line, then the header
        // line.
        std::vector<std::string> status(m_pingLines.begin(), m_pingLines.end());
        status.push_back(m_bufferLine);
        status.push_back(m_headerLine);
        text += CNvuDiagnosticReport::Lines("BUFFER STATUS: ", status);
        text += m_informationLog;
    }
    // The local time becomes part of the report's file name, together with the reason and the
    // unit's serial.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const fs::path folder = fs::path(DataFolder()) / "Diag";
    std::error_code error;
    // The error_code overload does not throw; a folder that could not be made surfaces later as
    // the result of Write.
    fs::create_directories(folder, error);
    const fs::path path = folder / CNvuDiagnosticReport::FileName(reason, m_serial.load(), local);
    int cause = 0;
    // Written is counted, and NotCreated is passed over silently. DiskFull posts a status. A write
    // error posts a status and shows a box with the system text for the errno-style cause.
    switch (CNvuDiagnosticReport::Write(path.string(), text, &cause)) {
    case CNvuDiagnosticReport::EResult::Written:
        ++m_reportsWritten;
        break;
    case CNvuDiagnosticReport::EResult::NotCreated:
        break;
    case CNvuDiagnosticReport::EResult::DiskFull:
        m_services.PostUnitStatus(app::ids::DISK_FULL, true);
        break;
    case CNvuDiagnosticReport::EResult::WriteError:
        m_services.PostUnitStatus(app::ids::FILE_WRITE_ERROR, false);
        PostMessageBox(GetMainWindow(), std::string("File write error") + ".\n" + std::strerror(cause),
                       "NVU Diagnostic", MB_OK | MB_ICONERROR);
        break;
    }
}

// ---------------------------------------------------------------------------
// Firmware upgrade

void CNVU::UpgradeFirmware(const std::string& versionText)
{
    // Does nothing while stopping, when no firmware file is found, when the unit's firmware name
    // or date cannot be read, or when the file is not newer. An equal date does not upgrade.
    if (m_stop.load())
        return;
    const CNvuFirmware::Newest file = CNvuFirmware::Search(m_nvuServices.GetTransceiverListFolder());
    if (!file.found)
        return;
    const auto unitFirmware = CNvuFirmware::UnitFirmwareName(versionText);
    const auto unitDate = unitFirmware ? CNvuFirmware::TitleDate(*unitFirmware) : std::nullopt;
    if (!unitDate || file.time <= *unitDate)
        return;
    // One upgrade at a time; this thread is the only one that starts them.
    if (m_upgrading.exchange(true))
        return;
    // Assigning to a std::thread that is still joinable would terminate the program. The previous
    // worker has already cleared m_upgrading, so this join only waits for it to return.
    if (m_upgradeThread.joinable())
        m_upgradeThread.join();
    // The file and the unit's firmware name are captured by value, so the worker does not depend
    // on the caller's objects.
    m_upgradeThread = std::thread([this, file, name = *unitFirmware] {
        RunUpgrade(file, name);
        m_upgrading = false;
    });
}

void CNVU::RunUpgrade(const CNvuFirmware::Newest& file, const std::string& unitFirmware)
{
    // The stop predicate lets the question end when the unit stops. A stop arriving while the
    // operator answers also ends the upgrade.
    if (!m_nvuServices.AskFirmwareUpgrade(unitFirmware, file.name, [this] { return m_stop.load(); }) || m_stop.load())
        return;
    std::string why;
    // A failure with an empty reason comes from a pause ended by stopping, and is not reported;
    // nothing is reported during a stop either.
    if (!ProgramFirmware(file, why) && !why.empty() && !m_stop.load())
        ReportUpgradeFailure(why);
}

bool CNVU::ProgramFirmware(const CNvuFirmware::Newest& file, std::string& why)
{
    const std::string unit = SocketAddress::IpText(m_info.unitAddress);
    // The PC's own address is never a unit to program.
    if (unit == "127.0.0.1")
        return false;
    // m_connectLock is held from the halt until the read-back matches, and released before the
    // restart pause.
    std::unique_lock<std::mutex> connecting(m_connectLock);
    // Held out of the connect sequence until the unit reports that the new
    // firmware runs; no ping is asked of it meanwhile.
    m_reprogramming = true;
    m_configureRequest = true;
    m_configured = false;
    m_processing = false;
    // Makes the started and in-ring ping counts equal, so no ping counts as on its way while the
    // unit is halted.
    AbandonPingInFlight();
    SendCommand(nvu::Halt());
    // Every failure path goes through this lambda. It ends the hold, records the reason and wakes
    // waiters so the data thread sees the change. It returns false so callers can return its
    // result directly.
    const auto fail = [&](const std::string& text) {
        m_reprogramming = false;
        why = text;
        m_wake.Notify();
        m_wake.Wake();
        return false;
    };
    // Pause returns false only on stop; the empty reason keeps RunUpgrade from reporting it.
    if (!Pause(m_timings.stepDelayMs))
        return fail("");
    const auto port = static_cast<std::uint16_t>(m_timings.tftpPort);
    std::string reason;
    // The third argument 1 sends the file to the unit; the same call with 0 below fills the
    // read-back file.
    if (!m_tftp.TftpPutFile(file.path, unit, 1, port, &reason))
        return fail("sending " + file.name + " failed (" + reason + ")");
    const fs::path readBack = fs::path(DataFolder()) / "nvu4_ReadBack.xsvf";
    std::error_code error;
    fs::create_directories(readBack.parent_path(), error);
    // The read-back file is truncated to empty first, so leftover contents from an earlier run
    // cannot match the new firmware.
    if (!std::ofstream(readBack, std::ios::binary | std::ios::trunc))
        return fail("the read-back file " + readBack.string() + " could not be made");
    if (!m_tftp.TftpPutFile(readBack.string(), unit, 0, port, &reason))
        return fail("reading the firmware back failed (" + reason + ")");
    if (!CNvuFirmware::SameContents(file.path, readBack.string()))
        return fail("the firmware read back differs from " + file.name);
    connecting.unlock();
    // Stopped during the restart delay: returns without fail, so the hold flag stays set and
    // nothing is reported.
    if (!Pause(m_timings.firmwareRestartDelayMs))
        return false;
    if (!SendCommand(nvu::Restart()))
        return fail("the restart could not be sent");
    // Success when the unit's report clears m_reprogramming within firmwareSuccessWaitMs. A stop
    // also ends the wait with true.
    const bool succeeded =
        m_wake.WaitUntil([this] { return !m_reprogramming.load() || m_stop.load(); }, m_timings.firmwareSuccessWaitMs);
    if (succeeded)
        return true;
    // The unit stays held: it may still be taking its firmware.
    why = "the unit did not report \"Programming succeeded.\" after its restart";
    return false;
}

// Tells the failure in order: unit status, event log, message box. The counter is raised only
// after all three.
void CNVU::ReportUpgradeFailure(const std::string& why)
{
    const std::string text = "The firmware of the NVU transceiver " + UnitName() + " was not upgraded: " + why + ".";
    m_services.PostUnitStatus(app::ids::NVU_UPGRADE_FAILED, true);
    LogEvent(EVENTLOG_ERROR_TYPE, text);
    PostMessageBox(GetMainWindow(), text, "NVU firmware upgrade", MB_OK | MB_ICONERROR);
    // Counted once everything is told.
    ++m_upgradeFailures;
}
