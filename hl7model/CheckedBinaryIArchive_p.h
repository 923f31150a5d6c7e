#pragma once

// A Boost binary input archive that checks every text length and element count it reads
// against the bytes left in the stream before it allocates anything, and every flag it reads,
// so that a damaged or foreign file fails with an archive error instead of exhausting memory or
// holding a flag that is neither true nor false. It reads exactly the format of
// boost::archive::binary_iarchive.

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <istream>
#include <string>

namespace ZEVO::VocabularyManagement::Detail {

class CheckedBinaryIArchive
    : public boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, std::istream::char_type,
                                                  std::istream::traits_type>
{
    using Base = boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, std::istream::char_type,
                                                      std::istream::traits_type>;
    using Primitive = boost::archive::basic_binary_iprimitive<CheckedBinaryIArchive, std::istream::char_type,
                                                              std::istream::traits_type>;
    friend class boost::archive::detail::interface_iarchive<CheckedBinaryIArchive>;
    friend class boost::archive::basic_binary_iarchive<CheckedBinaryIArchive>;
    friend Primitive;
    friend class boost::archive::load_access;

public:
    // The stream must be seekable; its size is taken once, here.
    explicit CheckedBinaryIArchive(std::istream& in);

    template <class T>
    void load_override(T& t)
    {
        Base::load_override(t);
    }
    void load_override(boost::serialization::collection_size_type& count);

    using Primitive::load;
    void load(std::string& text);
    // A flag byte other than 0 or 1 is a damaged store, not a value.
    void load(bool& flag);

private:
    // Bytes between the read position and the end of the stream.
    std::streamoff Remaining();
    void Require(unsigned long long bytes);

    std::istream& m_in;
    std::streamoff m_size;
};

} // namespace ZEVO::VocabularyManagement::Detail
