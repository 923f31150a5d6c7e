#pragma once

#include "core/CBaseSerializer.h"

#include <boost/archive/text_iarchive.hpp>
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
// read with the first item.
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
                m_archive = std::make_unique<boost::archive::text_iarchive>(static_cast<std::iostream&>(*this));
            *m_archive >> boost::serialization::make_nvp(name, object);
        } catch (const std::exception& error) {
            throw std::runtime_error((boost::format("Error in deserialization: %s") % error.what()).str());
        }
    }

private:
    std::unique_ptr<boost::archive::text_iarchive> m_archive;
};

} // namespace ZEVO::Core
