// What the lobe link's commands read of the running program: the
// application's file version, and a channel's items from its unit while a
// sounder runs. User-interface thread.
#pragma once

#include "outputs/LobeQueries.h"

class COperationControl;

namespace app {

class CPelmaris;

class CProgramLobeQueries final : public ILobeQueries
{
public:
    CProgramLobeQueries(const CPelmaris& application, const COperationControl& operation)
        : m_application(application), m_operation(operation)
    {}
    std::string FileVersion() const override;
    std::optional<SLobeChannelItems> ChannelItems(int channel) const override;

private:
    const CPelmaris& m_application;
    const COperationControl& m_operation;
};

}  // namespace app
