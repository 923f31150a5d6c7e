/*
 * Fills the registry in the initialiser of a function-local static, so the first call builds it
 * exactly once even when threads race, and later calls return the same map.
 */
#include "core/LogHandlerFactories.h"

#include "core/CDebuggerLogHandler.h"
#include "core/CFileLogHandler.h"
#include "core/CStreamLogHandler.h"

namespace ZEVO::Logging {

CLogHandlerFactoryMap& GetLogHandlerFactories()
{
    static CLogHandlerFactoryMap factories = [] {
        CLogHandlerFactoryMap built;
        built["Stream"] = std::make_unique<CStreamLogHandler::Factory>();
        built["File"] = std::make_unique<CFileLogHandler::Factory>();
        built["Debugger"] = std::make_unique<CDebuggerLogHandler::Factory>();
        return built;
    }();
    return factories;
}

} // namespace ZEVO::Logging
