/*
 * Decides which child elements are set aside instead of being built into the tag tree at once, and
 * logs where and why the parser had to read them after all.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/CAnnotationComponentStore.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/LogLevel.h"
#include "hl7model/SeriesElements.h"

#include <string>

namespace ZEVO::Harnel {

bool CAnnotationComponentStore::Defers(const CTag& parent, std::string_view name) const
{
    // The cheap name comparison comes first, so the cast runs for "component" elements only.
    return name == "component" && dynamic_cast<const CFdaAnnotationSet*>(&parent) != nullptr;
}

void CAnnotationComponentStore::NotTakenFromBytes(unsigned long long offset, std::string_view reason)
{
    InputPlugins::PluginLog(Logging::INFO, ".\\Annotations", __LINE__,
                            "Annotations read by the parser (the first at byte " + std::to_string(offset) + "): " +
                                std::string(reason));
}

} // namespace ZEVO::Harnel
