#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECG.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/ChannelDecoder.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/VocabularyFileNames.h"

namespace ZEVO::Harnel {

namespace {

using InputPlugins::PluginLog;
using VocabularyManagement::CCodeSystemCollection;

void Info(const std::string& message)
{
    PluginLog(Logging::INFO, FdaReaderSource, __LINE__, message);
}

void Warn(const std::string& message)
{
    PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, message);
}

CSeries* SeriesOf(CAnnotatedECG& annotatedECG, std::uint16_t number)
{
    return &annotatedECG.component.GetOrGrow(number > 0 ? number - 1u : 0u)->series;
}

} // namespace

CHarnelECG::CHarnelECG(CAnnotatedECG& annotatedECG, const std::string& path, std::uint16_t number,
                       ProgressFunction progress, CDigitsSink* digits)
    : CECG(path, SeriesOf(annotatedECG, number), number, std::move(progress))
{
    m_text = "None";
    const std::string folder = GetHarnelFolder() + "/";

    CCodeSystemCollection publicCodes;
    try {
        publicCodes.Load((folder + VocabularyManagement::GetPublicVocabularyFileName()).c_str());
        Info("Public codes vocabaularies read.");
    } catch (const std::exception& e) {
        Warn(std::string("Unable to load publicCodeSystems file. Possible reason:\n") + e.what());
    } catch (...) {
        Warn("Unable to locate publicCodeSystems file. Codes Mapping functionality will not be used.");
    }

    CCodeSystemCollection privateCodes;
    try {
        privateCodes.Load((folder + VocabularyManagement::GetPrivateVocabularyFileName()).c_str());
        Info("Private codes vocabaularies read.");
    } catch (...) {
        Warn("Unable to locate privateCodeSystems file. Codes Mapping functionality will not be used.");
    }

    try {
        CCodeSystemCollection customerCodes;
        customerCodes.LoadXML((folder + VocabularyManagement::GetCustomerVocabularyFileName()).c_str());
        Info("Customer codes vocabaularies read.");
        privateCodes += customerCodes;
    } catch (...) {
        Warn("Unable to locate customerCodeSystems file. Codes Mapping functionality will not be used.");
    }

    DecodeChannels(*m_series, *this, publicCodes, privateCodes, digits);
}

} // namespace ZEVO::Harnel
