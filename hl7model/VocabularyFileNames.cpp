/*
 * Supplies the four vocabulary file names as string literals, which last for the whole run, so
 * callers keep the pointers without freeing them.
 */
#include "hl7model/VocabularyFileNames.h"

namespace ZEVO::VocabularyManagement {

const char* GetPublicVocabularyFileName()
{
    return "publicCodeSystems.voc";
}

const char* GetPrivateVocabularyFileName()
{
    return "privateCodeSystems.voc";
}

const char* GetVocabularyDomainFileName()
{
    return "HL7VocabularyDomain.voc";
}

const char* GetCustomerVocabularyFileName()
{
    return "customerCodeSystems.xml";
}

} // namespace ZEVO::VocabularyManagement
