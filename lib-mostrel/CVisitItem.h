#pragma once

#include "lib-mostrel/CMultiDocSelectedItem.h"

namespace ZEVO::Framework {

// Payload of "OnSelectVisit"; the label is the visit.
class CVisitItem : public CMultiDocSelectedItem
{
};

} // namespace ZEVO::Framework
