#pragma once

#include <string>

namespace ZEVO::VocabularyManagement {

// One code of a code system.
class CCodedConcept
{
public:
    std::string code;
    std::string displayName;
    std::string description;
};

} // namespace ZEVO::VocabularyManagement
