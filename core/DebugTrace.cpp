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

// Set once the thread's trace is destroyed (a trivial flag outlives it): objects destroyed
// after that at thread or process exit, such as readers released by the kernel singleton,
// still trace without touching the dead stream.
thread_local bool t_traceGone = false;

struct CThreadTrace
{
    std::ostringstream stream;
    ~CThreadTrace() { t_traceGone = true; }
};

std::ostream& ThreadTrace()
{
    if (t_traceGone) {
        // Never destroyed; it has no buffer, so what is written to it goes nowhere.
        static std::ostream* const discard = new std::ostream(nullptr);
        return *discard;
    }
    thread_local CThreadTrace trace;
    return trace.stream;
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
    if (t_traceGone)
        return stream;
    auto& trace = static_cast<std::ostringstream&>(ThreadTrace());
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
