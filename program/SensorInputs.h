// What the program hands its sensor and output objects: what each is made
// with, the links through which it provides its roles while it runs, the
// slots of the output list, and what its settings dialog reads. Everything
// here outlives every object.
#pragma once

#include "base/RoleLink.h"
#include "outputs/GeoFile.h"
#include "outputs/LobeQueries.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/GeographicHistory.h"
#include "sensors/NavigationSettingsReaders.h"
#include "sensors/NmeaTelegrams.h"
#include "sensors/SensorHost.h"
#include "sensors/SvpProfileImport.h"

#include <chrono>
#include <functional>
#include <memory>

class CEnvironment;
class CGeographicInfo;
class COperationControl;
class COutputSlot;
class COwnerThreadRelease;
class CSvpProfileStore;
class IDetectionDialogs;
class IRemoteControlHost;

namespace app {

class CHardwareStatusLink;
class CProgramChannelLinks;
class CProgramDepthTelegramSources;
class CProgramMainWindow;
class CProgramOperation;
class CRawDataLink;

struct SSensorInputs
{
    // The serial sensors end on the user-interface thread, whoever holds
    // their last share.
    const COwnerThreadRelease& release;
    // What the objects are made with.
    const ISensorHost& sensorHost;
    CProgramDepthTelegramSources& depthTelegrams;
    CEnvironment& environment;
    CSvpProfileStore& profileStore;
    std::shared_ptr<CGeographicInfo>& geographic;
    CHardwareStatusLink& hardwareStatus;
    IDetectionDialogs& detectionDialogs;
    IRemoteControlHost& remoteControlHost;
    const TRoleLink<ISensorHost>& replaying;
    const TRoleLink<INavigationSettingsReaders>& navigationSettings;
    const TRoleLink<INmeaTelegrams>& networkTelegrams;
    const TRoleLink<ISvpProfileImport>& receivedProfiles;
    const TRoleLink<IGeoFile>& geoFile;
    const TRoleLink<ILobeQueries>& lobeQueries;
    unsigned rawDataConfigurationPeriodMs;
    // The clock of the network input's received-profile bounds.
    const std::function<std::chrono::steady_clock::time_point()>& receivedProfileClock;

    // Where the objects provide their roles.
    CProgramChannelLinks& channels;
    TSharedLink<INavigationSteps, CAbsentNavigationSteps>& navigation;
    TSharedLink<ITrawlSource, CAbsentTrawlSource>& trawlUnits;
    TSharedLink<IAnalogMotionInput, CAbsentAnalogMotionInput>& motionUnits;
    TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature;
    TSharedLink<IThermistorInput, CAbsentThermistorInput>& thermistorUnits;
    TLink<INetSensors, CAbsentNetSensors>& netSensors;
    TLink<ILobeCommands, CAbsentLobeCommands>& lobeCommands;
    TLink<IGeographicHistory, CNoGeographicHistory>& geographicHistory;
    TLink<IHardwareStatusSink, CAbsentHardwareStatus>& hardwareStatusSink;
    CRawDataLink& rawData;

    // The output list's slots.
    COutputSlot& postProcessingOutput;
    COutputSlot& networkOutput;
    COutputSlot& remoteDisplay;
    COutputSlot& serialOutput;
    COutputSlot& remoteControl;

    // What the settings dialogs read: the main frame they open on, the
    // installed channels and the channel displays in force.
    const CProgramMainWindow& mainWindow;
    CProgramOperation& operationLink;
    const COperationControl& operation;
};

}  // namespace app
