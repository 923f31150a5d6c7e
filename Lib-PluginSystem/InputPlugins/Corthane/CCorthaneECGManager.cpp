/*
 * Joins the reader's recognition rules and its document class to the manager interface.
 * CanOpenFile judges a path; both creating functions build the same document class and differ in
 * the constructor they pick, by progress function or by expected ECG count.
 */
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneDocument.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneCheckerHandler.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"
#include "core/LogLevel.h"

namespace ZEVO::Corthane {

CCorthaneECGManager::CCorthaneECGManager()
{
    InputPlugins::PluginLog(Logging::FINE, CorthaneReaderSource, 860, "CCorthaneECGManager::CCorthaneECGManager");
}

bool CCorthaneECGManager::CanOpenFile(const std::string& path)
{
    // Local to the call, so nothing found in one file carries over to the next.
    CCorthaneCheckerHandler verifier;
    return InputPlugins::RecogniseVendorXml(path, verifier, CorthaneRecognition());
}

std::unique_ptr<CECGDocument> CCorthaneECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    return std::make_unique<CCorthaneDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CCorthaneECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CCorthaneDocument>(path, ecgCount);
}

} // namespace ZEVO::Corthane
