/*
 * Turns a level number into text by indexing a table whose order must match the LogLevel values.
 */
#include "core/LogLevel.h"

namespace ZEVO::Logging {

namespace {
const char LOG_LEVEL_NAMES[9][8] = {"ALL", "FINEST", "FINER", "FINE", "CONFIG", "INFO", "WARNING", "SEVERE", "OFF"};
}

const char* GetLogLevelName(std::int32_t level)
{
    if (level < ALL || level > OFF)
        return "?";
    return LOG_LEVEL_NAMES[level];
}

} // namespace ZEVO::Logging
