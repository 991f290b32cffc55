// The transceiver types the program knows: one row per type code, with the
// models that may use it, how to make a unit of it, and what the program
// does differently for it (its traits). The echo sounder refuses a start
// with a unit its model may not use, and the program makes every other unit
// by its row; a type without a maker is refused as well. A new type is one
// class and one row here: no other place asks for a type code.
#pragma once

#include "base/ModelCodes.h"
#include "platform/Registry.h"
#include "transceivers/TransceiverRecords.h"
#include "transceivers/TransceiverTraits.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class CTransceiver;
class CTransceiverInstallation;
class IDruServices;
class IGeoServices;
class IHxuServices;
class INvuServices;
class ITransceiverServices;
struct TransceiverTypeRow;
struct UnitTimings;

// What a unit is made from: its place in the installation and the
// installation's record of it, the registry key of the running sounder, the
// program's services, the waits of its driver, and the row that makes it.
struct TransceiverConstruction
{
    CTransceiverInstallation& installation;
    int index;
    const InstalledTransceiverInfo& info;
    HKEY key;
    ITransceiverServices& services;
    const UnitTimings& timings;
    // Set by the table as it hands the construction to the row's maker.
    const TransceiverTypeRow* row = nullptr;

    // The installation's record of the unit when it is of the type the
    // maker makes; none for a place outside the installation or a unit of
    // another type.
    std::optional<InstalledTransceiverInfo> UnitOfType(TransceiverType type) const;
    // The traits a unit of the type is made with: the row's when the row is
    // of that type; null for a unit of another type made by the row (a
    // stand-in), which keeps the standard traits of the type it says it is.
    const TransceiverTraits* TraitsOf(TransceiverType type) const;
    // The installation's records of the unit's channels, in order, at most
    // count of them.
    std::vector<TransceiverChannelRecord> Channels(int count) const;
};

// The models a type may run under, one bit per model code.
class CModelSet
{
public:
    constexpr CModelSet(std::initializer_list<SounderModel> models)
    {
        for (SounderModel m : models)
            m_bits |= Bit(m);
    }
    static constexpr CModelSet All()
    {
        return {SounderModel::QY210, SounderModel::QY310, SounderModel::RM30,
                SounderModel::TQ30,  SounderModel::TOTAL, SounderModel::QYNVU};
    }
    constexpr bool Has(SounderModel model) const { return (m_bits & Bit(model)) != 0; }

private:
    static constexpr unsigned Bit(SounderModel m)
    {
        const auto code = static_cast<unsigned>(m);
        return code < 32 ? 1u << code : 0u;
    }
    unsigned m_bits = 0;
};

// What the program gives the units of a type beyond what every unit gets
// (ITransceiverServices): the type's own folders, questions and dialogs.
// Each row's maker hands its units the part of their type.
struct TransceiverTypeServices
{
    IHxuServices& hxu;
    IDruServices& dru;
    INvuServices& nvu;
    IGeoServices& geo;
};

struct TransceiverTypeRow
{
    using Factory = std::function<std::unique_ptr<CTransceiver>(const TransceiverConstruction&)>;

    TransceiverType type;
    CModelSet models;
    // Null: a type this program does not build; the start is refused.
    Factory create;
    // A row registered without traits (a program's own maker of a known
    // type) keeps the standard ones of its type.
    TransceiverTraits traits = StandardTransceiverTraits(type);
};

class CTransceiverTypeTable
{
public:
    // The types this program builds, their units given the program's part
    // of their type.
    explicit CTransceiverTypeTable(const TransceiverTypeServices& services);
    // The same types for units without a program: each type's part is its
    // named null.
    CTransceiverTypeTable();

    // The row of a type, or null when the type has none.
    const TransceiverTypeRow* Find(TransceiverType type) const;
    // The model may use the type.
    bool Allows(TransceiverType type, SounderModel model) const;
    // A unit of the installed type of construction.info, made by its row
    // with the row's traits when it is of the row's type; null when the type
    // has no maker, or the maker could not make it.
    std::unique_ptr<CTransceiver> Create(const TransceiverConstruction& construction) const;

    // Adds a row, or replaces the row of its type.
    void Register(const TransceiverTypeRow& row);

    // The table a program has when it is given none.
    static const CTransceiverTypeTable& Standard();

private:
    std::vector<TransceiverTypeRow> m_rows;
};
