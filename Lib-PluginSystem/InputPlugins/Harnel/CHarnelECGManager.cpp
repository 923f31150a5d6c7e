#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTessark_IO.h"

#include <fstream>

namespace ZEVO::Harnel {

using InputPlugins::PluginLog;

namespace {

const char* const DocumentElement = "AnnotatedECG";

// How far into a file that failed before its first element the document element is looked for.
constexpr std::size_t SniffedBytes = 1 << 20;

// Whether an XML text names an annotated ECG as its document element (with or without a prefix)
// within its first bytes, in UTF-8 or UTF-16: a file that fails before the parser reaches that
// element (a bad encoding, a refused declaration) still shows whose it is.
bool NamesAnnotatedEcg(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(SniffedBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t first = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0) {
        // UTF-16: every ASCII character becomes one byte, every other character a stand-in.
        const bool little = head[0] == '\xFF';
        std::string narrow;
        for (std::size_t i = 2; i + 1 < head.size(); i += 2) {
            const char low = little ? head[i] : head[i + 1];
            const char high = little ? head[i + 1] : head[i];
            narrow += high == '\0' ? low : '\x01';
        }
        head = std::move(narrow);
        first = 0;
    }
    if (first >= head.size() || head[first] != '<')
        return false;
    const std::string name = DocumentElement;
    for (std::size_t at = head.find(name, first); at != std::string::npos; at = head.find(name, at + 1)) {
        const char before = at > 0 ? head[at - 1] : '\0';
        const char after = at + name.size() < head.size() ? head[at + name.size()] : '\0';
        if ((before == '<' || before == ':') &&
            (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '>' || after == '/'))
            return true;
    }
    return false;
}

} // namespace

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
        // The first value found settles the answer: the rest of the file is not read.
        CTessark_IO::BriefReadControl control;
        control.settled = [](CAnnotatedECG& read) { return !read.empty(); };
        if (!reader.BriefReadXML(path.c_str(), paths, control)) {
            PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, reader.GetLastError());
            // An annotated ECG that breaks off or goes wrong is still this reader's file: opening
            // it tells the user why it cannot be read, where no reader at all would only say
            // that the file is not supported.
            return control.rootName == DocumentElement || (control.rootName.empty() && NamesAnnotatedEcg(path));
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
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, "File " + path + " not recognised: Unknown error");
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
