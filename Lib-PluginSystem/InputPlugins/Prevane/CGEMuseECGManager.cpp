/*
 * Answers whether a file belongs to this reader and builds its document in one of two states: with
 * the header already read, or as a stub that holds just the path and an expected count.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/CGEMuseECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneDocument.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneVerifier.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"
#include "core/LogLevel.h"

namespace ZEVO::Prevane {

CGEMuseECGManager::CGEMuseECGManager()
{
    InputPlugins::PluginLog(Logging::FINE, PrevaneReaderSource, 68, "CGEMuseECGManager::CGEMuseECGManager");
}

bool CGEMuseECGManager::CanOpenFile(const std::string& path)
{
    CPrevaneVerifier verifier;
    return InputPlugins::RecogniseVendorXml(path, verifier, PrevaneRecognition());
}

std::unique_ptr<CECGDocument> CGEMuseECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    // The constructor reads the header at once, so a file that does not parse throws here and no
    // document is returned.
    return std::make_unique<CPrevaneDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CGEMuseECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CPrevaneDocument>(path, ecgCount);
}

} // namespace ZEVO::Prevane
