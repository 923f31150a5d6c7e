#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkString.h"

#include <string>

// A person name in five parts: part 1 the last name, part 2 the first name, part 3 the middle
// name, part 4 a suffix and part 5 a prefix. It is written as one text, the composed name.
class CPersonNameText : public CTag {
public:
    CPersonNameText();
    explicit CPersonNameText(const char* name);
    CPersonNameText(const CPersonNameText& other);
    ~CPersonNameText() override;

    CPersonNameText& operator=(const CPersonNameText& other);
    // Empties every part, then the value becomes part 1.
    const std::string& operator=(const std::string& value);
    const std::string& operator=(const char* value);
    void Clean();

    // The non-empty parts in the order 5, 2, 3, 1, 4, joined by single spaces.
    std::string GetName() const;

    TessarkString part1;
    TessarkString part2;
    TessarkString part3;
    TessarkString part4;
    TessarkString part5;

protected:
    bool HasText() override { return true; }
    // Folds the parts into part 1 (the composed name) and returns part 1's text.
    std::string* GetText() override;
    TESSARK_NO_TYPE_DEFINITION
    TESSARK_NO_ATTRIBUTES
    TESSARK_NO_SINGLE_CHILDS
    TESSARK_NO_MULTI_CHILDS
};
