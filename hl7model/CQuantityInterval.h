#pragma once

#include "hl7model/CQuantity.h"
#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"

// IVL_PQ: an interval of quantities with the children "low", "center" and "high". Its owner marks
// it IVL_TS (type code 7) and the bounds TS (5) when it holds times.
class CQuantityInterval : public CTag {
public:
    CQuantityInterval();
    explicit CQuantityInterval(const char* name);
    CQuantityInterval(const CQuantityInterval& other);
    ~CQuantityInterval() override;

    CQuantityInterval& operator=(const CQuantityInterval& other);
    void Clean();

    CQuantity low;
    CQuantity center;
    CQuantity high;

protected:
    TESSARK_NO_TEXT
    TESSARK_NO_TYPE_DEFINITION
    TESSARK_NO_ATTRIBUTES
    int GetSingleChildsNum() override { return 3; }
    void GetSingleChilds(std::vector<CTag*>& childs) override;
    TESSARK_NO_MULTI_CHILDS
};
