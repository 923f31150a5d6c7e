#pragma once

#include <string>

namespace ZEVO::Core {

// Tells whoever started the suite that a settings file could not be saved, as the line
// "Cannot save configuration file <path>: <reason>" on standard error: the suite shows no log, and
// an end that could not keep the settings must not pass unnoticed. Each path is said once for the
// whole process, however many writers try it (an end may save one file more than once), from any
// thread and also during the process's own end. The caller keeps its own log record.
void SayUnsavedSettings(const std::string& path, const std::string& reason);

} // namespace ZEVO::Core
