/*
 * Wraps getenv so that a variable set to empty text still answers true.
 */
#include "core/Environment.h"

#include <cstdlib>

namespace ZEVO::Core {

bool GetEnvVar(const std::string& name, std::string& value)
{
    const char* found = std::getenv(name.c_str());
    value = found ? found : "";
    return found != nullptr;
}

} // namespace ZEVO::Core
