// The table of the operator's channel values: each name goes with its own
// field of the record, from "User" to the channel's key on loading, back to
// "User" on saving, and under the channel's key as far as a dialog writes.
#include "transceivers/ChannelSettings.h"

#include "base/RegistrySupport.h"
#include "platform/Registry.h"
#include "platform/TempHives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using R = CChannelSettings::Record;

// One operator's value: its name, and a value unlike every other row's,
// as the registry keeps it and as the record holds it.
struct Row
{
    const char* name;
    // Exactly one of the three member pointers is set, and it picks both the record field and the
    // registry type: double, double word or string.
    double R::*d = nullptr;
    int R::*i = nullptr;
    std::string R::*s = nullptr;
    // For double-word rows the value is truncated to DWORD or int wherever it is stored or
    // compared, so it is kept whole, as in 1, 2 and 3.
    double value = 0.0;  // doubles and double words
    const char* text = nullptr;
};

// The row order matters. The dialog test expects a dialog showing N values to write exactly the
// first N rows, so this order has to follow the order CChannelSettings writes them in.
const Row kRows[] = {
    {"TransducerDepth", &R::transducerDepth, nullptr, nullptr, 1.5},
    {"TransducerZ", &R::transducerZ, nullptr, nullptr, 2.5},
    {"TransducerX", &R::transducerX, nullptr, nullptr, -3.5},
    {"TransducerY", &R::transducerY, nullptr, nullptr, 4.5},
    {"TransducerRoll", &R::transducerRoll, nullptr, nullptr, 5.5},
    {"TransducerPitch", &R::transducerPitch, nullptr, nullptr, -6.5},
    {"TransducerAzimuth", &R::transducerAzimuth, nullptr, nullptr, 7.5},
    {"TransducerLabel", nullptr, nullptr, &R::transducerLabel, 0.0, "Keel 120"},
    {"TrFixedDraft", &R::fixedDraft, nullptr, nullptr, 8.5},
    {"TrVariableDraft", &R::variableDraft, nullptr, nullptr, 9.5},
    {"bFMpulse", nullptr, &R::fmPulse, nullptr, 1},
    {"FmPulseLength", &R::fmPulseLength, nullptr, nullptr, 0.0041},
    {"FmResolutionLength", &R::fmResolutionLength, nullptr, nullptr, 10.5},
    {"DoubleSampleRate", nullptr, &R::doubleSampleRate, nullptr, 2},
    {"ResolutionLength", &R::resolutionLength, nullptr, nullptr, 11.5},
    {"CWResolutionLength", &R::cwResolutionLength, nullptr, nullptr, 12.5},
    {"FilterType", nullptr, &R::filterType, nullptr, 3},
};

class ChannelSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
        record.channelName = "T38 38 kHz";
        // The channel key's name matches channelName, so Load and Save work on the same channel
        // the test inspects.
        record.key = reg.OpenKey(CRegistrySupport::UserRootKey(), "Transceiver\\T38 38 kHz", TRUE);
        // Load and Save get a folder inside the temporary hives' folder, so the settings file the
        // Save test looks for is removed with the hives.
        folder = (std::filesystem::path(hives.Folder()) / "settings").string();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        reg.CloseKey(record.key);
        reg.CloseRootKeys();
    }
    // Writes the row's value under the given subkey of the channel key, using the registry type
    // the row's member pointer picks.
    void Store(const char* subkey, const Row& row)
    {
        if (row.d)
            reg.SetDouble(record.key, subkey, row.name, row.value);
        else if (row.i)
            reg.SetDword(record.key, subkey, row.name, static_cast<DWORD>(row.value));
        else
            reg.SetString(record.key, subkey, row.name, row.text);
    }
    // Whether the value under the subkey is the row's.
    bool Stored(const char* subkey, const Row& row)
    {
        if (row.d) {
            double v = -1.0;
            // If the read fails, the && makes the result false, so the starting value of -1.0 is
            // never compared.
            return reg.GetDouble(record.key, subkey, row.name, v, FALSE) && v == row.value;
        }
        if (row.i) {
            DWORD v = 0;
            return reg.GetDword(record.key, subkey, row.name, v, FALSE) && v == static_cast<DWORD>(row.value);
        }
        std::string v;
        return reg.GetString(record.key, subkey, row.name, v, FALSE) && v == row.text;
    }
    bool Held(const Row& row) const
    {
        if (row.d)
            return record.*(row.d) == row.value;
        if (row.i)
            return record.*(row.i) == static_cast<int>(row.value);
        return record.*(row.s) == row.text;
    }

    CTempHives hives;
    CRegistrySupport reg;
    R record;
    // Load and Save take a list of records; this one-element list holds the fixture's record.
    std::vector<R*> records{&record};
    std::string folder;
};

}  // namespace

TEST_F(ChannelSettings, EachUserValueIsLoadedIntoItsOwnFieldAndTheChannelsKey)
{
    for (const Row& row : kRows)
        Store("User", row);
    CChannelSettings(nullptr).Load(records, folder);
    for (const Row& row : kRows) {
        EXPECT_TRUE(Held(row)) << row.name;
        // The empty subkey is the channel key itself, so each User value must also be copied
        // there.
        EXPECT_TRUE(Stored("", row)) << row.name;
    }
    EXPECT_TRUE(record.changed);
    // The derived value is transducerZ minus transducerDepth from the rows: 2.5 - 1.5 = 1.0.
    EXPECT_DOUBLE_EQ(record.transducerZMinusDepth, 1.0);
}

TEST_F(ChannelSettings, EachFieldIsSavedUnderItsOwnUserValue)
{
    // Every field gets its row's distinct value, so a value saved under the wrong name fails the
    // check for that name.
    for (const Row& row : kRows) {
        if (row.d)
            record.*(row.d) = row.value;
        else if (row.i)
            record.*(row.i) = static_cast<int>(row.value);
        else
            record.*(row.s) = row.text;
    }
    CChannelSettings(nullptr).Save(records, folder);
    // Save also writes a file named from the folder and the channel name.
    EXPECT_TRUE(std::filesystem::exists(CChannelSettings::FileName(folder, record.channelName)));
    for (const Row& row : kRows)
        EXPECT_TRUE(Stored("User", row)) << row.name;
}

// A dialog writes the mode, its transmit values when it has them, and the
// leading values it shows; nothing beyond them.
TEST_F(ChannelSettings, ADialogWritesTheValuesItShowsAndNoMore)
{
    struct Case
    {
        const char* legend;
        bool transmitValues;
        // How many leading rows of kRows the dialog shows and so must write.
        std::size_t userValues;
    };
    const Case cases[] = {
        {"the channel dialog", true, CChannelSettings::kUserValueCount},
        {"the sample-interval dialog", false, CChannelSettings::kTransducerValues},
        {"mode alone", false, 0},
    };
    for (const Case& c : cases) {
        // A key of its own for each case: nothing another case wrote.
        reg.CloseKey(record.key);
        // Using the case's legend as the key name gives each case an empty key, so an earlier
        // case's writes cannot be counted as this case's.
        record.key = reg.OpenKey(CRegistrySupport::UserRootKey(), std::string("Transceiver\\") + c.legend, TRUE);
        record.transceiverMode = CTransceiver::kPassive;
        record.pulseLength = 0.000512;
        // Only the double fields are set here. The int and string rows are checked only for
        // presence, so their values do not matter.
        for (const Row& row : kRows)
            if (row.d)
                record.*(row.d) = row.value;
        CChannelSettings::WriteChannelValues(record, c.transmitValues, c.userValues);

        DWORD mode = 0;
        // The passive mode is expected to be stored as the double word 1 in every case, even when
        // no other value is written.
        EXPECT_TRUE(reg.GetDword(record.key, "", "enumTransceiverMode", mode, FALSE) && mode == 1) << c.legend;
        double pulse = 0.0;
        // PulseLength is present exactly when the case writes transmit values.
        EXPECT_EQ(reg.GetDouble(record.key, "", "PulseLength", pulse, FALSE) != FALSE, c.transmitValues) << c.legend;
        for (std::size_t k = 0; k < std::size(kRows); ++k) {
            double value = 0.0;
            // Non-double rows are checked only for presence. RegQueryValueEx with null type, data
            // and size pointers just tests that the value exists.
            const bool written = kRows[k].d ? reg.GetDouble(record.key, "", kRows[k].name, value, FALSE) != FALSE
                                            : RegQueryValueEx(record.key, kRows[k].name, nullptr, nullptr, nullptr,
                                                              nullptr) == ERROR_SUCCESS;
            // With the sample-interval dialog, only rows with index below kTransducerValues may be
            // present; with mode alone, none.
            EXPECT_EQ(written, k < c.userValues) << c.legend << ": " << kRows[k].name;
            if (written && kRows[k].d) {
                // An exact comparison is fine here, because each double is written from the same
                // row value it is compared with.
                EXPECT_EQ(value, kRows[k].value) << c.legend << ": " << kRows[k].name;
            }
        }
    }
}
