/*
 * Reports the second-layer command as the only supported extra, and applies the second-layer
 * switch to each channel of whatever sounder operation control holds at the moment of the call.
 */
#include "program/ProgramEngineExtras.h"

#include "base/AppIds.h"
#include "engine/Channel.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"

namespace app {

bool CProgramEngineExtras::HasExtra(unsigned commandId)
{
    return commandId == cmd::SECOND_LAYER;
}

void CProgramEngineExtras::SetSecondLayer(bool on)
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    // With no sounder running the switch is dropped; nothing is stored for a sounder made later.
    if (!sounder)
        return;
    for (int i = 0; i < sounder->GetChannelCount(); ++i)
        if (CChannel* c = sounder->GetChannel(i))
            c->SetSecondLayer(on);
}

}  // namespace app
