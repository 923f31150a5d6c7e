/*
 * Loads text lengths and container counts of a Boost text archive under a byte limit, and throws
 * input_stream_error before anything is allocated for a larger one. The .ipp headers bring the
 * template bodies that the instantiations at the end build for this archive type.
 */
#include "core/CBoundedTextIArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace ZEVO::Core {

CBoundedTextIArchive::CBoundedTextIArchive(std::istream& is, std::size_t byteLimit)
    : boost::archive::text_iarchive_impl<CBoundedTextIArchive>(is, 0)
    , m_ByteLimit(byteLimit)
{
    // Reads the archive's header. Its signature is a string and passes through load below, so
    // m_ByteLimit must be set by now.
    init();
}

CBoundedTextIArchive::~CBoundedTextIArchive() = default;

void CBoundedTextIArchive::load(std::string& s)
{
    std::size_t size = 0;
    // The test must come before resize. A length of -1 wraps to the largest size_t and fails it
    // too.
    if (!(is >> size) || size > m_ByteLimit)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    is.get(); // the blank between the length and the text
    s.resize(size);
    if (size > 0 && !is.read(s.data(), static_cast<std::streamsize>(size)))
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

void CBoundedTextIArchive::load(boost::serialization::collection_size_type& count)
{
    std::size_t value = 0;
    if (!(is >> value) || value > m_ByteLimit)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    count = boost::serialization::collection_size_type(value);
}

} // namespace ZEVO::Core

// Explicit instantiations have to stand outside ZEVO::Core, as these templates belong to Boost's
// namespaces.
template class boost::archive::basic_text_iarchive<ZEVO::Core::CBoundedTextIArchive>;
template class boost::archive::text_iarchive_impl<ZEVO::Core::CBoundedTextIArchive>;
template class boost::archive::detail::archive_serializer_map<ZEVO::Core::CBoundedTextIArchive>;
