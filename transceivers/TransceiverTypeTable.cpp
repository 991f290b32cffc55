/*
 * Builds the standard transceiver type table: each type's traits are compile-time constants, and
 * StandardRows pairs them with each type's model set and a maker bound to that type's services. A
 * table is a vector of rows looked up by type code. Create copies the caller's construction,
 * points it at the row found and calls that row's maker. Register replaces a row of the same type
 * in place or appends a new one. Standard() builds one table on first use, with the null services
 * of NoTypeServices, and StandardTransceiverTraits reads its traits from that table.
 */
#include "transceivers/TransceiverTypeTable.h"

#include "transceivers/DRU.h"
#include "transceivers/DruServices.h"
#include "transceivers/GEO.h"
#include "transceivers/GeoServices.h"
#include "transceivers/HXU.h"
#include "transceivers/HxuServices.h"
#include "transceivers/NVU.h"
#include "transceivers/NvuServices.h"
#include "transceivers/QY42.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/TransceiverRecords.h"

#include <algorithm>

namespace {

using M = SounderModel;

using I = UnitIdentity;
using A = AddressChange;

// The general-purpose unit describes itself and sends each ping straight to
// its channels, as the ISA card does; the wide-band, network and GEO units
// are found by discovery's header and take their address from the BOOTP
// server.
constexpr TransceiverTraits kHxu{.name = "HXU",
                                 .listBlockEnd = "ENDHXUTRANSCEIVER",
                                 .identity = I::OwnDescription,
                                 .channelsCounted = true,
                                 .addressChange = A::UnitTelegram,
                                 .pingsTakenOneByOne = true};
// The ISA card leaves addressChange at None; it has no network address to change.
constexpr TransceiverTraits kDru{.name = "DRU",
                                 .listBlockEnd = "ENDDRUTRANSCEIVER",
                                 .identity = I::Card,
                                 .channelsCounted = true,
                                 .pingsTakenOneByOne = true};
// Of these rows, only the NVU records its channels' trace buffers.
constexpr TransceiverTraits kNvu{.name = "NVU",
                                 .listBlockEnd = "ENDNVUTRANSCEIVER",
                                 .identity = I::DiscoveredHeader,
                                 .addressChange = A::BootServer,
                                 .recordsTraces = true,
                                 .answersStatusRequest = true};
constexpr TransceiverTraits kQy42{.name = "QY42",
                                  .listBlockEnd = "ENDNVUTRANSCEIVER",
                                  .identity = I::DiscoveredHeader,
                                  .addressChange = A::BootServer,
                                  .answersStatusRequest = true};
// The GEO row differs from the other discovered types by its sample-interval dialog and by not
// answering status requests.
constexpr TransceiverTraits kGeo{.name = "GEO",
                                 .listBlockEnd = "ENDGEOTRANSCEIVER",
                                 .identity = I::DiscoveredHeader,
                                 .addressChange = A::BootServer,
                                 .channelDialog = ChannelDialogKind::SampleInterval};

// Every type code the installation knows. The general-purpose unit runs
// only under the models of its market, the wide-band unit only under its
// own.
std::vector<TransceiverTypeRow> StandardRows(const TransceiverTypeServices& s)
{
    // Each type has one row here. HXU runs only under QY210 and QY310, and NVU only under QYNVU.
    // The rest run under every model of CModelSet::All().
    return {
        {TransceiverType::HXU, {M::QY210, M::QY310}, CHXU::Maker(s.hxu), kHxu},
        {TransceiverType::DRU, CModelSet::All(), CDRU::Maker(s.dru), kDru},
        {TransceiverType::NVU, {M::QYNVU}, CNVU::Maker(s.nvu), kNvu},
        {TransceiverType::QY42, CModelSet::All(), &CQY42::Create, kQy42},
        {TransceiverType::GEO, CModelSet::All(), CGEO::Maker(s.geo), kGeo},
    };
}

// What units without a program get of their type.
const TransceiverTypeServices& NoTypeServices()
{
    // Function-local statics are built on the first call and live until the program exits, so the
    // references held by `none` stay valid for every table made from them.
    static CNoHxuServices hxu;
    static CNoDruServices dru;
    static CNoNvuServices nvu;
    static CNoGeoServices geo;
    static const TransceiverTypeServices none{hxu, dru, nvu, geo};
    return none;
}

}  // namespace

CTransceiverTypeTable::CTransceiverTypeTable(const TransceiverTypeServices& services) : m_rows(StandardRows(services))
{}

CTransceiverTypeTable::CTransceiverTypeTable() : CTransceiverTypeTable(NoTypeServices()) {}

const TransceiverTypeRow* CTransceiverTypeTable::Find(TransceiverType type) const
{
    // A linear search that returns the first row of the type. Register keeps at most one row per
    // type, so there is no second row to miss.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [type](const auto& r) { return r.type == type; });
    return row == m_rows.end() ? nullptr : &*row;
}

bool CTransceiverTypeTable::Allows(TransceiverType type, SounderModel model) const
{
    const TransceiverTypeRow* row = Find(type);
    // A type without a row is refused under any model. For example, HXU under QYNVU has a row, but
    // its set {QY210, QY310} lacks QYNVU, so the answer is false.
    return row && row->models.Has(model);
}

std::optional<InstalledTransceiverInfo> TransceiverConstruction::UnitOfType(TransceiverType type) const
{
    // A negative index means the unit has no place in the installation.
    if (index < 0)
        return std::nullopt;
    std::optional<InstalledTransceiverInfo> unit = installation.GetTransceiverInfo(index);
    if (!unit || unit->type != type)
        return std::nullopt;
    return unit;
}

const TransceiverTraits* TransceiverConstruction::TraitsOf(TransceiverType type) const
{
    // row is null until Create sets it, so a construction that was never passed through a table
    // gets no traits.
    return row && row->type == type ? &row->traits : nullptr;
}

std::vector<TransceiverChannelRecord> TransceiverConstruction::Channels(int count) const
{
    std::vector<TransceiverChannelRecord> channels;
    // Channels the installation lacks are skipped, so the vector may be shorter than count. For
    // count 4 with channel 2 missing, it holds the records of 0, 1 and 3.
    for (int i = 0; i < count; ++i)
        if (const auto channel = installation.GetTransceiverChannel(index, i))
            channels.push_back(*channel);
    return channels;
}

std::unique_ptr<CTransceiver> CTransceiverTypeTable::Create(const TransceiverConstruction& c) const
{
    // The row is chosen by the installed type in c.info, not by any row the caller already set.
    const TransceiverTypeRow* row = Find(c.info.type);
    if (!row || !row->create)
        return nullptr;
    // A copy, so the caller's construction keeps its own row and the maker sees the row that is
    // making it.
    TransceiverConstruction made = c;
    made.row = row;
    return row->create(made);
}

void CTransceiverTypeTable::Register(const TransceiverTypeRow& row)
{
    // A replaced row keeps its place in the table, so lookups and the row order stay the same.
    for (TransceiverTypeRow& r : m_rows) {
        if (r.type == row.type) {
            r = row;
            return;
        }
    }
    m_rows.push_back(row);
}

const TransceiverTraits& StandardTransceiverTraits(TransceiverType type)
{
    static constexpr TransceiverTraits kNone{};
    // This always reads the standard table, even when the program runs with a table of its own.
    const TransceiverTypeRow* row = CTransceiverTypeTable::Standard().Find(type);
    return row ? row->traits : kNone;
}

const CTransceiverTypeTable& CTransceiverTypeTable::Standard()
{
    // Every row of StandardRows gives its traits explicitly. Building this table therefore never
    // runs the default traits initializer, which calls StandardTransceiverTraits, which asks for
    // this very table.
    static const CTransceiverTypeTable table;
    return table;
}
