#pragma once

#include <string>

namespace ZEVO::Core {

// value := the value of the environment variable name; answers false (value
// empty) when it is not set.
bool GetEnvVar(const std::string& name, std::string& value);

} // namespace ZEVO::Core
