/*
 * Passes one name to both bases, the module base first.
 */
#include "lib-mostrel/CCommandModule.h"

namespace ZEVO::Framework {

CCommandModule::CCommandModule(const char* name)
    : CModule(name)
    , CCommand(name)
{
}

CCommandModule::~CCommandModule() = default;

} // namespace ZEVO::Framework
