#include "Lib-PluginSystem/InputPlugins/Harnel/CAnnotationComponentStore.h"

#include "hl7model/SeriesElements.h"

namespace ZEVO::Harnel {

bool CAnnotationComponentStore::Defers(const CTag& parent, std::string_view name) const
{
    return name == "component" && dynamic_cast<const CFdaAnnotationSet*>(&parent) != nullptr;
}

} // namespace ZEVO::Harnel
