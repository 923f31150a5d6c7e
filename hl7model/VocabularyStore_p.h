#pragma once

// Binary stores of the vocabulary collections: one Boost binary archive holding one
// collection under its root name.

#include "hl7model/CheckedBinaryIArchive_p.h"
#include "hl7model/ReplaceFileContents.h"
#include "hl7model/VocabularySerialization_p.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace ZEVO::VocabularyManagement::Detail {

// A file that cannot be written raises the archive's stream error; the old file stays.
template <class Collection>
void SaveStore(const char* path, const Collection& collection, const char* rootName)
{
    const bool written = ReplaceFileContents(path, [&](std::ostream& out) {
        boost::archive::binary_oarchive archive(out);
        archive << boost::serialization::make_nvp(rootName, collection);
        return bool(out);
    });
    if (!written)
        throw boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error);
}

// The bytes of file from its start up to the end its seek gives (none when it cannot seek),
// held as they arrive: a size that the reads do not bear out allocates nothing. They are taken
// through the file's buffer in pieces smaller than it, as the archive takes them, so a read that
// fails throws what the archive's own read would have let through.
inline std::string ReadStoreBytes(std::ifstream& file)
{
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    std::string bytes;
    if (end <= 0 || !file)
        return bytes;
    std::streambuf& buffer = *file.rdbuf();
    char chunk[4096];
    while (std::streamoff(bytes.size()) < end) {
        const std::streamoff wanted = std::min<std::streamoff>(sizeof chunk, end - std::streamoff(bytes.size()));
        const std::streamsize got = buffer.sgetn(chunk, wanted);
        if (got <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Opens the store, empties the collection's elements and reads the stored one over it.
// Archive failures become "Error in deserialization: %s"; other exceptions pass. The store is
// read whole and its archive read from memory: the archive asks for its read position before
// every text and count it reads, which on the file itself costs a system call each time.
template <class Collection, class Elements>
void LoadStore(const char* path, Collection& collection, Elements& elements, const char* rootName)
{
    std::ifstream file(path ? path : "", std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot open input file");
    elements.clear();
    std::istringstream in(ReadStoreBytes(file), std::ios::binary);
    try {
        CheckedBinaryIArchive archive(in);
        archive >> boost::serialization::make_nvp(rootName, collection);
    } catch (const boost::archive::archive_exception& e) {
        throw std::runtime_error(std::string("Error in deserialization: ") + e.what());
    }
}

} // namespace ZEVO::VocabularyManagement::Detail
