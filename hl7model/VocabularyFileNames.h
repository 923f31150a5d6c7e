#pragma once

namespace ZEVO::VocabularyManagement {

// File names of the vocabulary stores; callers choose the folder.
const char* GetPublicVocabularyFileName();   // "publicCodeSystems.voc"
const char* GetPrivateVocabularyFileName();  // "privateCodeSystems.voc"
const char* GetVocabularyDomainFileName();   // "HL7VocabularyDomain.voc"
const char* GetCustomerVocabularyFileName(); // "customerCodeSystems.xml"

} // namespace ZEVO::VocabularyManagement
