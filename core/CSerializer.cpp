#include "core/CSerializer.h"

#include "core/DebugTrace.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ZEVO::Core {

CSerializer<TEXT_ARCHIVE>::CSerializer(const std::string& path)
try : CAtomicFile(path, FileAccess::Private)
    , CBaseSerializer(GetTemporaryPath(), std::ios::out | std::ios::trunc)
    , m_uncaughtAtStart(std::uncaught_exceptions())
{
} catch (const std::system_error& error) {
    throw std::runtime_error("Cannot open file '" + path + "': " + error.what());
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
        throw std::runtime_error("Error in serialization: an item was not written; " + GetTargetPath() +
                                 " is unchanged");
    }
    try {
        // An archive that nothing was written to still gets its header; its end flushes the stream.
        errno = 0;
        Archive();
        m_archive.reset();
        NoteWriteFailure();
    } catch (const std::exception& error) {
        Discard();
        throw std::runtime_error(std::string("Error in serialization: ") + error.what());
    }
    errno = 0;
    flush();
    NoteWriteFailure();
    const bool written = CloseStream() && !fail();
    if (!written) {
        // A full disk or a file size limit, say.
        const int reason = m_writeError;
        Discard();
        throw std::runtime_error("Error in serialization: " + GetTargetPath() + ": the file could not be written" +
                                 (reason != 0 ? std::string(" (") + std::strerror(reason) + ")" : std::string()));
    }
    m_done = true;
    try {
        Commit();
    } catch (const std::system_error& error) {
        throw std::runtime_error("Error in serialization: " + GetTargetPath() + ": " + error.what());
    }
}

void CSerializer<TEXT_ARCHIVE>::NoteWriteFailure() noexcept
{
    if (m_writeError == 0 && fail())
        m_writeError = errno;
}

bool CSerializer<TEXT_ARCHIVE>::CloseStream() noexcept
{
    if (!is_open())
        return true;
    try {
        close();
        return !fail();
    } catch (...) {
        // After a write failed, the archive's end gives the file buffer back its locale while output
        // is pending; the buffer then drops its conversion facet, and closing it throws
        // std::bad_cast. The file is closed all the same: the write failed, nothing more.
        return false;
    }
}

void CSerializer<TEXT_ARCHIVE>::Discard() noexcept
{
    m_archive.reset();
    CloseStream();
    CAtomicFile::Discard();
    m_done = true;
}

} // namespace ZEVO::Core
