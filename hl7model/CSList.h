#pragma once

#include "hl7model/CQuantity.h"
#include "hl7model/CTag.h"
#include "hl7model/CText.h"
#include "hl7model/TagDefaults.h"

// SLIST: a sampled sequence, the children "origin", "scale" and "digits" (the samples as text).
class CSList : public CTag {
public:
    CSList();
    explicit CSList(const char* name);
    CSList(const CSList& other);
    ~CSList() override;

    CSList& operator=(const CSList& other);
    void Clean();

    CQuantity origin;
    CQuantity scale;
    CText digits;

protected:
    TESSARK_NO_TEXT
    TESSARK_NO_TYPE_DEFINITION
    TESSARK_NO_ATTRIBUTES
    int GetSingleChildsNum() override { return 3; }
    void GetSingleChilds(std::vector<CTag*>& childs) override;
    TESSARK_NO_MULTI_CHILDS
};
