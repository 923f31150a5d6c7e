/*
 * Lets Boost archives save and load the vocabulary classes through non-member templates, which
 * Boost finds by overload and which leave the classes themselves untouched. Each template serves
 * both directions, since the & operator writes to an output archive and reads from an input one. A
 * collection's template hands its element container to the archive, which comes back to the
 * element templates here.
 */
#pragma once

// Stored form of the vocabulary classes: class version 0, by value, members in the stored
// order (which differs from the member order of CCodeSystem and CValueSet).

#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CValueSetCollection.h"

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, ZEVO::VocabularyManagement::CCodedConcept& c, const unsigned int)
{
    ar& make_nvp("code", c.code);
    ar& make_nvp("displayName", c.displayName);
    ar& make_nvp("description", c.description);
}

template <class Archive>
void serialize(Archive& ar, ZEVO::VocabularyManagement::CCodeSystem& c, const unsigned int)
{
    // A binary archive holds no member names, so this order alone ties bytes to members: two
    // members of one type swapped here would load without error, with their contents exchanged.
    ar& make_nvp("OID", c.OID);
    ar& make_nvp("Name", c.Name);
    ar& make_nvp("description", c.description);
    ar& make_nvp("Version", c.Version);
    ar& make_nvp("Codes", c.Codes);
}

template <class Archive>
void serialize(Archive& ar, ZEVO::VocabularyManagement::CValueSet& v, const unsigned int)
{
    ar& make_nvp("Name", v.Name);
    ar& make_nvp("description", v.description);
    ar& make_nvp("Version", v.Version);
    ar& make_nvp("complete", v.complete);
    ar& make_nvp("include", v.include);
    ar& make_nvp("partialCodeSystem", v.partialCodeSystem);
}

template <class Archive>
void serialize(Archive& ar, ZEVO::VocabularyManagement::CCodeSystemCollection& c, const unsigned int)
{
    ar& make_nvp("Version", c.Version);
    ar& make_nvp("CodeSystems", c.CodeSystems);
}

template <class Archive>
void serialize(Archive& ar, ZEVO::VocabularyManagement::CValueSetCollection& c, const unsigned int)
{
    ar& make_nvp("Version", c.Version);
    ar& make_nvp("ValueSets", c.ValueSets);
}

} // namespace boost::serialization
