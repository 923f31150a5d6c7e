/*
 * Passes the library module's name on to CModule and adds nothing else.
 */
#include "lib-mostrel/CDllModule.h"

namespace ZEVO::Framework {

CDllModule::CDllModule(const char* name)
    : CModule(name)
{
}

CDllModule::~CDllModule() = default;

} // namespace ZEVO::Framework
