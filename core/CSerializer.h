#pragma once

#include "core/CAtomicFile.h"
#include "core/CBaseSerializer.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/format.hpp>
#include <boost/serialization/nvp.hpp>

#include <cerrno>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace ZEVO::Core {

template <int ARCHIVE_KIND>
class CSerializer;

// Writes name-value pairs into a Boost text archive. The archive goes to a
// temporary file beside path, which replaces the file at path only when the
// serializer is closed (or destroyed) after every item was written; a failed
// or abandoned save leaves the old file as it was.
template <>
class CSerializer<TEXT_ARCHIVE> : private CAtomicFile, public CBaseSerializer
{
public:
    // Throws std::runtime_error when the temporary file cannot be created.
    explicit CSerializer(const std::string& path);
    // Finishes as Close does, but never throws: a failure leaves the old file.
    ~CSerializer() override;

    // Throws std::runtime_error "Error in serialization: <archive's text>".
    template <typename T>
    void Serialize(const char* name, const T& object)
    {
        try {
            errno = 0;
            Archive() << boost::serialization::make_nvp(name, object);
            NoteWriteFailure();
        } catch (const std::exception& error) {
            m_failed = true;
            throw std::runtime_error((boost::format("Error in serialization: %s") % error.what()).str());
        }
    }

    // Ends the archive and puts the file in place. Throws std::runtime_error
    // "Error in serialization: <reason>" when that fails or an item failed.
    void Close();

    using CAtomicFile::GetTargetPath;

private:
    boost::archive::text_oarchive& Archive();
    // Keeps the system's reason of the first write that failed, as the write left it in errno.
    void NoteWriteFailure() noexcept;
    // Closes the file; false when what was pending could not be written. Never throws.
    bool CloseStream() noexcept;
    void Discard() noexcept;

    std::unique_ptr<boost::archive::text_oarchive> m_archive;
    bool m_failed = false;
    int m_writeError = 0;
    bool m_done = false;
    int m_uncaughtAtStart;
};

} // namespace ZEVO::Core
