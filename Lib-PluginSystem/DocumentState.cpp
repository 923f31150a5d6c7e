#include "Lib-PluginSystem/DocumentState.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "ecgmodel/CECGDocument.h"

namespace ZEVO::PluginSystem {

bool IsDocumentLoaded(const ZEVO::CECGDocument& document)
{
    return document.size() == document.m_expectedECGs;
}

void UnloadDocument(ZEVO::CECGDocument& document)
{
    document.clear();
    const BriefValues summary = CollectBriefValues(document.m_annotatedECG, true);
    document.m_annotatedECG.Clean();
    WriteBriefValues(document.m_annotatedECG, summary);
}

} // namespace ZEVO::PluginSystem
