// What differs between the sounder models, one row per model and one column
// per rule: names, menus, titles, the status bar, the echogram's defaults and
// steps, the outputs, the units each model runs and its default folders.
// Every place that does something differently for a model reads its column
// here; none asks which model it is.
#pragma once

#include "base/AppIds.h"
#include "base/ModelCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The colour scale dialog of a model group: the general one (TQ30, TOTAL),
// the QY models' one (QY210, QY310, QYNVU) and the RM30's.
enum class ColorScaleDialogKind : int { General = 0, QY210 = 1, RM30 = 2 };

// The echogram settings dialog's form.
enum class EchogramSettingsForm : int { General = 0, QY210 = 1, QY310 = 2, RM30 = 3 };

// What the echogram does with each ping's column after drawing its samples.
enum class EchogramPostProcess : int {
    None = 0,
    SubstituteBottom = 1,  // the bottom's 20 log column below the bottom row
    FilterChain = 2,       // the unit's filters, sub-bottom gain, noise, median
};

// Where the shown ping rate comes from.
enum class PingRateSource : int { None = 0, Triggers = 1, Traces = 2 };

// Which units the installation asks for on the network.
enum class UnitDiscoveryRequest : int { None = 0, Hxu = 1, Nvu = 2 };

// A unit's or card's market: 0 fishery, 1 hydrography, 2 science.
inline constexpr int kNoMarketSegment = -1;

inline constexpr unsigned kQYStatusPanes[] = {0,
                                              app::ids::EVENT_COUNTER,
                                              app::ids::ACTIVITY,
                                              app::ids::PING_RATE,
                                              app::ids::WATER_TEMPERATURE,
                                              app::ids::SOUND_VELOCITY,
                                              app::ids::LINE_COUNTER,
                                              app::ids::H_COUNTER,
                                              app::ids::ES_STATUS_TEXT_PANE,
                                              app::ids::CLOCK_PANE};
inline constexpr unsigned kFisheryStatusPanes[] = {0,
                                                   app::ids::EVENT_COUNTER,
                                                   app::ids::ACTIVITY,
                                                   app::ids::WATER_TEMPERATURE,
                                                   app::ids::LINE_COUNTER,
                                                   app::ids::ES_STATUS_TEXT_PANE,
                                                   app::ids::CLOCK_PANE};
inline constexpr unsigned kTotalStatusPanes[] = {0,
                                                 app::ids::EVENT_COUNTER,
                                                 app::ids::ACTIVITY,
                                                 app::ids::SOUND_VELOCITY,
                                                 app::ids::WATER_TEMPERATURE,
                                                 app::ids::LINE_COUNTER,
                                                 app::ids::ES_STATUS_TEXT_PANE,
                                                 app::ids::CLOCK_PANE};

struct SounderModelRow
{
    SounderModel model;
    const char* name;              // registry sub-key and sounder name
    unsigned mainMenu;             // main menu resource
    unsigned channelMenu;          // channel context menu, 0 when none
    unsigned titleStringId;        // first window text
    const char* powerOffVariable;  // null: the model cannot power off
    std::uint16_t hbxModelNumber;  // the model as the network output announces it
    const char* makerLine;         // the About box's line under the version
    // Where history, data and profiles go when no folder is set: the QY210's
    // folders serve every model without its own.
    const char* defaultFolder = "C:\\QY210";
    std::span<const unsigned> statusPanes = kQYStatusPanes;  // in the order shown

    // The market of the units and cards the model may run.
    int marketSegment = kNoMarketSegment;
    bool takesAnyMarket = false;  // TOTAL runs every market's units

    // The main window.
    bool startsMaximised = false;     // default of "SuspendMaximize" is 0
    bool titleShowsUser = false;      // the title carries the logged-on user
    bool qyColours = false;           // echograms always in the QY colours
    bool choosesColours = false;      // QY or TQ colours as the user picks
    int frameKind = 2;                // the channel frame's kind
    bool frameKindByChannel = false;  // a channel with attribute 1 takes the first kind

    // The echogram and its views.
    EchogramSettingsForm echogramSettingsForm = EchogramSettingsForm::General;
    bool echogram20LogDefault = false;  // starts on the 20 log picture, else 40 log TS
    bool pingFilterDefault = false;
    bool integratesLayers = true;  // the layer integrator runs
    EchogramPostProcess echogramPostProcess = EchogramPostProcess::None;
    bool marksVariableDepth = false;     // the variable depth marker is drawn
    bool depthInDecimetres = false;      // depths shown to 0.1 m, else to 0.01 m
    bool echoTraceSizeInLength = false;  // echo trace sizes default to fish length in cm
    bool echoTraceShowsBiomass = false;  // the echo trace title shows biomass, else sA
    bool echoTraceCalibration = false;   // the echo trace dialog offers TS detection and calibration
    bool echoTraceScaleFixed = false;    // the echo trace dialog hides its size scale
    bool historyPrintsMultiple = true;   // the history dialog's "Print M" works
    ColorScaleDialogKind colorScaleDialog = ColorScaleDialogKind::General;
    // The "Limit Regulation Range" switch limits the 40 log TVG at 100 dB.
    bool hasLimitRegulation = false;

    // The channel's processing.
    double bottomBackstepDb = -50.0;  // the bottom detector's backstep level
    bool bottomSmoothing = false;
    // Range limit of channels at 30 kHz or below (0: none): the QY210's low
    // frequency transducers reach no deeper.
    double lowFrequencyRangeLimit = 0.0;
    PingRateSource pingRateSource = PingRateSource::None;

    // Operation and recording.
    bool hasPingerButtons = false;     // the operation dialog's HBX and simple pinger boxes
    bool savesHistoryInReplay = true;  // else replay keeps normal's setting and saves none
    bool sequenceFiles = false;        // normal operation may run a sequence file

    // Sensors and outputs.
    bool hasLobeInterface = false;      // echo-trace telegrams and lobe commands
    bool forwardsPositions = false;     // positions go on to post-processing
    bool relaysNavigation = false;      // position telegrams are relayed to the outputs
    bool trawlMeasuresOpening = false;  // the trawl's opening is measured, not typed
    int trawlAgeLimitSeconds = 30;      // a trawl depth older than this is stale

    // Transceivers.
    // The wide-band units: FM pulses, the BOOTP server, their own channel
    // dialog, the noise factor in the scope, ping sizes from the unit.
    bool runsWideBandUnits = false;
    UnitDiscoveryRequest unitDiscovery = UnitDiscoveryRequest::None;
    bool hasCalibrationTool = false;  // the installation dialog's calibration tool
};

inline constexpr std::array<SounderModelRow, 6> kSounderModels{{
    {.model = SounderModel::QY210,
     .name = "QY210",
     .mainMenu = app::IDR_MENU_QY,
     .channelMenu = 253,
     .titleStringId = app::ids::TITLE_QY210,
     .powerOffVariable = "zelvarqy210shutdown",
     .hbxModelNumber = 210,
     .makerLine = "Zelvar hydrographic survey echo sounders",
     .marketSegment = 1,
     .titleShowsUser = true,
     .qyColours = true,
     .frameKind = 1,
     .echogramSettingsForm = EchogramSettingsForm::QY210,
     .echogram20LogDefault = true,
     .integratesLayers = false,
     .echogramPostProcess = EchogramPostProcess::FilterChain,
     .marksVariableDepth = true,
     .colorScaleDialog = ColorScaleDialogKind::QY210,
     .bottomBackstepDb = -40.0,
     .lowFrequencyRangeLimit = 100.0,
     .pingRateSource = PingRateSource::Triggers,
     .relaysNavigation = true,
     .trawlAgeLimitSeconds = 10,
     .unitDiscovery = UnitDiscoveryRequest::Hxu},
    {.model = SounderModel::QY310,
     .name = "QY310",
     .mainMenu = app::IDR_MENU_QY,
     .channelMenu = 252,
     .titleStringId = app::ids::TITLE_QY310,
     .powerOffVariable = "zelvarqy310shutdown",
     .hbxModelNumber = 310,
     .makerLine = "Zelvar hydrographic survey echo sounders",
     .defaultFolder = "C:\\QY310",
     .marketSegment = 1,
     .titleShowsUser = true,
     .qyColours = true,
     .frameKind = 1,
     .echogramSettingsForm = EchogramSettingsForm::QY310,
     .echogram20LogDefault = true,
     .integratesLayers = false,
     .echogramPostProcess = EchogramPostProcess::FilterChain,
     .marksVariableDepth = true,
     .colorScaleDialog = ColorScaleDialogKind::QY210,
     .bottomBackstepDb = -40.0,
     .pingRateSource = PingRateSource::Triggers,
     .hasPingerButtons = true,
     .relaysNavigation = true,
     .trawlAgeLimitSeconds = 10,
     .unitDiscovery = UnitDiscoveryRequest::Hxu},
    {.model = SounderModel::RM30,
     .name = "RM30",
     .mainMenu = app::IDR_MENU_RM30,
     .channelMenu = 0,
     .titleStringId = app::ids::TITLE_RM30,
     .powerOffVariable = "zelvarrm30shutdown",
     .hbxModelNumber = 1030,
     .makerLine = "Zelvar fishery research echo sounders",
     .statusPanes = kFisheryStatusPanes,
     .marketSegment = 0,
     .startsMaximised = true,
     .frameKindByChannel = true,
     .echogramSettingsForm = EchogramSettingsForm::RM30,
     .pingFilterDefault = true,
     .echogramPostProcess = EchogramPostProcess::SubstituteBottom,
     .depthInDecimetres = true,
     .echoTraceSizeInLength = true,
     .echoTraceShowsBiomass = true,
     .historyPrintsMultiple = false,
     .colorScaleDialog = ColorScaleDialogKind::RM30,
     .hasLimitRegulation = true,
     .bottomSmoothing = true,
     .savesHistoryInReplay = false,
     .sequenceFiles = true,
     .trawlMeasuresOpening = true},
    {.model = SounderModel::TQ30,
     .name = "TQ30",
     .mainMenu = app::IDR_MENU_TQ30,
     .channelMenu = 0,
     .titleStringId = app::ids::TITLE_TQ30,
     .powerOffVariable = "zelvartq30shutdown",
     .hbxModelNumber = 2030,
     .makerLine = "Zelvar fishery research echo sounders",
     .statusPanes = kFisheryStatusPanes,
     .marketSegment = 2,
     .echoTraceCalibration = true,
     .echoTraceScaleFixed = true,
     .hasLobeInterface = true,
     .forwardsPositions = true,
     .trawlMeasuresOpening = true},
    {.model = SounderModel::TOTAL,
     .name = "TOTAL",
     .mainMenu = app::IDR_MENU_TOTAL,
     .channelMenu = 0,
     .titleStringId = app::ids::TITLE_TOTAL,
     .powerOffVariable = "zelvartotalshutdown",
     .hbxModelNumber = 4000,
     .makerLine = "Zelvar fishery research echo sounders",
     .statusPanes = kTotalStatusPanes,
     .takesAnyMarket = true,
     .choosesColours = true,
     .echogramPostProcess = EchogramPostProcess::FilterChain,
     .echoTraceCalibration = true,
     .hasLobeInterface = true,
     .forwardsPositions = true,
     .trawlMeasuresOpening = true,
     .hasCalibrationTool = true},
    {.model = SounderModel::QYNVU,
     .name = "QYNVU",
     .mainMenu = app::IDR_MENU_QY,
     .channelMenu = 252,
     .titleStringId = app::ids::TITLE_QYNVU,
     .powerOffVariable = nullptr,
     .hbxModelNumber = 5000,
     .makerLine = "Zelvar hydrographic survey echo sounders",
     .defaultFolder = "C:\\QYNVU",
     .marketSegment = 1,
     .titleShowsUser = true,
     .qyColours = true,
     .frameKind = 1,
     .echogramSettingsForm = EchogramSettingsForm::QY310,
     .echogram20LogDefault = true,
     .integratesLayers = false,
     .echogramPostProcess = EchogramPostProcess::FilterChain,
     .marksVariableDepth = true,
     .colorScaleDialog = ColorScaleDialogKind::QY210,
     .bottomBackstepDb = -40.0,
     .pingRateSource = PingRateSource::Traces,
     .hasPingerButtons = true,
     .relaysNavigation = true,
     .trawlAgeLimitSeconds = 10,
     .runsWideBandUnits = true,
     .unitDiscovery = UnitDiscoveryRequest::Nvu},
}};

// The row of a model; a code outside the table reads as QY310.
constexpr const SounderModelRow& ModelRow(SounderModel model)
{
    const auto index = static_cast<std::size_t>(model);
    return index < kSounderModels.size() ? kSounderModels[index]
                                         : kSounderModels[static_cast<std::size_t>(SounderModel::QY310)];
}

// The table is indexed by the model's code.
static_assert([] {
    for (std::size_t i = 0; i < kSounderModels.size(); ++i)
        if (static_cast<std::size_t>(kSounderModels[i].model) != i)
            return false;
    return true;
}());

// TOTAL: the setting that runs every model's functions.
constexpr bool IsTotalModel(SounderModel model)
{
    return model == SounderModel::TOTAL;
}

// The market a model is sold to, as the units and the ISA card carry it:
// 0 fishery, 1 hydrography, 2 science; kNoMarketSegment for TOTAL.
constexpr int MarketSegment(SounderModel model)
{
    return ModelRow(model).marketSegment;
}

// The mark of a model's market in a unit's identity ("-H"); empty for TOTAL.
constexpr const char* MarketSegmentMark(SounderModel model)
{
    constexpr const char* kMarks[] = {"-F", "-H", "-S"};
    const int segment = MarketSegment(model);
    return segment >= 0 && segment < 3 ? kMarks[segment] : "";
}
