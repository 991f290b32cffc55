// What the application object gets from the running program: the recorder,
// the outputs and the history printing for annotations and profiles, the
// environment's and the printing's user settings, navigation's forced clock
// update, and the engine's extras (the second layer and the wide-band unit's
// extras) through a link that holds their named null until the program has
// them, so their commands stay greyed.
#pragma once

#include "app/ApplicationHost.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"

class CEnvironment;
class CNmeaDecoder;
class COutputList;
class CPrinterDoc;

namespace app {

class CBootServer;
class CPrintingLink;
class CProgramClosing;
class CRecorderLink;

class CProgramApplicationHost final : public IApplicationHost
{
public:
    CProgramApplicationHost(CLinkList& links, CBootServer& bootServer, CEnvironment& environment,
                            CPrintingLink& printing, CPrinterDoc& printerDoc, CRecorderLink& recorder,
                            COutputList& outputs,
                            const TSharedLink<INavigationSteps, CAbsentNavigationSteps>& navigation,
                            CNmeaDecoder& decoder, const CProgramClosing& close);

    void PathsRead() override;
    void LoadUserSettings() override;
    bool IsClosing() override;
    void AnnotationToOutputs(const std::string& text, std::uint64_t fileTime) override;
    void ProfileToOutputs(const std::string& text, std::uint64_t fileTime) override;
    int RecordProfile(const std::string& text) override;
    bool NavigationExpectsPositions() override;
    void GetPositionTimes(std::uint64_t& position, std::uint64_t& other) override;
    std::optional<bool> RefreshPrintingDocument() override;
    bool HasHistoryDialog() override { return true; }
    void OpenHistoryDialog() override;
    bool HasEngineExtra(unsigned commandId) override { return m_engineExtras->HasExtra(commandId); }
    void SetSecondLayer(bool on) override { m_engineExtras->SetSecondLayer(on); }
    void SetExpCalculation(bool on) override { m_engineExtras->SetExpCalculation(on); }
    void FrequencySweep() override { m_engineExtras->FrequencySweep(); }
    void ClockWasSet() override;
    TLink<IEngineExtras, CAbsentEngineExtras>& EngineExtras() { return m_engineExtras; }

private:
    CBootServer& m_bootServer;
    CEnvironment& m_environment;
    CPrintingLink& m_printing;
    CPrinterDoc& m_printerDoc;
    CRecorderLink& m_recorder;
    COutputList& m_outputs;
    const TSharedLink<INavigationSteps, CAbsentNavigationSteps>& m_navigation;
    CNmeaDecoder& m_decoder;
    const CProgramClosing& m_close;
    TLink<IEngineExtras, CAbsentEngineExtras> m_engineExtras;
};

}  // namespace app
