#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTessark_IO.h"

namespace ZEVO::Harnel {

using InputPlugins::PluginLog;

CHarnelECGManager::CHarnelECGManager()
{
    PluginLog(Logging::FINE, FdaReaderSource, __LINE__, "CHarnelManager::CHarnelManager");
}

bool CHarnelECGManager::CanOpenFile(const std::string& path)
{
    try {
        const std::string refusal = CheckRegularFile(path);
        if (!refusal.empty()) {
            PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, refusal);
            return false;
        }
        CAnnotatedECG annotatedECG;
        CTessark_IO reader(&annotatedECG, nullptr);
        std::vector<std::string> paths = {"/AnnotatedECG", "/AnnotatedECG/id", "/AnnotatedECG/effectiveTime/low"};
        if (!reader.BriefReadXML(path.c_str(), paths)) {
            PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, reader.GetLastError());
            return false;
        }
        if (annotatedECG.empty()) {
            PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, "File NOT supported or NOT valid");
            return false;
        }
        PluginLog(Logging::INFO, FdaReaderSource, __LINE__, "File " + path + " supported by FDA HL7 reader");
        return true;
    } catch (const std::exception& e) {
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, e.what());
        return false;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<CECGDocument> CHarnelECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    return std::make_unique<CHarnelECGDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CHarnelECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CHarnelECGDocument>(path, ecgCount);
}

} // namespace ZEVO::Harnel
