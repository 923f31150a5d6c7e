/*
 * Decides whether a file is an annotated ECG and makes the document objects for it. Recognition
 * runs from cheap to costly: a regular-file check, a look at the bytes, then a real parse.
 * Documents come in two kinds, one that reads the header while it is constructed and a stub that
 * leaves the file untouched until its ECGs are loaded.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelRecognition.h"
#include "core/LogLevel.h"

#include <cstdint>

namespace ZEVO::Harnel {

using InputPlugins::PluginLog;

CHarnelECGManager::CHarnelECGManager()
{
    PluginLog(Logging::FINE, FdaReaderSource, __LINE__, "CHarnelManager::CHarnelManager");
}

bool CHarnelECGManager::CanOpenFile(const std::string& path)
{
    try {
        std::uint64_t size = 0;
        // An empty refusal means the file passed; the same call also supplies the size that the
        // byte check below needs.
        const std::string refusal = CheckRegularFile(path, &size);
        if (!refusal.empty()) {
            PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, refusal);
            return false;
        }
        // Most other files of the pool (vendors' XML, binary recordings) are settled by their bytes,
        // without the cost of a parser and an annotated ECG made for them.
        if (CannotHoldAnnotatedEcg(path, size)) {
            PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, "File NOT supported or NOT valid");
            return false;
        }
        return ReadsAsAnnotatedEcg(path);
    } catch (const std::exception& e) {
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, e.what());
        return false;
    } catch (...) {
        // Catches what does not derive from std::exception, so the caller still gets false instead
        // of an exception.
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, "File " + path + " not recognised: Unknown error");
        return false;
    }
}

std::unique_ptr<CECGDocument> CHarnelECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    return std::make_unique<CHarnelECGDocument>(path, std::move(progress));
}

// The document keeps ecgCount in 16 bits, so it must lie within 0 to 65535. Reading the file later
// replaces it with the number of series found.
std::unique_ptr<CECGDocument> CHarnelECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CHarnelECGDocument>(path, ecgCount);
}

} // namespace ZEVO::Harnel
