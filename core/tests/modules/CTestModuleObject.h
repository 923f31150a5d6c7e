#pragma once

#include "core/CObject.h"

// What the test module libraries create; the tests reach it by dynamic_cast as
// the framework reaches a page's module part.
class CTestModuleObject : public ZEVO::Core::CObject
{
public:
    virtual const char* Greeting() const = 0;
};
