#include "hl7model/CAnnotationComponentStore.h"

#include "hl7model/SeriesElements.h"

bool CAnnotationComponentStore::Defers(const CTag& parent, std::string_view name) const
{
    return name == "component" && dynamic_cast<const CFdaAnnotationSet*>(&parent) != nullptr;
}
