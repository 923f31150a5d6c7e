/*
 * Connects the plugin frame to the Mortara reader. Files are tested with a verifier driven by the
 * shared recognition settings, and documents are made as CTolveenDocument objects, either from a
 * path with a progress callback or from a path with an ECG count.
 */
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenDocument.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenVerifier.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"
#include "core/LogLevel.h"

namespace ZEVO::Tolveen {

CTolveenECGManager::CTolveenECGManager()
{
    InputPlugins::PluginLog(Logging::FINE, TolveenReaderSource, 79, "CTolveenECGManager::CTolveenECGManager");
}

bool CTolveenECGManager::CanOpenFile(const std::string& path)
{
    // The verifier's flags pile up and are never reset, so each file gets a new one.
    CTolveenVerifier verifier;
    return InputPlugins::RecogniseVendorXml(path, verifier, TolveenRecognition());
}

std::unique_ptr<CECGDocument> CTolveenECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    return std::make_unique<CTolveenDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CTolveenECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CTolveenDocument>(path, ecgCount);
}

} // namespace ZEVO::Tolveen
