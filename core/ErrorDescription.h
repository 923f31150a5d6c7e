#pragma once

#include <string>

namespace ZEVO::Core {

// out := the system's text for an error number. The code -1 (as an unsigned
// long) means the calling thread's last error (errno), read at the call.
void ErrorDescription(std::string& out, unsigned long code);

} // namespace ZEVO::Core
