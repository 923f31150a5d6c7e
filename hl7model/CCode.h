#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkString.h"

#include <string>

// CE/CV: a coded value with an optional original text. Flag bits 8 to 12 hold the vocabulary
// domain (see MapPublicVocabulary), bit 13 whether the code is extensible (default true), bit 14
// whether it carries text only. The element classes set them per place; nothing interprets them.
class CCode : public CTag {
public:
    CCode();
    explicit CCode(const char* name);
    CCode(const CCode& other);
    ~CCode() override;

    CCode& operator=(const CCode& other);
    // Sets the text; the attributes stay.
    const std::string& operator=(const std::string& value);
    const std::string& operator=(const char* value);
    void Clean();

    void SetVocabulary(unsigned domain) { SetFlagBits(8, 5, domain); }
    unsigned GetVocabulary() const { return GetFlagBits(8, 5); }
    void SetExtensible(bool extensible) { SetFlagBits(13, 1, extensible ? 1u : 0u); }
    bool IsExtensible() const { return GetFlagBits(13, 1) != 0; }
    void SetCanHaveOnlyText(bool textOnly) { SetFlagBits(14, 1, textOnly ? 1u : 0u); }
    bool CanHaveOnlyText() const { return GetFlagBits(14, 1) != 0; }

    TessarkString code;
    TessarkString codeSystem;
    TessarkString codeSystemName;
    TessarkString displayName;
    std::string text;

protected:
    bool HasText() override { return true; }
    std::string* GetText() override { return &text; }
    TESSARK_NO_TYPE_DEFINITION
    void GetAttributes(CTagAttributeList& attributes) override;
    int GetAttributesNum() override { return 4; }
    TESSARK_NO_SINGLE_CHILDS
    TESSARK_NO_MULTI_CHILDS

private:
    void SetDefaultFlags();
};

// The name of a public vocabulary domain number: 1 "CPT-4" to 14 "ObservationMethod"; "" for 0
// and for every number without a domain.
std::string MapPublicVocabulary(unsigned domain);
