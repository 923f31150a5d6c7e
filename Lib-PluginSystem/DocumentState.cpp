#include "Lib-PluginSystem/DocumentState.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "ecgmodel/CECGDocument.h"

namespace ZEVO::PluginSystem {

bool IsDocumentLoaded(const ZEVO::CECGDocument& document)
{
    return document.size() == document.m_expectedECGs;
}

} // namespace ZEVO::PluginSystem

// The texts and attributes at the brief paths (empty attribute values included) survive a clean
// of the annotated ECG. The expected ECG count stays, so the document counts as not loaded until
// LoadECGs runs again.
void ZEVO::CECGDocument::Unload()
{
    clear();
    const PluginSystem::BriefValues summary = PluginSystem::CollectBriefValues(m_annotatedECG, true);
    m_annotatedECG.Clean();
    PluginSystem::WriteBriefValues(m_annotatedECG, summary);
}
