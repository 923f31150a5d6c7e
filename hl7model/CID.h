#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkString.h"

// II: an instance identifier. Flag bits 8 and 9 hold an id type (0 to 3) that the element classes
// set per place; nothing interprets it.
class CID : public CTag {
public:
    CID();
    explicit CID(const char* name);
    CID(const CID& other);
    ~CID() override;

    CID& operator=(const CID& other);
    void Clean();

    void SetIdType(unsigned type) { SetFlagBits(8, 2, type); }
    unsigned GetIdType() const { return GetFlagBits(8, 2); }

    TessarkString root;
    TessarkString extension;

protected:
    TESSARK_NO_TEXT
    TESSARK_NO_TYPE_DEFINITION
    void GetAttributes(CTagAttributeList& attributes) override;
    int GetAttributesNum() override { return 2; }
    TESSARK_NO_SINGLE_CHILDS
    TESSARK_NO_MULTI_CHILDS
};
