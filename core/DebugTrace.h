#pragma once

#include <ostream>
#include <string>

namespace ZEVO::Core {

// The debug sink: text meant for a developer watching the program. It goes to
// standard error when the environment variable ZEVO_DEBUG is set (to anything),
// otherwise it is dropped. Each call's text is written whole, never interleaved
// with another thread's. It never reaches the log handlers.
void OutputDebugText(const std::string& text);
bool IsDebugOutputEnabled();

// The calling thread's debug trace stream; a line reaches the sink whole when
// it is completed with DebugTraceEndl:
//   ZEVO::Core::DebugTrace() << "Opened " << path << ZEVO::Core::DebugTraceEndl;
std::ostream& DebugTrace();
std::ostream& DebugTraceEndl(std::ostream& stream);

} // namespace ZEVO::Core
