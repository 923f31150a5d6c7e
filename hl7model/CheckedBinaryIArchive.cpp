#include "hl7model/CheckedBinaryIArchive_p.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>

namespace ZEVO::VocabularyManagement::Detail {

namespace {

std::streamoff StreamSize(std::istream& in)
{
    const std::istream::pos_type here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (here < 0 || end < 0)
        return 0;
    return std::streamoff(end);
}

} // namespace

CheckedBinaryIArchive::CheckedBinaryIArchive(std::istream& in)
    : Base(in, boost::archive::no_header), m_in(in), m_size(StreamSize(in))
{
    // The header: the signature's length (8 bytes), the signature "serialization::archive"
    // (22 bytes) and the library version (2 bytes). Boost reads the version byte by byte and
    // does not expect the end of the stream there.
    Require(8 + 22 + 2);
    init(0);
}

std::streamoff CheckedBinaryIArchive::Remaining()
{
    const std::istream::pos_type here = m_in.tellg();
    if (here < 0 || std::streamoff(here) > m_size)
        return 0;
    return m_size - std::streamoff(here);
}

void CheckedBinaryIArchive::Require(unsigned long long bytes)
{
    if (bytes > static_cast<unsigned long long>(Remaining()))
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

void CheckedBinaryIArchive::load_override(boost::serialization::collection_size_type& count)
{
    Base::load_override(count);
    // Every stored element takes at least one byte.
    Require(static_cast<std::size_t>(count));
}

void CheckedBinaryIArchive::load(std::string& text)
{
    std::size_t length = 0;
    Primitive::load(length);
    Require(length);
    text.resize(length);
    if (length > 0)
        load_binary(text.data(), length);
}

void CheckedBinaryIArchive::load(bool& flag)
{
    // The writer stores a flag as its object representation: one byte, 0 or 1.
    static_assert(sizeof(bool) == 1);
    unsigned char byte = 0;
    load_binary(&byte, sizeof byte);
    if (byte > 1)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    flag = byte != 0;
}

} // namespace ZEVO::VocabularyManagement::Detail

namespace boost::archive {
template class detail::archive_serializer_map<ZEVO::VocabularyManagement::Detail::CheckedBinaryIArchive>;
template class basic_binary_iarchive<ZEVO::VocabularyManagement::Detail::CheckedBinaryIArchive>;
template class basic_binary_iprimitive<ZEVO::VocabularyManagement::Detail::CheckedBinaryIArchive,
                                       std::istream::char_type, std::istream::traits_type>;
template class binary_iarchive_impl<ZEVO::VocabularyManagement::Detail::CheckedBinaryIArchive,
                                    std::istream::char_type, std::istream::traits_type>;
} // namespace boost::archive
