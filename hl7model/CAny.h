#pragma once

#include "hl7model/CCode.h"
#include "hl7model/CGList.h"
#include "hl7model/CID.h"
#include "hl7model/CQuantity.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CSList.h"
#include "hl7model/CTag.h"
#include "hl7model/CText.h"

#include <string>

// ANY: a value whose HL7 type the document states with xsi:type. The type selects one member,
// whose text, attributes and children the CAny answers as its own; the members carry no names.
class CAny : public CTag {
public:
    CAny();
    explicit CAny(const char* name);
    CAny(const char* name, const char* type);
    CAny(const CAny& other);
    ~CAny() override;

    CAny& operator=(const CAny& other);
    // Each of these empties the value, sets the type named in the comment and assigns the member.
    CAny& operator=(const CText& value);             // "ST"
    CAny& operator=(const CID& value);               // "II"
    CAny& operator=(const CCode& value);             // "CE"
    CAny& operator=(const CQuantity& value);         // "TS"
    CAny& operator=(const CQuantityInterval& value); // "IVL_TS"
    CAny& operator=(const CGList& value);            // "GLIST_TS"
    CAny& operator=(const CSList& value);            // "SLIST_TS"
    void Clean();

    std::string GetType() const { return typeDefinition; }
    void SetType(const char* type) { typeDefinition = type ? type : ""; }

    // Gives every member this value's low flag byte and its type code, marking time values as TS
    // (quantity, interval bounds, list head) when the type says so.
    void Settings();

    CText text;
    CID id;
    CCode code;
    CQuantity quantity;
    CQuantityInterval interval;
    CGList list;
    CSList sampledList;
    std::string typeDefinition;

protected:
    bool HasText() override;
    std::string* GetText() override;
    bool HasTypeDefinition() override { return true; }
    std::string* GetTypeDefinition() override { return &typeDefinition; }
    void GetAttributes(CTagAttributeList& attributes) override;
    int GetAttributesNum() override;
    int GetSingleChildsNum() override;
    void GetSingleChilds(std::vector<CTag*>& childs) override;
    int GetMultiChildsNum() override { return 0; }
    void GetMultiChilds(std::vector<const CMultiStructBase*>&) override {}
    CTag* GetChildFromMultiStruct(const CMultiStructBase*, int) override { return nullptr; }

private:
    // The types this value knows, by their names without regard to letter case.
    enum class Kind { Unknown, ST, II, CE, CV, PQ, TS, IVL_PQ, IVL_TS, GLIST_PQ, GLIST_TS, SLIST_PQ, SLIST_TS };
    Kind TypeKind() const;
    // The member the type selects, or null for an empty or unknown type.
    CTag* Selected();
};
