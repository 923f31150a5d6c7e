#pragma once

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <cstddef>
#include <istream>
#include <string>

namespace ZEVO::Core {

// A Boost text input archive for files that come from outside: a text length or a container count
// read from the archive must not exceed the bytes the archive holds, so a damaged or forged count
// fails with an archive_exception instead of allocating without bound. Reads what text_oarchive wrote.
class CBoundedTextIArchive : public boost::archive::text_iarchive_impl<CBoundedTextIArchive>
{
    friend class boost::archive::detail::interface_iarchive<CBoundedTextIArchive>;
    friend class boost::archive::load_access;
    friend class boost::archive::detail::common_iarchive<CBoundedTextIArchive>;
    friend class boost::archive::basic_text_iarchive<CBoundedTextIArchive>;

public:
    // byteLimit: the number of bytes the stream holds.
    CBoundedTextIArchive(std::istream& is, std::size_t byteLimit);
    ~CBoundedTextIArchive() override;

protected:
    using boost::archive::text_iarchive_impl<CBoundedTextIArchive>::load;
    void load(std::string& s);
    void load(boost::serialization::collection_size_type& count);

private:
    std::size_t m_ByteLimit;
};

} // namespace ZEVO::Core
