// A page module library whose page fails: in its constructor (THROW_IN_CONSTRUCTOR) or when it
// is registered.
#include "core/CExportedClass.h"
#include "lib-mostrel/tests/modules/SilentHandlers.h"
#include "lib-mostrel/CGraphicModule.h"

#include <stdexcept>

namespace {

class CBrokenPage : public ZEVO::Framework::Testing::Silent<ZEVO::Framework::CGraphicModule>
{
public:
    CBrokenPage() : Silent(PAGE_NAME)
    {
#ifdef THROW_IN_CONSTRUCTOR
        throw std::runtime_error("page cannot be made");
#endif
    }

    void OnRegister() override { throw std::runtime_error("page refuses the bus"); }
};

} // namespace

ZEVO_EXPORT_CLASS(CBrokenPage)
