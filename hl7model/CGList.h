/*
 * Declares a tag that holds its two child quantities by value and hands them to generic tree code
 * as pointers.
 */
#pragma once

#include "hl7model/CQuantity.h"
#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"

// GLIST: a generated sequence, the children "head" and "increment".
class CGList : public CTag {
public:
    CGList();
    explicit CGList(const char* name);
    CGList(const CGList& other);
    ~CGList() override;

    CGList& operator=(const CGList& other);
    void Clean();

    CQuantity head;
    CQuantity increment;

protected:
    TESSARK_NO_TEXT
    TESSARK_NO_TYPE_DEFINITION
    TESSARK_NO_ATTRIBUTES
    int GetSingleChildsNum() override { return 2; }
    // Must append as many pointers as GetSingleChildsNum reports.
    void GetSingleChilds(std::vector<CTag*>& childs) override;
    TESSARK_NO_MULTI_CHILDS
};
