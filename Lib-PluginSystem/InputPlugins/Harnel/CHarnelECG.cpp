/*
 * Builds one ECG from one series of an annotated-ECG tree, using the code-system vocabularies
 * found in the plugin's folder. The constructor picks the series, fetches the vocabularies, logs
 * what reading them said, and hands everything to DecodeChannels, which fills the object. The
 * vocabularies sit in one process-wide cache guarded by a mutex and are shared read-only, so ECGs
 * made one after another reuse the same set until a file or the folder changes.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECG.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/ChannelDecoder.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationPasses.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/FileSystem.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/VocabularyFileNames.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::Harnel {

namespace {

using InputPlugins::PluginLog;
using VocabularyManagement::CCodeSystemCollection;

// __LINE__ is taken here, so the log carries this helper's line for each message, not the
// caller's.
void Info(const std::string& message)
{
    PluginLog(Logging::INFO, FdaReaderSource, __LINE__, message);
}

void Warn(const std::string& message)
{
    PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, message);
}

// number counts from 1: 3 selects component index 2. Zero is treated as 1, which keeps the
// subtraction from wrapping to a huge index.
CSeries* SeriesOf(CAnnotatedECG& annotatedECG, std::uint16_t number)
{
    return &annotatedECG.component.GetOrGrow(number > 0 ? number - 1u : 0u)->series;
}

// The code-system vocabularies beside the plugin, and what reading them said, in order.
struct Vocabularies {
    CCodeSystemCollection publicCodes;
    CCodeSystemCollection privateCodes; // the customer's codes included
    std::vector<std::pair<bool, std::string>> messages; // (a warning, its text)
    // Optional because it can be built only after both collections are loaded; ReadVocabularies
    // fills it before returning, so the constructor dereferences it unchecked.
    std::optional<AnnotationPassTables> passTables;      // built from the two above
};

// Each file has its own try block, so one that fails to load costs only its own codes. Outcomes
// are stored rather than logged, which lets each ECG report them even when the set comes from the
// cache.
std::shared_ptr<const Vocabularies> ReadVocabularies(const std::string& publicPath, const std::string& privatePath,
                                                     const std::string& customerPath)
{
    auto read = std::make_shared<Vocabularies>();
    auto& messages = read->messages;
    try {
        read->publicCodes.Load(publicPath.c_str());
        messages.emplace_back(false, "Public codes vocabaularies read.");
    } catch (const std::exception& e) {
        messages.emplace_back(true, std::string("Unable to load publicCodeSystems file. Possible reason:\n") + e.what());
    } catch (...) {
        messages.emplace_back(true, "Unable to locate publicCodeSystems file. Codes Mapping functionality will not be used.");
    }
    try {
        read->privateCodes.Load(privatePath.c_str());
        messages.emplace_back(false, "Private codes vocabaularies read.");
    } catch (...) {
        messages.emplace_back(true, "Unable to locate privateCodeSystems file. Codes Mapping functionality will not be used.");
    }
    try {
        // Loaded into a local collection first, so a customer file that fails halfway adds nothing
        // to the private codes.
        CCodeSystemCollection customerCodes;
        customerCodes.LoadXML(customerPath.c_str());
        messages.emplace_back(false, "Customer codes vocabaularies read.");
        read->privateCodes += customerCodes;
    } catch (...) {
        messages.emplace_back(true, "Unable to locate customerCodeSystems file. Codes Mapping functionality will not be used.");
    }
    // Must follow the merge above, or the tables would be built without the customer's codes.
    read->passTables.emplace(read->publicCodes, read->privateCodes);
    return read;
}

// The vocabularies of folder, read again only when one of their files has changed: every ECG
// of every document needs them, and reading them is most of the work of a short ECG.
std::shared_ptr<const Vocabularies> CurrentVocabularies(const std::string& folder)
{
    const std::string paths[] = {folder + VocabularyManagement::GetPublicVocabularyFileName(),
                                 folder + VocabularyManagement::GetPrivateVocabularyFileName(),
                                 folder + VocabularyManagement::GetCustomerVocabularyFileName()};
    using Core::FileStamp;
    // Stamped before reading: a file that changes during the read is kept under its older stamp,
    // so the next call sees a difference and reads again.
    const std::array<FileStamp, 3> stamps = {Core::StampOf(paths[0]), Core::StampOf(paths[1]), Core::StampOf(paths[2])};
    static std::mutex mutex;
    static std::string readFolder;
    static std::array<FileStamp, 3> readStamps;
    static std::shared_ptr<const Vocabularies> read;
    // Held during the read too, so threads that arrive together wait for one read and share its
    // result.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto sameState = [](const FileStamp& a, const FileStamp& b) { return a.IsSameState(b); };
    if (!read || readFolder != folder || !std::equal(readStamps.begin(), readStamps.end(), stamps.begin(), sameState)) {
        // Assigned before the folder and stamps: if the read throws, the old set stays paired with
        // its old key and the next call tries again.
        read = ReadVocabularies(paths[0], paths[1], paths[2]);
        readFolder = folder;
        readStamps = stamps;
    }
    return read;
}

} // namespace

CHarnelECG::CHarnelECG(CAnnotatedECG& annotatedECG, const std::string& path, std::uint16_t number,
                       ProgressFunction progress, CDigitsSink* digits, CTagSubtreeStore* annotations)
    : CECG(path, SeriesOf(annotatedECG, number), number, std::move(progress))
{
    m_text = "None";
    // This local pointer keeps the collections and tables alive until decoding returns, even if
    // another thread replaces the cached set meanwhile.
    const auto vocabularies = CurrentVocabularies(GetHarnelFolder() + "/");
    for (const auto& [warning, text] : vocabularies->messages)
        warning ? Warn(text) : Info(text);
    DecodeChannels(*m_series, *this, vocabularies->publicCodes, vocabularies->privateCodes, digits,
                   &*vocabularies->passTables, annotations);
}

} // namespace ZEVO::Harnel
