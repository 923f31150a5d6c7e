#include "Lib-PluginSystem/InputPlugins/Vandry/CPhilipsSierraECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryDocument.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryVerifier.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"
#include "core/LogLevel.h"

namespace ZEVO::Vandry {

CPhilipsSierraECGManager::CPhilipsSierraECGManager()
{
    InputPlugins::PluginLog(Logging::FINE, VandryReaderSource, 68, "CPhilipsSierraECGManager::CPhilipsSierraECGManager");
}

bool CPhilipsSierraECGManager::CanOpenFile(const std::string& path)
{
    CVandryVerifier verifier;
    return InputPlugins::RecogniseVendorXml(path, verifier, VandryRecognition());
}

std::unique_ptr<CECGDocument> CPhilipsSierraECGManager::CreateDocument(const std::string& path,
                                                                       ProgressFunction progress)
{
    return std::make_unique<CVandryDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CPhilipsSierraECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CVandryDocument>(path, ecgCount);
}

} // namespace ZEVO::Vandry
