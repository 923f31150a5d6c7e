#pragma once

namespace ZEVO::Core {

// Common base of the objects that page and command module libraries create for
// LoadExternalObject. The framework finds the module part with dynamic_cast.
class CObject
{
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject() = default;
};

} // namespace ZEVO::Core
