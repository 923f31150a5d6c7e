#pragma once

#include "core/CBaseSerializer.h"
#include "core/CBoundedTextIArchive.h"

#include <boost/format.hpp>
#include <boost/serialization/nvp.hpp>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace ZEVO::Core {

template <int ARCHIVE_KIND>
class CDeserializer;

// Reads name-value pairs from a Boost text archive; the archive's header is
// read with the first item. No text length or count read from the file may pass
// the file's size, so a damaged file fails instead of taking memory without bound.
template <>
class CDeserializer<TEXT_ARCHIVE> : public CBaseSerializer
{
public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit CDeserializer(const std::string& path);
    ~CDeserializer() override;

    // Throws std::runtime_error "Error in deserialization: <archive's text>".
    template <typename T>
    void Deserialize(const char* name, T& object)
    {
        try {
            if (!m_archive)
                m_archive = std::make_unique<CBoundedTextIArchive>(static_cast<std::iostream&>(*this), m_size);
            *m_archive >> boost::serialization::make_nvp(name, object);
        } catch (const std::exception& error) {
            throw std::runtime_error((boost::format("Error in deserialization: %s") % error.what()).str());
        }
    }

private:
    std::size_t m_size = 0; // the file's size in bytes
    std::unique_ptr<CBoundedTextIArchive> m_archive;
};

} // namespace ZEVO::Core
