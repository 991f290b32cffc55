/*
 * Loads and saves the recorder's settings through tables that bind registry value names to
 * SStoreSettings fields, some with an allowed range. Load starts from the defaults with the
 * model's data folder. It then reads either the full table under Store or, for a fixed-name
 * recorder, only MaxFileSize under Store\User. Save always writes the full table under Store.
 */
#include "recording/StoreSettings.h"

#include "base/ModelTable.h"
#include "base/SettingsTable.h"

namespace zv::recording {

namespace {

constexpr const char* kStoreKey = "Store";
constexpr const char* kUserKey = "Store\\User";

using S = SStoreSettings;
constexpr CSettingsTable<S>::Row kRows[] = {
    {"FilePath", &S::filePath},
    {"MaxFileSize", &S::maxFileSize},
    // A line number outside 0..9999 cannot come from the program itself.
    {"LineNumber", &S::lineNumber, {0, 9999}},
    {"LineIncrease", &S::lineIncrease},
    {"LineActive", &S::lineActive},
    {"LocalTime", &S::localTime},
    {"SaveRawData", &S::saveRawData},
    {"SaveOutData", &S::saveOutData},
    {"Echogram", &S::echogram},
    {"Out", &S::out},
    {"GeoRef", &S::geoRef},
    {"Txt", &S::txt},
    {"Xyz", &S::xyz},
    {"SaveXyzData", &S::saveXyzData},
    {"SaveEchogramData", &S::saveEchogramData},
    {"EchogramRangeSurface", &S::echogramRangeSurface},
    {"EchogramRangeSurfaceStart", &S::echogramRangeSurfaceStart},
    {"EchogramRangeBottom", &S::echogramRangeBottom},
    {"EchogramRangeBottomStart", &S::echogramRangeBottomStart},
    {"EchogramSurfaceCount", &S::echogramSurfaceCount},
    {"EchogramBottomCount", &S::echogramBottomCount},
    {"TVGType", &S::tvgType},
    {"SaveXTFData", &S::saveXtfData},
    {"AddNMEADepth", &S::addNmeaDepth},
    {"NMEAChannel", &S::nmeaChannel, {0, 3}},
};
constexpr CSettingsTable<S> kTable(kRows);
// A fixed-name recorder keeps only its file size, in a key of its own.
constexpr CSettingsTable<S>::Row kUserRows[] = {{"MaxFileSize", &S::maxFileSize}};
constexpr CSettingsTable<S> kUserTable(kUserRows);

}  // namespace

std::string SStoreSettings::DefaultFolder(SounderModel model)
{
    // The model's table row supplies the base folder, so a base folder F gives F\data.
    return std::string(ModelRow(model).defaultFolder) + "\\data";
}

SStoreSettings SStoreSettings::Load(HKEY parent, SounderModel model, bool fixedName)
{
    SStoreSettings s;
    s.filePath = DefaultFolder(model);
    // Returning before the full table is read leaves every field but maxFileSize at its default.
    if (fixedName) {
        kUserTable.Load(parent, kUserKey, s);
        return s;
    }
    kTable.Load(parent, kStoreKey, s);
    // A stored but empty FilePath would leave no folder, so it falls back to the same default that
    // was set before loading.
    if (s.filePath.empty())
        s.filePath = DefaultFolder(model);
    return s;
}

bool SStoreSettings::Save(HKEY parent) const
{
    // Whatever Load read, this writes the full table under Store and never the User key.
    return kTable.Save(parent, kStoreKey, *this);
}

}  // namespace zv::recording
