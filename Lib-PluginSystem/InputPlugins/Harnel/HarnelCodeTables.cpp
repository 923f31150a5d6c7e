#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelCodeTables.h"

#include <map>
#include <set>
#include <utility>

namespace ZEVO::Harnel {

namespace {

using LeadSpecification::LEAD_SPECIFICATION;

struct Tables {
    std::map<std::string, LEAD_SPECIFICATION> leadCodes;
    std::map<std::string, std::string> leadLabels;
    std::set<std::string> amplitudeCodes;

    Tables()
    {
        namespace L = LeadSpecification;
        const std::pair<const char*, std::pair<LEAD_SPECIFICATION, const char*>> leads[] = {
            {"MDC_ECG_LEAD_I", {L::I, "I"}},       {"MDC_ECG_LEAD_II", {L::II, "II"}},
            {"MDC_ECG_LEAD_III", {L::III, "III"}}, {"MDC_ECG_LEAD_AVR", {L::AVR, "aVR"}},
            {"MDC_ECG_LEAD_AVL", {L::AVL, "aVL"}}, {"MDC_ECG_LEAD_AVF", {L::AVF, "aVF"}},
            {"MDC_ECG_LEAD_V1", {L::V1, "V1"}},    {"MDC_ECG_LEAD_V2", {L::V2, "V2"}},
            {"MDC_ECG_LEAD_V3", {L::V3, "V3"}},    {"MDC_ECG_LEAD_V4", {L::V4, "V4"}},
            {"MDC_ECG_LEAD_V5", {L::V5, "V5"}},    {"MDC_ECG_LEAD_V6", {L::V6, "V6"}},
            // The inverted aVR keeps the code of aVR (same lead for channel lookup), not its samples' sign.
            {"MDC_ECG_LEAD_AVRNEG", {L::AVR, "aVRneg"}},
        };
        for (const auto& [code, value] : leads)
            leadCodes.emplace(code, value.first);
        for (const auto& [code, value] : leads)
            leadLabels.emplace(code, value.second);
        for (const char* code : {"MDC_ECG_AMPL_J", "MDC_ECG_AMPL_P_MAX", "MDC_ECG_AMPL_P_MIN", "MDC_ECG_AMPL_Q",
                                 "MDC_ECG_AMPL_R", "MDC_ECG_AMPL_S", "MDC_ECG_AMPL_T_MAX", "MDC_ECG_AMPL_T_MIN",
                                 "MDC_ECG_AMPL_ST", "MDC_ECG_WAVC_ISO"})
            amplitudeCodes.emplace(code);
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// MDC codes are ASCII: their letters are upper-cased as in the C locale, whatever the user's
// locale (a Turkish one upper-cases 'i' to another letter).
std::string UpperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The entry of an MDC code, the code upper-cased. The keys are upper case: a code found as it is
// written is what upper-casing it would find, and is found without a copy.
template <class Table>
typename Table::const_iterator FindUpperCased(const Table& table, const std::string& code)
{
    const auto found = table.find(code);
    return found != table.end() ? found : table.find(UpperCased(code));
}

} // namespace

void InitHarnelCodeTables()
{
    GetTables();
}

LeadSpecification::LEAD_SPECIFICATION GetLeadCode(const std::string& code)
{
    if (code.empty())
        return LeadSpecification::LEAD_NOT_PRESENT;
    const auto& table = GetTables().leadCodes;
    const auto it = FindUpperCased(table, code);
    return it == table.end() ? LeadSpecification::CUSTOM_LEAD : it->second;
}

std::string GetLeadLabel(const std::string& code)
{
    if (code.empty())
        return {};
    const auto& table = GetTables().leadLabels;
    const auto it = FindUpperCased(table, code);
    return it == table.end() ? std::string() : it->second;
}

bool IsAmplitudeCode(const std::string& code)
{
    return !code.empty() && GetTables().amplitudeCodes.count(code) != 0;
}

AnnotationMode::ANNOTATION_MODE GetAnnotationMode(const std::string& code)
{
    if (code.find("MDC_ECG_NOISE") != std::string::npos)
        return AnnotationMode::NOISE;
    if (code.find("MDC_ECG_RHY") != std::string::npos)
        return AnnotationMode::RHYTHM;
    if (code.find("MDC_ECG_BEAT") != std::string::npos)
        return AnnotationMode::BEAT;
    if (code.find("MDC_ECG_WAVP") != std::string::npos)
        return AnnotationMode::PACEMAKER_WAVES;
    return AnnotationMode::WAVE;
}

} // namespace ZEVO::Harnel
