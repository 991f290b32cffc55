// The program's side of a replay in every role at once, for tests: what a
// test does not override answers as the role's named null. Roles() hands a
// replay the links to it.
#pragma once

#include "recording/ReplayRoles.h"

namespace zv::recording::test {

class CReplayHostDouble : public CNoReplayPings,
                          public CNoReplayConditions,
                          public CNoReplayEnvironment,
                          public CNoReplayRecords,
                          public CNoReplayBar,
                          public CNoReplayPrinting,
                          public CNoReplayDialogs
{
public:
    CReplayHostDouble() = default;
    CReplayHostDouble(const CReplayHostDouble&) = delete;
    CReplayHostDouble& operator=(const CReplayHostDouble&) = delete;

    SReplayRoles Roles() const
    {
        return {.pings = m_pings,
                .conditions = m_conditions,
                .environment = m_environment,
                .records = m_records,
                .bar = m_bar,
                .printing = m_printing,
                .dialogs = m_dialogs};
    }

private:
    TFixedLink<IReplayPings> m_pings{*this};
    TFixedLink<IReplayConditions> m_conditions{*this};
    TFixedLink<IReplayEnvironment> m_environment{*this};
    TFixedLink<IReplayRecords> m_records{*this};
    TFixedLink<IReplayBar> m_bar{*this};
    TFixedLink<IReplayPrinting> m_printing{*this};
    TFixedLink<IReplayDialogs> m_dialogs{*this};
};

}  // namespace zv::recording::test
