#pragma once

// Binary stores of the vocabulary collections: one Boost binary archive holding one
// collection under its root name.

#include "hl7model/CheckedBinaryIArchive_p.h"
#include "hl7model/ReplaceFileContents.h"
#include "hl7model/VocabularySerialization_p.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <fstream>
#include <stdexcept>
#include <string>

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

// Opens the store, empties the collection's elements and reads the stored one over it.
// Archive failures become "Error in deserialization: %s"; other exceptions pass.
template <class Collection, class Elements>
void LoadStore(const char* path, Collection& collection, Elements& elements, const char* rootName)
{
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open input file");
    elements.clear();
    try {
        CheckedBinaryIArchive archive(in);
        archive >> boost::serialization::make_nvp(rootName, collection);
    } catch (const boost::archive::archive_exception& e) {
        throw std::runtime_error(std::string("Error in deserialization: ") + e.what());
    }
}

} // namespace ZEVO::VocabularyManagement::Detail
