#pragma once

#include "lib-mostrel/CMultiDocSelectedItem.h"

namespace ZEVO::Framework {

// Payload of "OnSelectTrial"; the label is the trial code.
class CTrialCodeItem : public CMultiDocSelectedItem
{
};

} // namespace ZEVO::Framework
