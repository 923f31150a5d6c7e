#pragma once

#include "lib-mostrel/CMultiDocSelectedItem.h"

namespace ZEVO::Framework {

// Payload of "OnSelectSubjet"; the label is the subject.
class CSubjectItem : public CMultiDocSelectedItem
{
};

} // namespace ZEVO::Framework
