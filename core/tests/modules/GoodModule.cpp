#include "core/CExportedClass.h"
#include "core/tests/modules/CTestModuleObject.h"

namespace {
class CGreetingObject : public CTestModuleObject
{
public:
    const char* Greeting() const override { return "hello from GoodModule"; }
};
} // namespace

ZEVO_EXPORT_CLASS(CGreetingObject)
