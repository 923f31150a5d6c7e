/*
 * Defines the container's constructor and destructor; the modules added to it are not deleted
 * here.
 */
#include "lib-mostrel/CMultiCommandModule.h"

namespace ZEVO::Framework {

CMultiCommandModule::CMultiCommandModule() = default;

CMultiCommandModule::~CMultiCommandModule() = default;

} // namespace ZEVO::Framework
