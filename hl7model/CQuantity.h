#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkString.h"

// PQ: a physical quantity; its owner marks it TS (type code 5) when it holds a point in time.
class CQuantity : public CTag {
public:
    CQuantity();
    explicit CQuantity(const char* name);
    CQuantity(const CQuantity& other);
    ~CQuantity() override;

    CQuantity& operator=(const CQuantity& other);
    void Clean();

    TessarkString value;
    TessarkString inclusive;
    TessarkString unit;

protected:
    TESSARK_NO_TEXT
    TESSARK_NO_TYPE_DEFINITION
    void GetAttributes(CTagAttributeList& attributes) override;
    int GetAttributesNum() override { return 3; }
    TESSARK_NO_SINGLE_CHILDS
    TESSARK_NO_MULTI_CHILDS
};
