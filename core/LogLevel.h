#pragma once

#include <cstdint>

namespace ZEVO::Logging {

// ALL and OFF are handler thresholds only: no record carries them.
enum LogLevel : std::int32_t {
    ALL = 0,
    FINEST = 1,
    FINER = 2,
    FINE = 3,
    CONFIG = 4,
    INFO = 5,
    WARNING = 6,
    SEVERE = 7,
    OFF = 8,
};

// The level's fixed name ("ALL" ... "OFF"); a number outside 0..8 has the name "?".
const char* GetLogLevelName(std::int32_t level);

} // namespace ZEVO::Logging
