/*
 * Answers the main frame's timers and environment message by forwarding to three places: the
 * sounder operation control holds at the moment, the environment, and the water temperature link.
 * With no sounder running, notifications are dropped and the ping rate text is empty.
 */
#include "program/ProgramFrameValues.h"

#include "sensors/Environment.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"

namespace app {

void CProgramFrameValues::NotifyDocuments(int flag)
{
    CEchoSounder* sounder = m_operation.GetEchoSounder();
    // A sounder may exist without documents; both are checked before the flag is passed on.
    if (IPingDocuments* documents = sounder ? sounder->GetDocuments() : nullptr)
        documents->Notify(flag);
}

std::string CProgramFrameValues::GetPingRateText() const
{
    const CEchoSounder* sounder = m_operation.GetEchoSounder();
    return sounder ? sounder->GetPingRateText() : std::string();
}

std::optional<double> CProgramFrameValues::GetSoundVelocity() const
{
    return m_environment.GetSoundVelocity();
}

void CProgramFrameValues::ApplyNewProfile()
{
    m_environment.ApplyNewProfile();
}

std::optional<double> CProgramFrameValues::GetWaterTemperature() const
{
    return m_waterTemperature->GetTemperature();
}

}  // namespace app
