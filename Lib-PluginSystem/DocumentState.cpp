#include "Lib-PluginSystem/DocumentState.h"

#include "ecgmodel/CECGDocument.h"

namespace ZEVO::PluginSystem {

bool IsDocumentLoaded(const ZEVO::CECGDocument& document)
{
    return document.size() == document.m_expectedECGs;
}

} // namespace ZEVO::PluginSystem
