#pragma once

#include "hl7model/CAttributeRef.h"
#include "hl7model/TessarkPredefinedString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CMultiStructBase;

// One attribute of a tag as the generic tree code sees it: its name and where its value lives.
using CTagAttributeList = std::vector<std::pair<std::string, CAttributeRef>>;

// The base of every node of the annotated-ECG tree. A tag keeps no generic list of children: each
// class holds its children as members and answers the protected virtual questions below, which
// the views (CTagChilds, CTagAttributes, CTagElement) and the path access ask.
//
// Names belong to places: a tag is named by its name constructor, by the Clean of the element
// that holds it, or by its container when handed out. Copying or assigning a tag copies its flags
// and content, never its name.
class CTag {
public:
    // HL7 type codes kept in flag bits 1 to 4.
    enum HL7Type : unsigned {
        TypeNone = 0,
        TypeII = 1,
        TypeCE = 2,
        TypeST = 3,
        TypePQ = 4,
        TypeTS = 5,
        TypeIVL_PQ = 6,
        TypeIVL_TS = 7,
        TypeGLIST = 8,
        TypeSLIST = 9,
        TypeANY = 10,
        TypeEntity = 11,
        TypeRole = 12,
        TypeParticipation = 13,
        TypeAct = 14,
        TypeActRelationship = 15,
    };

    CTag() = default;
    explicit CTag(const char* name) { m_name = name; }
    CTag(const CTag& other) : m_flags(other.m_flags) {}
    CTag& operator=(const CTag& other)
    {
        if (this != &other)
            m_flags = other.m_flags;
        return *this;
    }
    virtual ~CTag();

    void Clean() {}

    const TessarkPredefinedString& GetTagName() const { return m_name; }
    void SetTagName(const char* name) { m_name = name; }
    void SetTagName(const TessarkPredefinedString& name) { m_name = name; }

    int GetHL7Type() const { return (m_flags >> 1) & 0xF; }
    void SetHL7TYpe(unsigned code) { m_flags = static_cast<std::uint16_t>((m_flags & ~0x1Eu) | ((code & 0xFu) << 1)); }
    bool IsMandatory() const { return m_flags & 1u; }
    void SetMandatory(bool mandatory) { m_flags = static_cast<std::uint16_t>(mandatory ? (m_flags | 1u) : (m_flags & ~1u)); }
    std::uint16_t GetFlags() const { return m_flags; }

    // True when writing the tag would produce nothing: no text and no attribute other than a fixed
    // one anywhere in its subtree. Walks the subtree without recursion.
    bool empty();

    // Path access (hl7model/TagPaths.h): each path may also be an abbreviation key.
    // Reads the text or attribute at path into *value, or defaultValue (when given) if that is
    // empty. False when the path cannot be followed; reading creates nothing, save for index -1.
    bool GetTag(const char* path, std::string* value, const char* defaultValue = nullptr);
    // Finds the element at path; *node stays null for an attribute or a missing repeated element.
    bool GetTag(const std::string& path, CTag** node);
    bool GetTag(const char* path, CTag** node);
    // Writes value into the text or attribute at path, appending repeated elements where an index
    // asks for one. std::out_of_range for an index below -1.
    bool SetTag(const char* path, const char* value);

protected:
    bool GetSetTag(const char* path, std::string* value, bool get, CTag** node);

    virtual bool HasText() = 0;
    // The text, or null; writing through the pointer changes the text.
    virtual std::string* GetText() = 0;
    virtual bool HasTypeDefinition() = 0;
    virtual std::string* GetTypeDefinition() = 0;
    // Appends one entry per attribute, in output order.
    virtual void GetAttributes(CTagAttributeList& attributes) = 0;
    virtual int GetAttributesNum() = 0;
    virtual int GetSingleChildsNum() = 0;
    // Appends the single children in output order.
    virtual void GetSingleChilds(std::vector<CTag*>& childs) = 0;
    virtual int GetMultiChildsNum() = 0;
    // Appends the handle of each repeated-child container, in output order.
    virtual void GetMultiChilds(std::vector<const CMultiStructBase*>& handles) = 0;
    // The get-or-grow element of the container whose handle is given (CMultiStruct::ResolveIndex,
    // then CMultiStruct::GetOrGrow); null for a handle that is none of this tag's containers.
    virtual CTag* GetChildFromMultiStruct(const CMultiStructBase* handle, int index) = 0;
    // Given null, answers whether the class has its own order. Given an array with room for every
    // child (single children and container elements), fills it in output order and answers true;
    // a class without its own order leaves it alone and answers false.
    virtual bool GetChildsInSpecialOrder(CTag** childs);

    void SetFlagBits(unsigned first, unsigned width, unsigned value)
    {
        const unsigned mask = ((1u << width) - 1u) << first;
        m_flags = static_cast<std::uint16_t>((m_flags & ~mask) | ((value << first) & mask));
    }
    unsigned GetFlagBits(unsigned first, unsigned width) const { return (m_flags >> first) & ((1u << width) - 1u); }

    friend class CTagChilds;
    friend class CTagAttributes;
    friend class CTagElement;
    friend class CAny;
    friend class CMultiStructBase;
    // The XML reader collects an element's text in place.
    friend class CTagSaxHandler;

    TessarkPredefinedString m_name;
    // Bit 0 mandatory, bits 1-4 HL7 type code, bits 5-7 carried along, bits 8-15 kept for the
    // data types.
    std::uint16_t m_flags = 0;
};
