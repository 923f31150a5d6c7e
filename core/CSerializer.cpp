#include "core/CSerializer.h"

#include "core/DebugTrace.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace ZEVO::Core {

namespace {

// A new, empty file beside path, so that the rename stays on one file system.
std::string CreateSibling(const std::string& path)
{
    std::string pattern = path + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("Cannot open file '" + path + "': " + std::strerror(errno));
    close(fd);
    return pattern;
}

bool SyncFileToDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

CSerializer<TEXT_ARCHIVE>::CSerializer(const std::string& path)
    : CBaseSerializer(CreateSibling(path), std::ios::out | std::ios::trunc)
    , m_target(path)
    , m_uncaughtAtStart(std::uncaught_exceptions())
{
}

CSerializer<TEXT_ARCHIVE>::~CSerializer()
{
    if (m_done)
        return;
    if (m_failed || std::uncaught_exceptions() > m_uncaughtAtStart) {
        Discard();
        return;
    }
    try {
        Close();
    } catch (const std::exception& error) {
        DebugTrace() << error.what() << DebugTraceEndl;
    }
}

boost::archive::text_oarchive& CSerializer<TEXT_ARCHIVE>::Archive()
{
    if (!m_archive)
        m_archive = std::make_unique<boost::archive::text_oarchive>(static_cast<std::iostream&>(*this));
    return *m_archive;
}

void CSerializer<TEXT_ARCHIVE>::Close()
{
    if (m_done)
        return;
    if (m_failed) {
        Discard();
        throw std::runtime_error("Error in serialization: an item was not written; " + m_target + " is unchanged");
    }
    try {
        // An archive that nothing was written to still gets its header.
        Archive();
        m_archive.reset();
    } catch (const std::exception& error) {
        Discard();
        throw std::runtime_error(std::string("Error in serialization: ") + error.what());
    }
    flush();
    const bool written = static_cast<bool>(*this);
    close();
    // The content reaches the disk before the rename makes it the settings file.
    if (!written || !SyncFileToDisk(GetPath()) || std::rename(GetPath().c_str(), m_target.c_str()) != 0) {
        const std::string reason = written ? std::strerror(errno) : "the file could not be written";
        Discard();
        throw std::runtime_error("Error in serialization: " + m_target + ": " + reason);
    }
    m_done = true;
}

void CSerializer<TEXT_ARCHIVE>::Discard()
{
    m_archive.reset();
    if (is_open())
        close();
    std::remove(GetPath().c_str());
    m_done = true;
}

} // namespace ZEVO::Core
