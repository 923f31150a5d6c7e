#pragma once

#include "lib-mostrel/CMultiDocSelectedItem.h"

namespace ZEVO::Framework {

// Payload of "OnSelectSite"; the label is the site.
class CSiteItem : public CMultiDocSelectedItem
{
};

} // namespace ZEVO::Framework
