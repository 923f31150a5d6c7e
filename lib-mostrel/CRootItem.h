#pragma once

namespace ZEVO::Framework {

// Payload of "OnSelectRoot": the root of the study tree is selected.
class CRootItem
{
};

} // namespace ZEVO::Framework
