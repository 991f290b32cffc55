// The recorder's settings under "Store": the name and default of every value
// a first start writes, every value read back by its name, and stored values
// the recorder cannot use.
#include "recording/StoreSettings.h"
#include "base/tests/StoredValues.h"
#include "platform/TempHives.h"

#include <gtest/gtest.h>

using namespace zv::recording;

namespace {

// Each row gives the value's name under "Store", the value a first load writes, and another value
// that kOther mirrors. Real numbers are stored as text with six decimals; the rest are stored as
// numbers.
const StoredRow kRows[] = {
    {"FilePath", "C:\\QY310\\data", "/survey/data"},
    {"MaxFileSize", 99614720u, 4194304u},
    {"LineNumber", 0u, 9999u},
    {"LineIncrease", 1u, 17u},
    {"LineActive", 0u, 3u},
    {"LocalTime", 0u, 4u},
    {"SaveRawData", 0u, 5u},
    {"SaveOutData", 0u, 6u},
    {"Echogram1", 0u, 11u},
    {"Echogram2", 0u, 12u},
    {"Echogram3", 0u, 13u},
    {"Echogram4", 0u, 14u},
    {"Out1", 0u, 21u},
    {"Out2", 0u, 22u},
    {"Out3", 0u, 23u},
    {"Out4", 0u, 24u},
    {"GeoRef", 0u, 7u},
    {"Txt", 0u, 8u},
    {"Xyz1", 0u, 31u},
    {"Xyz2", 0u, 32u},
    {"Xyz3", 0u, 33u},
    {"Xyz4", 0u, 34u},
    {"SaveXyzData", 0u, 9u},
    {"SaveEchogramData", 0u, 10u},
    {"EchogramRangeSurface", "250.000000", "100.500000"},
    {"EchogramRangeSurfaceStart", "0.000000", "1.250000"},
    {"EchogramRangeBottom", "25.000000", "30.000000"},
    {"EchogramRangeBottomStart", "15.000000", "5.500000"},
    {"EchogramSurfaceCount", 250u, 300u},
    {"EchogramBottomCount", 500u, 600u},
    {"TVGType", 3u, 4u},
    {"SaveXTFData", 0u, 15u},
    {"AddNMEADepth", 0u, 16u},
    {"NMEAChannel", 0u, 2u},
};

// Field for field, this matches the other column of kRows, so loading those values must give it
// and saving it must write them.
const SStoreSettings kOther{.filePath = "/survey/data",
                            .maxFileSize = 4194304,
                            .lineNumber = 9999,
                            .lineIncrease = 17,
                            .lineActive = 3,
                            .localTime = 4,
                            .saveRawData = 5,
                            .saveOutData = 6,
                            .echogram = {11, 12, 13, 14},
                            .out = {21, 22, 23, 24},
                            .geoRef = 7,
                            .txt = 8,
                            .xyz = {31, 32, 33, 34},
                            .saveXyzData = 9,
                            .saveEchogramData = 10,
                            .echogramRangeSurface = 100.5,
                            .echogramRangeSurfaceStart = 1.25,
                            .echogramRangeBottom = 30.0,
                            .echogramRangeBottomStart = 5.5,
                            .echogramSurfaceCount = 300,
                            .echogramBottomCount = 600,
                            .tvgType = 4,
                            .saveXtfData = 15,
                            .addNmeaDepth = 16,
                            .nmeaChannel = 2};

class StoreSettingsTest : public ::testing::Test
{
protected:
    // The parent key is opened, or created since the last argument is TRUE, for each test. The
    // destructor closes it.
    StoreSettingsTest() { parent = reg.OpenKey(HKEY_CURRENT_USER, "Zelvar\\EchoSounder\\QY310\\1.0", TRUE); }
    ~StoreSettingsTest() override { reg.CloseKey(parent); }

    CTempHives hives;
    CRegistrySupport reg;
    HKEY parent = nullptr;
};

TEST_F(StoreSettingsTest, FirstLoadWritesEveryDefaultAndSaveEveryValue)
{
    ASSERT_NE(parent, nullptr);
    // Nothing is stored yet, so the load writes every default under "Store".
    SStoreSettings::Load(parent, SounderModel::QY310, false);
    ExpectStored(parent, "Store", kRows, &StoredRow::byDefault);
    // Saving overwrites every default, and each stored value must then match the other column.
    EXPECT_TRUE(kOther.Save(parent));
    ExpectStored(parent, "Store", kRows, &StoredRow::other);
}

TEST_F(StoreSettingsTest, EveryValueIsReadByItsName)
{
    ASSERT_NE(parent, nullptr);
    PutStored(parent, "Store", kRows, &StoredRow::other);
    // Every value was stored in its own type and name, so the load must reproduce kOther exactly.
    EXPECT_EQ(SStoreSettings::Load(parent, SounderModel::QY310, false), kOther);
}

TEST_F(StoreSettingsTest, StoredValuesTheRecorderCannotUseGiveTheDefaults)
{
    ASSERT_NE(parent, nullptr);
    // These values cannot be used: line number 10000, channel 4, a NaN or infinite range, or
    // numbers stored as text instead of as numbers.
    const StoredRow bad[] = {
        {"LineNumber", 0u, 10000u},
        {"NMEAChannel", 0u, 4u},
        {"EchogramRangeSurface", "250.000000", "nan"},
        {"EchogramRangeBottom", "25.000000", "inf"},
        {"MaxFileSize", 99614720u, "4096"},  // a number stored as text
        {"TVGType", 3u, "4"},
    };
    PutStored(parent, "Store", bad, &StoredRow::other);
    SStoreSettings expected;
    // The default settings differ from the QY310 defaults only in the file path, which the load
    // takes from the model.
    expected.filePath = "C:\\QY310\\data";
    EXPECT_EQ(SStoreSettings::Load(parent, SounderModel::QY310, false), expected);
    // They stay as they were stored.
    ExpectStored(parent, "Store", bad, &StoredRow::other);
}

}  // namespace
