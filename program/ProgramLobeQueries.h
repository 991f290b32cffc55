// What the lobe link's commands read of the running program: the
// program's file version, and a channel's items from its unit while a
// sounder runs. User-interface thread.
#pragma once

#include "outputs/LobeQueries.h"

class COperationControl;

namespace app {

class CSounderIdentity;

class CProgramLobeQueries final : public ILobeQueries
{
public:
    CProgramLobeQueries(const CSounderIdentity& identity, const COperationControl& operation)
        : m_identity(identity), m_operation(operation)
    {}
    std::string FileVersion() const override;
    std::optional<SLobeChannelItems> ChannelItems(int channel) const override;

private:
    const CSounderIdentity& m_identity;
    const COperationControl& m_operation;
};

}  // namespace app
