#pragma once

#include "core/CLogHandlerFactory.h"

#include <map>
#include <memory>
#include <string>

namespace ZEVO::Logging {

using CLogHandlerFactoryMap = std::map<std::string, std::unique_ptr<CLogHandlerFactory>>;

// The process-wide registry of handler factories by name, built on first use
// with "Stream", "File" and "Debugger". The libraries that hold the window and
// list-view handlers add "Wnd" and "ListBox" when they start (before any thread
// reads the registry) and stay loaded until the process ends: the registry owns
// the factories and deletes them at exit.
CLogHandlerFactoryMap& GetLogHandlerFactories();

} // namespace ZEVO::Logging
