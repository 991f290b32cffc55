/*
 * Builds the sounder view first and then the recorder over it; because the members are declared in
 * that order, the recorder, which reads the view, is destroyed before the view.
 */
#include "recording/EngineStore.h"

namespace zv::recording {

CEngineStore::CEngineStore(CEchoSounder& sounder, const TRoleLink<IStoreApplication>& application, IStoreEvents& events,
                           IRawDataSink* rawData, HKEY settingsKey, const std::string& fixedFileName,
                           SounderModel model, const IDepthTelegramSources& depthTelegramSources)
    : m_view(sounder, application),
      m_store(
          std::make_unique<CStore>(m_view, events, rawData, settingsKey, fixedFileName, model, depthTelegramSources))
{}

}  // namespace zv::recording
