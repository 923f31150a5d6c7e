#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkString.h"

#include <string>

// ST: a character string, the element's text.
class CText : public CTag {
public:
    CText();
    explicit CText(const char* name);
    CText(const CText& other);
    ~CText() override;

    CText& operator=(const CText& other);
    // An empty value releases the text's storage.
    const std::string& operator=(const std::string& value);
    const std::string& operator=(const char* value);

    void Clean();

    TessarkString text;

protected:
    bool HasText() override { return true; }
    std::string* GetText() override;
    TESSARK_NO_TYPE_DEFINITION
    TESSARK_NO_ATTRIBUTES
    TESSARK_NO_SINGLE_CHILDS
    TESSARK_NO_MULTI_CHILDS
};
