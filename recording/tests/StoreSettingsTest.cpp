// The recorder's settings under "Store": the name and default of every value
// a first start writes, every value read back by its name, and stored values
// the recorder cannot use.
#include "recording/StoreSettings.h"
#include "base/RegistrySupport.h"
#include "platform/TempHives.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace zv::recording;

namespace {

using Value = std::variant<DWORD, std::string>;  // a number, or a text ("%f" for doubles)

struct Row
{
    const char* name;
    Value byDefault;
    Value other;
};

// "other" holds a value of its own for every row, so that a value read into
// another member shows.
const Row kRows[] = {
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
    StoreSettingsTest() { parent = reg.OpenKey(HKEY_CURRENT_USER, "Zelvar\\EchoSounder\\QY310\\1.0", TRUE); }
    ~StoreSettingsTest() override { reg.CloseKey(parent); }

    void Put(const char* name, const Value& v)
    {
        if (const DWORD* d = std::get_if<DWORD>(&v))
            ASSERT_TRUE(reg.SetDword(parent, "Store", name, *d)) << name;
        else
            ASSERT_TRUE(reg.SetString(parent, "Store", name, std::get<std::string>(v))) << name;
    }
    // The stored value, read as the kind `like` is; empty text when missing.
    Value Stored(const char* name, const Value& like)
    {
        if (std::holds_alternative<DWORD>(like)) {
            DWORD d = 0xDEAD;
            reg.GetDword(parent, "Store", name, d, FALSE);
            return d;
        }
        std::string text;
        reg.GetString(parent, "Store", name, text, FALSE);
        return text;
    }

    CTempHives hives;
    CRegistrySupport reg;
    HKEY parent = nullptr;
};

TEST_F(StoreSettingsTest, FirstLoadWritesEveryDefaultAndSaveEveryValue)
{
    ASSERT_NE(parent, nullptr);
    SStoreSettings::Load(parent, SounderModel::QY310, false);
    for (const Row& r : kRows)
        EXPECT_EQ(Stored(r.name, r.byDefault), r.byDefault) << r.name;
    EXPECT_TRUE(kOther.Save(parent));
    for (const Row& r : kRows)
        EXPECT_EQ(Stored(r.name, r.other), r.other) << r.name;
}

TEST_F(StoreSettingsTest, EveryValueIsReadByItsName)
{
    ASSERT_NE(parent, nullptr);
    for (const Row& r : kRows)
        Put(r.name, r.other);
    EXPECT_EQ(SStoreSettings::Load(parent, SounderModel::QY310, false), kOther);
}

TEST_F(StoreSettingsTest, StoredValuesTheRecorderCannotUseGiveTheDefaults)
{
    ASSERT_NE(parent, nullptr);
    Put("LineNumber", 10000u);
    Put("NMEAChannel", 4u);
    Put("EchogramRangeSurface", "nan");
    Put("EchogramRangeBottom", "inf");
    Put("MaxFileSize", "4096");  // a number stored as text
    Put("TVGType", "4");
    SStoreSettings expected;
    expected.filePath = "C:\\QY310\\data";
    EXPECT_EQ(SStoreSettings::Load(parent, SounderModel::QY310, false), expected);
    // They stay as they were stored.
    EXPECT_EQ(Stored("LineNumber", 0u), Value(10000u));
    EXPECT_EQ(Stored("EchogramRangeSurface", ""), Value("nan"));
}

}  // namespace
