#include "hl7model/ReplaceFileContents.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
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
    return temporary.RenameTo(path);
}
