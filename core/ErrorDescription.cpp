#include "core/ErrorDescription.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace ZEVO::Core {

void ErrorDescription(std::string& out, unsigned long code)
{
    const int number = code == static_cast<unsigned long>(-1) ? errno
                       : code > static_cast<unsigned long>(INT_MAX) ? -1
                                                                     : static_cast<int>(code);
    char buffer[256] = {};
    // The GNU strerror_r answers a pointer, possibly to a static text of its own.
    const char* text = strerror_r(number, buffer, sizeof buffer);
    out = text ? text : "Unknown error";
}

} // namespace ZEVO::Core
