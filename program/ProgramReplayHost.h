// What a replay reaches of the program, in the roles the program fills: the
// ping's tide (the application) and water temperature (the temperature
// sensor's link), the recorded sentences (the telegram decoder),
// annotations and profiles (the application), the geographic history's
// reset, the replay bar, a restart through operation control, the history
// printing's restart, the "Reprocess Heave" dialog and the replayed
// channels' settings dialogs. The program links each role to this object.
#pragma once

#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "recording/ReplayBar.h"
#include "recording/ReplayConditions.h"
#include "recording/ReplayDialogs.h"
#include "recording/ReplayPrinting.h"
#include "recording/ReplayRecords.h"
#include "sensors/GeographicHistory.h"

class CNmeaDecoder;
class ITransceiverDialogs;

namespace app {

class CPelmaris;
class CPrintingLink;
class CProgramToolWindows;

class CProgramReplayHost final : public zv::recording::IReplayConditions,
                                 public zv::recording::IReplayRecords,
                                 public zv::recording::IReplayBar,
                                 public zv::recording::IReplayPrinting,
                                 public zv::recording::IReplayDialogs
{
public:
    CProgramReplayHost(CPelmaris& application,
                       const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature,
                       CNmeaDecoder& decoder, const TRoleLink<IGeographicHistory>& geographicHistory,
                       CProgramToolWindows& toolWindows, CPrintingLink& printing,
                       ITransceiverDialogs& transceiverDialogs);
    CProgramReplayHost(const CProgramReplayHost&) = delete;
    CProgramReplayHost& operator=(const CProgramReplayHost&) = delete;

    void SetTide(double metres) override;
    void SetReplayTemperature(double celsius) override;

    void ParseNmea(const std::string& text, zv::recording::FileTime time) override;
    void AddAnnotation(const std::string& text, zv::recording::FileTime time) override;
    void SendProfileToOutputs(const std::string& text, zv::recording::FileTime time) override;
    void ResetGeographicHistory() override;

    // From the trigger thread, carried to the bar on the user-interface
    // thread.
    void UpdateReplayButtons(zv::recording::FileTime start, zv::recording::FileTime end,
                             const std::string& fileName) override;
    void CopyReplayTable(const zv::recording::FileTime* times200) override;
    void RestartReplay(const CReplayFileList& list) override;

    // From the trigger thread, carried to the printing on the
    // user-interface thread.
    void RestartPrinting() override;

    // On the user-interface thread; it closes by itself once the replay no
    // longer waits for it.
    bool RunInstallationDialog(zv::recording::SReplayInstallation& block, int& applyHeave, int& reprocess,
                               int& applyAll, const std::function<bool()>& ended) override;
    // The program's transceiver dialogs, which its units show too.
    ITransceiverDialogs* TransceiverDialogs() override { return &m_transceiverDialogs; }

private:
    CPelmaris& m_application;
    const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& m_waterTemperature;
    CNmeaDecoder& m_decoder;
    const TRoleLink<IGeographicHistory>& m_geographicHistory;
    CProgramToolWindows& m_toolWindows;
    CPrintingLink& m_printing;
    ITransceiverDialogs& m_transceiverDialogs;
};

}  // namespace app
