#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECG_INPUT_Document.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanXMLVerifier.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanParsing.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanSamples.h"
#include "core/CZEVOGuid.h"
#include "core/DebugTrace.h"
#include "core/LogLevel.h"
#include "ecgmodel/RecognitionNotes.h"
#include "hl7model/TessarkWaveform.h"

namespace ZEVO::Xorlan {

using InputPlugins::PluginLog;

CXorlanECGManager::CXorlanECGManager()
{
    Core::DebugTrace() << "CXorlanECGManager::CXorlanECGManager" << Core::DebugTraceEndl;
}

CXorlanECGManager::~CXorlanECGManager()
{
    Core::DebugTrace() << "CXorlanECGManager::~CXorlanECGManager" << Core::DebugTraceEndl;
}

bool CXorlanECGManager::CanOpenFile(const std::string& path)
{
    try {
        Core::DebugTrace() << "CXorlanECGReader::CanOpenFile" << Core::DebugTraceEndl;
        // A file that cannot hold the three elements is refused from its bytes, unparsed.
        if (!InputPlugins::MayHoldElementsNamed(path, {"PLAXEN_ECG", "CHANNEL", "FILE_NAME"})) {
            PluginLog(Logging::WARNING, XorlanSource, __LINE__, "");
            return false;
        }
        CXorlanXMLVerifier verifier;
        CXorlanSampleFilter samples(path);
        // What recognition reads of the head is kept for the header pass, which goes on from it.
        samples.CollectMarkup();
        const std::optional<std::string> failure =
            ParseXorlanFile(path, verifier, "CXorlanECGReader::CanOpenFile\nOut Of Memory Exception\n", &samples,
                            [&verifier] { return verifier.IsValid(); });
        if (!failure && verifier.IsValid()) {
            // A second PLAXEN_ECG among what recognition read refuses the file here; one further
            // on, which recognition does not read, the header pass refuses (it reads the whole
            // file and counts them again).
            const std::string refusal = verifier.FormatElements().Refusal(path);
            if (refusal.empty()) {
                samples.KeepReadHead();
                return true;
            }
            RecognitionNotes::NoteRefusal(path, refusal);
            PluginLog(Logging::WARNING, XorlanSource, __LINE__, refusal);
            return false;
        }
        // A file that parsed but misses an element is refused without a reason.
        PluginLog(Logging::WARNING, XorlanSource, __LINE__, failure.value_or(""));
        return false;
    } catch (...) {
        PluginLog(Logging::WARNING, XorlanSource, __LINE__, "Unexpected exception");
        return false;
    }
}

std::unique_ptr<CECGDocument> CXorlanECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    auto document = std::make_unique<CXorlanECG_INPUT_Document>(path, std::move(progress));
    document->ReadFile(path, true);
    PluginLog(Logging::FINE, XorlanSource, __LINE__, "Opened ZEVX XML: " + path);
    // Every opening is a recording of its own: the identities are new, never the file's.
    Core::CZEVOGuid guid;
    document->m_annotatedECG.SetTag("/AnnotatedECG/id/@root", guid.GuidToString(false).c_str());
    guid.GenerateNewGuid();
    TESSARK::Waveform::SetId(document->m_annotatedECG, guid.GuidToString(false), 0);
    return document;
}

std::unique_ptr<CECGDocument> CXorlanECGManager::ReadHeaderAgain(const CECGDocument& shown)
{
    auto document = std::make_unique<CXorlanECG_INPUT_Document>(shown.m_path, ProgressFunction());
    document->ReadFile(shown.m_path, true);
    document->m_annotatedECG.id.root = shown.m_annotatedECG.id.root;
    return document;
}

std::unique_ptr<CECGDocument> CXorlanECGManager::CreateDocumentStub(const std::string& path, int)
{
    return std::make_unique<CXorlanECG_INPUT_Document>(path, ProgressFunction());
}

} // namespace ZEVO::Xorlan
