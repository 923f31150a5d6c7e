#include "hl7model/ReplaceFileContents.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's file-creation mask, read without changing it (umask() can only be read by
// setting it, which would race with other threads creating files).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// Makes sure the content is on disk before the rename makes it the file.
bool SyncToDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& target) : m_path(target + ".XXXXXX")
    {
        int fd = mkstemp(m_path.data());
        if (fd < 0) {
            m_path.clear();
            return;
        }
        // mkstemp creates the file 0600; the finished file gets the usual mode.
        fchmod(fd, 0666 & ~CurrentUmask());
        close(fd);
    }
    ~TemporaryFile()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    bool RenameTo(const char* target)
    {
        if (std::rename(m_path.c_str(), target) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

} // namespace

bool ReplaceFileContents(const char* path, const std::function<bool(std::ostream&)>& write)
{
    if (!path || !*path)
        return false;
    TemporaryFile temporary(path);
    if (!temporary.valid())
        return false;
    {
        std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        if (!write(out))
            return false;
        out.flush();
        if (!out)
            return false;
        out.close();
        if (out.fail())
            return false;
    }
    return SyncToDisk(temporary.path()) && temporary.RenameTo(path);
}
