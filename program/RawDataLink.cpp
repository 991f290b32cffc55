/*
 * Sends the recorder's datagrams on to whichever raw-data output is set, and has the running
 * recorder write its configuration when the output asks.
 */
#include "program/RawDataLink.h"

#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "sounder/OperationControl.h"

namespace app {

CRawDataLink::CRawDataLink(COperationControl& operation, CRecorderLink& recorder, CLinkList& links)
    : m_operation(operation), m_recorder(recorder), m_output(links, "sounder host: raw-data output", kQYModels)
{}

void CRawDataLink::WriteConfiguration()
{
    const CEchoSounder* sounder = m_operation.GetEchoSounder();
    // With no sounder, or a sounder with no channels, nothing is written.
    if (!sounder || sounder->GetChannelCount() < 1)
        return;
    // With skips the lambda when no recorder is attached, so nothing is written then either; its
    // result is ignored.
    m_recorder.With([](zv::recording::CStore& store) { store.WriteConfigurationToUdp(); });
}

}  // namespace app
