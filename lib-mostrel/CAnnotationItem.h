#pragma once

#include "lib-mostrel/CAnnotationSetItem.h"

namespace ZEVO {
class CECGAnnotation;
}

namespace ZEVO::Framework {

// Payload of "OnSelectAnnotation": one annotation of an annotation set.
class CAnnotationItem : public CAnnotationSetItem
{
public:
    // Position of the annotation within its annotation set.
    std::size_t m_iAnnotationIndex = 0;
    ZEVO::CECGAnnotation* m_pAnnotation = nullptr;
};

} // namespace ZEVO::Framework
