#include "core/CSerializer.h"

#include "core/DebugTrace.h"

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
    if (!written) {
        Discard();
        throw std::runtime_error("Error in serialization: " + GetTargetPath() + ": the file could not be written");
    }
    m_done = true;
    try {
        Commit();
    } catch (const std::system_error& error) {
        throw std::runtime_error("Error in serialization: " + GetTargetPath() + ": " + error.what());
    }
}

void CSerializer<TEXT_ARCHIVE>::Discard()
{
    m_archive.reset();
    if (is_open())
        close();
    CAtomicFile::Discard();
    m_done = true;
}

} // namespace ZEVO::Core
