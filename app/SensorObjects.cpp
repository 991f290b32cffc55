/*
 * Holds the application's sensor and output objects as data: the creation table, a lookup from a
 * menu command to the row whose settings dialog it opens, and two id lists for shutdown. Each list
 * is a function-local static, built on the first call and returned by reference, so every caller
 * shares one instance for the run. Each of the eighteen ids appears in the close order, the
 * destroy order or both.
 */
#include "app/SensorObjects.h"

#include "app/Pelmaris.h"

namespace app {

// The rows follow the enum's order, so row i carries the id whose value is i; a new id belongs at
// the same place in both to keep that.
const std::vector<SensorObjectRow>& SensorObjectTable()
{
    // Rows without create() are objects of later subsystems that do not
    // exist yet. Add the functions here when the object lands.
    static const std::vector<SensorObjectRow> table{
        {.id = SensorId::Navigation,
         .name = "navigation",
         .models = kAllModels,
         .installedKey = "Navigation",
         .sourceList = &CPelmaris::FillChannelList,
         .settingsCommand = cmd::NAVIGATION},
        {.id = SensorId::PurseSeine,
         .name = "purse seine",
         .models = kAllModels,
         .installedKey = "PurseSeine",
         .sourceList = &CPelmaris::UpdatePurseSeineChannelList,
         .settingsCommand = cmd::PURSE_SEINE,
         .notWhileReplaying = true},
        {.id = SensorId::Trawl,
         .name = "trawl",
         .models = kTrawlModels,
         .installedKey = "Trawl",
         .sourceList = &CPelmaris::UpdateTrawlChannelList,
         .settingsCommand = cmd::TRAWL,
         .notWhileReplaying = true},
        {.id = SensorId::Heave,
         .name = "heave",
         .models = kAllModels,
         .installedKey = "Heave",
         .sourceList = &CPelmaris::UpdateHeaveSourceList,
         .settingsCommand = cmd::HEAVE},
        {.id = SensorId::GeographicInfo, .name = "geographic history", .models = kAllModels},
        {.id = SensorId::Heading,
         .name = "heading",
         .models = kAllModels,
         .installedKey = "GyroCompass",
         .settingsCommand = cmd::HEADING},
        {.id = SensorId::Temperature,
         .name = "water temperature",
         .models = kAllModels,
         .installedKey = "Temperature",
         .keepOnSetupFailure = true,
         .sourceList = &CPelmaris::UpdateTemperatureSourceList,
         .settingsCommand = cmd::TEMPERATURE},
        {.id = SensorId::HardwareStatus,
         .name = "hardware status",
         .models = kAllModels,
         .sourceList = &CPelmaris::UpdateHardwareStatusSourceList,
         .settingsCommand = cmd::HW_STATUS},
        {.id = SensorId::NmeaDepth,
         .name = "NMEA depth",
         .models = kAllModels,
         .installedKey = "NMEADepth",
         .settingsCommand = cmd::NMEA_DEPTH},
        {.id = SensorId::Lobe, .name = "lobe interface", .models = kLobeModels, .settingsCommand = cmd::LOBE},
        {.id = SensorId::LX750,
         .name = "post-processing output",
         .models = kTrawlModels,
         .settingsCommand = cmd::LX750},
        {.id = SensorId::Fish, .name = "fish size output", .models = kFishModels, .settingsCommand = cmd::FISH},
        {.id = SensorId::NetworkOutput,
         .name = "network output",
         .models = kQYModels,
         .settingsCommand = cmd::NETWORK_INTERFACE},
        {.id = SensorId::SerialOutput,
         .name = "serial output",
         .models = kQYModels,
         .installedKey = "SerialIO",
         .deferredSetup = true,
         .settingsCommand = cmd::SERIAL_INTERFACE},
        {.id = SensorId::RemoteDisplay,
         .name = "remote display",
         .models = kQYModels,
         .installedKey = "RemoteDisplay",
         .deferredSetup = true,
         .settingsCommand = cmd::REMOTE_DISPLAY},
        {.id = SensorId::RawDataOutput,
         .name = "raw-data output",
         .models = kQYModels,
         .settingsCommand = cmd::RAW_DATA},
        {.id = SensorId::RemoteControl, .name = "remote control", .models = kQYModels},
        {.id = SensorId::SvpProbe,
         .name = "sound velocity probe",
         .models = kQYModels,
         .installedKey = "SvpProbe",
         .settingsCommand = cmd::SVP_DIALOG,
         .notWhileReplaying = true},
    };
    // Only temperature keeps its object after a failed set-up; serial output and remote display
    // set up late; purse seine, trawl and the sound velocity probe have their dialogs greyed while
    // replaying.
    return table;
}

// Returns the first row in table order whose command matches, pointing into the caller's table.
// Geographic history and remote control hold 0, but 0 never matches, so FindSettingsCommand(table,
// 0) is null.
const SensorObjectRow* FindSettingsCommand(const std::vector<SensorObjectRow>& table, unsigned command)
{
    for (const SensorObjectRow& row : table)
        if (row.settingsCommand != 0 && row.settingsCommand == command)
            return &row;
    return nullptr;
}

// Thirteen ids, not in creation order: geographic history closes after remote display, and
// hardware status and NMEA depth go last. Post-processing, fish size, network and raw-data output
// and remote control appear only in the destroy order.
const std::vector<SensorId>& SensorCloseOrder()
{
    static const std::vector<SensorId> order{
        SensorId::Navigation,    SensorId::PurseSeine,     SensorId::Trawl,    SensorId::Heave,
        SensorId::Heading,       SensorId::Temperature,    SensorId::Lobe,     SensorId::SerialOutput,
        SensorId::RemoteDisplay, SensorId::GeographicInfo, SensorId::SvpProbe, SensorId::HardwareStatus,
        SensorId::NmeaDepth,
    };
    return order;
}

// Serial output, remote display, the sound velocity probe and hardware status are named here as
// well as in the close order.
const std::vector<SensorId>& SensorDestroyOrder()
{
    static const std::vector<SensorId> order{
        SensorId::LX750,         SensorId::Fish,          SensorId::NetworkOutput,
        SensorId::SerialOutput,  SensorId::RemoteDisplay, SensorId::RawDataOutput,
        SensorId::RemoteControl, SensorId::SvpProbe,      SensorId::HardwareStatus,
    };
    return order;
}

}  // namespace app
