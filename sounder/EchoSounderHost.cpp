/*
 * Gives CNoEchoSounderHost's factory methods, each of which returns null, so a sounder run alone
 * gets no transceivers, replay, documents, recorder, survey control or annotations.
 */
#include "sounder/EchoSounderHost.h"

#include "sensors/Annotation.h"
#include "sounder/EchoSounder.h"
#include "transceivers/Transceiver.h"

// Arguments are left unnamed because none is read; no registry key or file list is touched.
std::unique_ptr<CTransceiver> CNoEchoSounderHost::CreateTransceiver(TransceiverType, int,
                                                                    const InstalledTransceiverInfo&, HKEY)
{
    return nullptr;
}

std::unique_ptr<CTransceiver> CNoEchoSounderHost::CreateReplay(const CReplayFileList*, HKEY)
{
    return nullptr;
}

std::unique_ptr<IPingDocuments> CNoEchoSounderHost::CreateDocuments()
{
    return nullptr;
}

std::unique_ptr<IPingRecorder> CNoEchoSounderHost::CreateRecorder(CEchoSounder&, HKEY, const std::string&)
{
    return nullptr;
}

std::unique_ptr<ISurveyControl> CNoEchoSounderHost::CreateSurveyControl(CEchoSounder&)
{
    return nullptr;
}

std::unique_ptr<CAnnotation> CNoEchoSounderHost::CreateAnnotation()
{
    return nullptr;
}
