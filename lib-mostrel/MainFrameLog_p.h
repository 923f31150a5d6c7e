#pragma once

#include "core/CLogger.h"
#include "core/LogLevel.h"
#include "lib-mostrel/CCommunicationManager.h"

#include <string>

namespace ZEVO::Framework {

// A warning of the main window on the bus's logger. A failing log handler never stops the
// window from being built.
inline void LogFrameWarning(CCommunicationManager& bus, const char* file, int line,
                            const std::string& text)
{
    try {
        bus.GetLogger()->Log(ZEVO::Logging::WARNING, file, line, text);
    } catch (...) {
    }
}

} // namespace ZEVO::Framework
