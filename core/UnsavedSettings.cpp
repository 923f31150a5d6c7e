#include "core/UnsavedSettings.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace ZEVO::Core {

namespace {

struct CSaidPaths
{
    std::mutex lock;
    std::set<std::string> paths;
};

CSaidPaths& SaidPaths()
{
    // Never destroyed: writers run from destructors at the end of the process too.
    static CSaidPaths* const said = new CSaidPaths;
    return *said;
}

// The line goes out in one write where the system takes it whole, so other writers of standard
// error do not split it.
void WriteWholeLine(const std::string& line)
{
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // no standard error to tell
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

void SayUnsavedSettings(const std::string& path, const std::string& reason)
{
    CSaidPaths& said = SaidPaths();
    const std::lock_guard<std::mutex> lock(said.lock);
    if (!said.paths.insert(path).second)
        return;
    WriteWholeLine("Cannot save configuration file " + path + ": " + reason + "\n");
}

} // namespace ZEVO::Core
