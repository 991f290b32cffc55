// What differs by transceiver type comes from the type table's row: a unit
// takes the traits of the row that made it (a registered type's own among
// them), a row registered without traits keeps its type's standard ones, and
// the engine's next-ping rule and the settings dialog follow the traits.
#include "transceivers/TransceiverTypeTable.h"

#include "engine/Channel.h"
#include "platform/TempHives.h"
#include "transceivers/TransceiverDialogs.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/tests/TestTransceiver.h"
#include "transceivers/tests/TestTransceiverDialogs.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A type code no standard row has.
constexpr auto kNewType = static_cast<TransceiverType>(9);

// A test unit that says it is of the new type.
class CNewTypeUnit : public CTestTransceiver
{
public:
    using CTestTransceiver::CTestTransceiver;
    TransceiverType GetTypeCode() override { return kNewType; }
};

// A unit made with the traits a unit of its type is given.
CTestTransceiver::Options UnitOptions(const TransceiverConstruction& c, TransceiverType type)
{
    CTestTransceiver::Options o;
    o.name = "T";
    o.services = &c.services;
    o.traits = c.TraitsOf(type);
    return o;
}

std::unique_ptr<CTransceiver> MakeNewTypeUnit(const TransceiverConstruction& c)
{
    return std::make_unique<CNewTypeUnit>(UnitOptions(c, kNewType));
}

// A stand-in: a unit that says it is of the general-purpose type, made by
// any row.
std::unique_ptr<CTransceiver> MakeStandIn(const TransceiverConstruction& c)
{
    return std::make_unique<CTestTransceiver>(UnitOptions(c, TransceiverType::HXU));
}

TransceiverTraits NewTypeTraits()
{
    TransceiverTraits t;
    t.name = "T9";
    t.pingsTakenOneByOne = true;
    t.channelDialog = ChannelDialogKind::SampleInterval;
    t.recordsTraces = true;
    return t;
}

class TransceiverTypeTable : public ::testing::Test
{
protected:
    std::unique_ptr<CTransceiver> Make(const CTransceiverTypeTable& table, TransceiverType type)
    {
        InstalledTransceiverInfo info;
        info.type = type;
        info.transceiverId = "T";
        return table.Create({installation, -1, info, nullptr, services, timings});
    }

    CTempHives hives;
    CTransceiverInstallation installation;
    CTestTransceiverDialogs dialogs;
    CTestTransceiverServices services;
    UnitTimings timings;
};

}  // namespace

TEST_F(TransceiverTypeTable, AUnitTakesTheTraitsOfTheRowThatMadeIt)
{
    CTransceiverTypeTable table;
    table.Register({kNewType, CModelSet::All(), &MakeNewTypeUnit, NewTypeTraits()});
    // A program's own maker of a known type, registered without traits.
    table.Register({TransceiverType::GEO, CModelSet::All(), &MakeStandIn});

    const auto unit = Make(table, kNewType);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->Traits().name, "T9");
    EXPECT_TRUE(unit->Traits().recordsTraces);
    // Not made by the row: the unit has no traits of its type.
    CNewTypeUnit loose(CTestTransceiver::Options{});
    EXPECT_EQ(loose.Traits().name, nullptr);
    EXPECT_FALSE(loose.Traits().pingsTakenOneByOne);

    const TransceiverTypeRow* geo = table.Find(TransceiverType::GEO);
    ASSERT_NE(geo, nullptr);
    EXPECT_STREQ(geo->traits.name, "GEO");
    EXPECT_STREQ(geo->traits.listBlockEnd, "ENDGEOTRANSCEIVER");
    EXPECT_EQ(geo->traits.channelDialog, ChannelDialogKind::SampleInterval);
    // The stand-in the GEO row made stays what it says it is.
    const auto standIn = Make(table, TransceiverType::GEO);
    ASSERT_NE(standIn, nullptr);
    EXPECT_STREQ(standIn->Traits().name, "HXU");
    EXPECT_EQ(standIn->Traits().channelDialog, ChannelDialogKind::Transmit);

    // A type no row has: no traits, and its descriptions stay as they are.
    EXPECT_EQ(StandardTransceiverTraits(kNewType).name, nullptr);
    EXPECT_EQ(StandardTransceiverTraits(kNewType).identity, UnitIdentity::None);
}

TEST_F(TransceiverTypeTable, TheNextPingWaitsForTheLastOnlyWhereTheTraitsSaySo)
{
    CTransceiverTypeTable table;
    TransceiverTraits ringUnit = NewTypeTraits();
    ringUnit.pingsTakenOneByOne = false;
    struct Case
    {
        const char* legend;
        TransceiverTraits traits;
        int consumed;
    };
    const Case cases[] = {
        {"pings handed straight to the channels", NewTypeTraits(), 1},
        {"pings kept ahead in a ring", ringUnit, 0},
    };
    for (const Case& c : cases) {
        table.Register({kNewType, CModelSet::All(), &MakeNewTypeUnit, c.traits});
        const auto unit = Make(table, kNewType);
        ASSERT_NE(unit, nullptr) << c.legend;
        unit->ClearPingConsumed();
        unit->RequestNextPing();
        EXPECT_EQ(unit->GetPingConsumed(), c.consumed) << c.legend;
    }
}

TEST_F(TransceiverTypeTable, TheTraitsChooseTheChannelsSettingsDialog)
{
    services.dialogs = &dialogs;
    int transmit = 0, sampleInterval = 0;
    dialogs.channel = [&](TransceiverDialogValues&) {
        ++transmit;
        return 0;
    };
    dialogs.geo = [&](GeoTransceiverDialogValues&) {
        ++sampleInterval;
        return 0;
    };

    CTransceiverTypeTable table;
    table.Register({kNewType, CModelSet::All(), &MakeNewTypeUnit, NewTypeTraits()});
    const auto unit = Make(table, kNewType);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->RunSettingsDialog(unit->GetChannelId(0)), 1);
    EXPECT_EQ(sampleInterval, 1);
    EXPECT_EQ(transmit, 0);

    // The standard rows: the GEO unit's channels are set by their sample
    // interval, every other type's by mode, power and pulse length.
    for (TransceiverType type : {TransceiverType::HXU, TransceiverType::DRU, TransceiverType::NVU,
                                 TransceiverType::QY42, TransceiverType::GEO})
        EXPECT_EQ(StandardTransceiverTraits(type).channelDialog,
                  type == TransceiverType::GEO ? ChannelDialogKind::SampleInterval : ChannelDialogKind::Transmit)
            << static_cast<int>(type);
}
