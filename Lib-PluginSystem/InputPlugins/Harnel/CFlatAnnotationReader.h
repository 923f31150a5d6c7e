#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZEVO::Harnel {

// The flat form of one HL7 annotation: what the import reads of it, under the names the tag tree
// gives the same things (CFdaAnnotation and its members), so that one importer reads either.
struct FlatText
{
    const std::string& str() const { return text; }
    const char* c_str() const { return text.c_str(); }
    bool empty() const { return text.empty(); }
    void Clear() { text.clear(); }

    std::string text;
};

// A list whose items outlive Clear, so that a form read again and again keeps the room of its
// texts and lists instead of giving it back and asking for it anew.
template <class T>
struct FlatList
{
    unsigned GetCount() const { return static_cast<unsigned>(count); }
    T& operator[](unsigned index) { return items[index]; }
    const T& operator[](unsigned index) const { return items[index]; }
    // A new item at the end, cleared.
    T& Add()
    {
        if (count == items.size())
            items.emplace_back();
        else
            items[count].Clear();
        return items[count++];
    }
    void Clear() { count = 0; }

    std::vector<T> items;
    std::size_t count = 0;
};

struct FlatCode
{
    FlatText code;
    FlatText codeSystem;
    FlatText displayName;

    void Clear()
    {
        code.Clear();
        codeSystem.Clear();
        displayName.Clear();
    }
};

struct FlatQuantity
{
    FlatText value;
    FlatText unit;

    void Clear()
    {
        value.Clear();
        unit.Clear();
    }
};

struct FlatInterval
{
    FlatQuantity low;
    FlatQuantity high;
};

struct FlatString
{
    FlatText text;
};

// A value typed by xsi:type: the member its type selects is filled.
struct FlatValue
{
    // As the tag tree answers CTag::empty(): nothing of the selected member is written.
    bool empty() const { return !written; }

    std::string typeDefinition;
    FlatCode code;
    FlatQuantity quantity;
    FlatInterval interval;
    FlatString text;
    bool written = false;

    void Clear()
    {
        typeDefinition.clear();
        code.Clear();
        quantity.Clear();
        interval.low.Clear();
        interval.high.Clear();
        text.text.Clear();
        written = false;
    }
};

struct FlatBoundary
{
    FlatCode code;
    FlatValue value;
};

struct FlatBoundaryComponent
{
    FlatBoundary boundary;

    void Clear()
    {
        boundary.code.Clear();
        boundary.value.Clear();
    }
};

struct FlatRegion
{
    FlatList<FlatBoundaryComponent> component;
};

struct FlatSupport
{
    FlatRegion supportingROI;
};

struct FlatAnnotationComponent;

struct FlatAnnotation
{
    FlatCode code;
    FlatValue value;
    FlatSupport support;
    FlatList<FlatAnnotationComponent> component;

    void Clear();
};

struct FlatAnnotationComponent
{
    FlatAnnotation annotation;

    void Clear() { annotation.Clear(); }
};

inline void FlatAnnotation::Clear()
{
    code.Clear();
    value.Clear();
    support.supportingROI.component.Clear();
    component.Clear();
}

// Reads the content of an annotation set's "component" element, as the file's bytes that
// CXmlContentScanner took, into the flat form, where that gives exactly what the tag tree built
// from the same bytes gives the import. It takes only the shapes it knows to map so: the elements
// and attributes the import reads, in their places, each single element once, exact unprefixed
// names (xsi:type aside), the value types "PQ", "TS", "CE", "ST", "IVL_PQ" and "IVL_TS" as
// written, and blank text but for a string value's. Anything else is refused (false), and the
// caller builds that annotation as tags: the tag tree's own rules then decide it.
class CFlatAnnotationReader
{
public:
    // annotation is cleared first.
    bool Read(std::string_view content, FlatAnnotation& annotation);

private:
    enum class Markup { Start, End, Finish, Refused };

    // Past blank text to the next tag; Start: m_name, m_attributes and m_selfClosing say what.
    // Text that is not blank is refused.
    Markup Next();
    // Everything up to the end tag of the element just started: nothing but blank text.
    bool Empty();
    // The children of the element just started, each handed to child (false: refused), up to its
    // end tag.
    template <class Child>
    bool ReadChildren(Child&& child);
    // Whether every attribute of the tag just read has a name allowed says it may have.
    template <class Allowed>
    bool AttributesAllNamed(Allowed allowed) const
    {
        for (const auto& attribute : m_attributes)
            if (!allowed(attribute.first))
                return false;
        return true;
    }
    bool ReadAnnotation(FlatAnnotation& annotation);
    // code: where the values go; none for a code that is not imported, whose names are checked all
    // the same.
    bool ReadCode(FlatCode* code);
    bool ReadQuantity(FlatQuantity& quantity);
    bool ReadValue(FlatValue& value);
    bool ReadSupport(FlatSupport& support);
    bool ReadRegion(FlatRegion& region);
    bool ReadBoundaryComponent(FlatBoundaryComponent& component);
    bool ReadBoundary(FlatBoundary& boundary);
    bool ReadAnnotationComponent(FlatAnnotationComponent& component);

    std::string_view m_bytes;
    std::size_t m_at = 0;
    std::string_view m_name;
    bool m_selfClosing = false;
    std::vector<std::pair<std::string_view, std::string_view>> m_attributes;
    FlatText m_systemName;
};

} // namespace ZEVO::Harnel
