#include "Lib-PluginSystem/DocumentState.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"

#include <vector>

namespace ZEVO::PluginSystem {

bool IsDocumentLoaded(const ZEVO::CECGDocument& document)
{
    return document.size() == document.m_expectedECGs;
}

bool HoldsNoECG(const ZEVO::CECGDocument& document)
{
    return document.empty();
}

const std::string& DocumentPath(const ZEVO::CECGDocument& document)
{
    return document.m_path;
}

std::uint64_t GetSampleMemorySize(const ZEVO::CECG& ecg)
{
    // Medians are ECGs of their own that may hold medians again: walked without recursion.
    std::uint64_t bytes = 0;
    std::vector<const ZEVO::CECG*> pending{&ecg};
    while (!pending.empty()) {
        const ZEVO::CECG* current = pending.back();
        pending.pop_back();
        for (const auto& channel : *current)
            if (channel)
                bytes += static_cast<std::uint64_t>(channel->m_samples.size()) * sizeof(short);
        for (const auto& median : current->m_medians)
            if (median)
                pending.push_back(median.get());
    }
    return bytes;
}

std::uint64_t GetSampleMemorySize(const ZEVO::CECGDocument& document)
{
    std::uint64_t bytes = 0;
    for (const auto& ecg : document)
        if (ecg)
            bytes += GetSampleMemorySize(*ecg);
    return bytes;
}

void UnloadDocument(ZEVO::CECGDocument& document)
{
    document.clear();
    const BriefValues summary = CollectBriefValues(document.m_annotatedECG, true);
    document.m_annotatedECG.Clean();
    WriteBriefValues(document.m_annotatedECG, summary);
}

} // namespace ZEVO::PluginSystem
