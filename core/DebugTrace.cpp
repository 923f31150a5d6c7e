#include "core/DebugTrace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace ZEVO::Core {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::ostringstream& ThreadTrace()
{
    thread_local std::ostringstream trace;
    return trace;
}

} // namespace

bool IsDebugOutputEnabled()
{
    return std::getenv("ZEVO_DEBUG") != nullptr;
}

void OutputDebugText(const std::string& text)
{
    if (!IsDebugOutputEnabled() || text.empty())
        return;
    std::lock_guard<std::mutex> lock(SinkMutex());
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::ostream& DebugTrace()
{
    return ThreadTrace();
}

std::ostream& DebugTraceEndl(std::ostream& stream)
{
    auto& trace = ThreadTrace();
    if (&stream != &trace) {
        stream << '\n';
        return stream;
    }
    OutputDebugText(trace.str() + "\n");
    trace.str(std::string());
    trace.clear();
    return stream;
}

} // namespace ZEVO::Core
