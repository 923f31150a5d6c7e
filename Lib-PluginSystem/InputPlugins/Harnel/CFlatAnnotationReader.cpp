#include "Lib-PluginSystem/InputPlugins/Harnel/CFlatAnnotationReader.h"

#include "hl7model/TranscodeXMLText.h"
#include "hl7model/XmlMarkupBytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace ZEVO::Harnel {

namespace {

// Byte classes: the blanks CXmlContentScanner lets through between tags and inside them, and the
// bytes that end a name there.
constexpr std::uint8_t FlatBlankClass = 1;
constexpr std::uint8_t FlatNameEndClass = 2;

constexpr std::array<std::uint8_t, 256> FlatByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (const char c : {' ', '\t', '\n'})
        classes[static_cast<unsigned char>(c)] = FlatBlankClass | FlatNameEndClass;
    for (const char c : {'/', '>', '='})
        classes[static_cast<unsigned char>(c)] = FlatNameEndClass;
    return classes;
}();

bool IsFlatBlank(char c)
{
    return FlatByteClasses[static_cast<unsigned char>(c)] & FlatBlankClass;
}

bool IsFlatNameEnd(char c)
{
    return FlatByteClasses[static_cast<unsigned char>(c)] & FlatNameEndClass;
}

// The attributes of relationships and acts the tag tree holds fixed: it never sets them.
// Whether a name or value is text, compared at a length known when compiled.
template <std::size_t N>
bool FlatNameIs(std::string_view name, const char (&text)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), text, N - 1) == 0;
}

bool IsFlatActAttribute(std::string_view name)
{
    return FlatNameIs(name, "classCode") || FlatNameIs(name, "moodCode");
}

bool IsFlatRelationshipAttribute(std::string_view name)
{
    return FlatNameIs(name, "typeCode") || FlatNameIs(name, "contextControlCode") ||
           FlatNameIs(name, "contextConductionInd");
}

// Whether bytes holds a byte below 0x20, looked for eight bytes at a time. In a word, some byte is
// below 0x20 exactly when subtracting 0x20 from each byte sets the top bit of one whose top bit was
// clear: a borrow from byte to byte only follows a byte that is below 0x20 itself.
bool HasFlatControlByte(std::string_view bytes)
{
    constexpr std::uint64_t eachByte = 0x0101010101010101ULL;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if ((word - eachByte * 0x20) & ~word & (eachByte * 0x80))
            return true;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) < 0x20)
            return true;
    return false;
}

// Where the first byte c is in bytes from at on (size if none): values and end tags are mostly a
// few bytes long, and the markup's own search looks through them without a call to memchr.
std::size_t FindFlatByte(const char* bytes, std::size_t at, std::size_t size, char c)
{
    const auto* const begin = reinterpret_cast<const XMLByte*>(bytes);
    return static_cast<std::size_t>(
        XmlMarkupBytes::FindByte(begin + at, begin + size, static_cast<XMLByte>(c)) - begin);
}

// An attribute value as the tag tree keeps it: tabs and line feeds are spaces (the parser's
// normalization), then it is trimmed.
void SetFlatValue(FlatText& text, std::string_view value)
{
    std::string& out = text.text;
    // Appended to nothing rather than assigned: value is never out's own text, and appending does
    // not look whether it is.
    out.clear();
    out.append(value.data(), value.size());
    // The scanner lets no control byte but tabs and line feeds into a value.
    if (HasFlatControlByte(value)) {
        for (char& c : out)
            if (IsFlatBlank(c))
                c = ' ';
    }
    if (!out.empty() && (out.front() == ' ' || out.back() == ' '))
        TrimTextFrom(out, 0);
}

// A single child: true the first time only.
bool FirstOnce(bool& seen)
{
    const bool first = !seen;
    seen = true;
    return first;
}

} // namespace

bool CFlatAnnotationReader::Read(std::string_view content, FlatAnnotation& annotation)
{
    annotation.Clear();
    m_bytes = content;
    m_at = 0;
    bool seen = false;
    for (;;) {
        switch (Next()) {
        case Markup::Finish:
            return true;
        case Markup::Start:
            if (!FlatNameIs(m_name, "annotation") || seen)
                return false;
            seen = true;
            if (!ReadAnnotation(annotation))
                return false;
            break;
        case Markup::End:
        case Markup::Refused:
            return false;
        }
    }
}

CFlatAnnotationReader::Markup CFlatAnnotationReader::Next()
{
    // The place is kept in a local while the bytes are looked through, and stored on the way out.
    const char* const bytes = m_bytes.data();
    const std::size_t size = m_bytes.size();
    std::size_t at = m_at;
    const auto leave = [&](Markup markup) {
        m_at = at;
        return markup;
    };
    for (; at < size && bytes[at] != '<'; ++at)
        if (!IsFlatBlank(bytes[at]))
            return leave(Markup::Refused);
    if (at >= size)
        return leave(Markup::Finish);
    if (at + 1 >= size)
        return leave(Markup::Refused);
    if (bytes[at + 1] == '/') {
        at = FindFlatByte(bytes, at + 2, size, '>');
        if (at >= size)
            return leave(Markup::Refused);
        ++at;
        return leave(Markup::End);
    }
    std::size_t from = ++at;
    while (at < size && !IsFlatNameEnd(bytes[at]))
        ++at;
    m_name = std::string_view(bytes + from, at - from);
    m_attributes.clear();
    for (;;) {
        while (at < size && IsFlatBlank(bytes[at]))
            ++at;
        if (at >= size)
            return leave(Markup::Refused);
        if (bytes[at] == '>' || bytes[at] == '/') {
            m_selfClosing = bytes[at] == '/';
            if (m_selfClosing && (at + 1 >= size || bytes[at + 1] != '>'))
                return leave(Markup::Refused);
            at += m_selfClosing ? 2 : 1;
            return leave(Markup::Start);
        }
        from = at;
        while (at < size && !IsFlatNameEnd(bytes[at]))
            ++at;
        const std::string_view name(bytes + from, at - from);
        while (at < size && IsFlatBlank(bytes[at]))
            ++at;
        if (at >= size || bytes[at] != '=')
            return leave(Markup::Refused);
        ++at;
        while (at < size && IsFlatBlank(bytes[at]))
            ++at;
        if (at >= size || (bytes[at] != '"' && bytes[at] != '\''))
            return leave(Markup::Refused);
        const std::size_t end = FindFlatByte(bytes, at + 1, size, bytes[at]);
        if (end >= size)
            return leave(Markup::Refused);
        m_attributes.emplace_back(name, std::string_view(bytes + at + 1, end - at - 1));
        at = end + 1;
    }
}

bool CFlatAnnotationReader::Empty()
{
    return m_selfClosing || Next() == Markup::End;
}

template <class Child>
bool CFlatAnnotationReader::ReadChildren(Child&& child)
{
    if (m_selfClosing)
        return true;
    for (;;) {
        switch (Next()) {
        case Markup::End:
            return true;
        case Markup::Start:
            if (!child())
                return false;
            break;
        case Markup::Finish:
        case Markup::Refused:
            return false;
        }
    }
}

bool CFlatAnnotationReader::ReadAnnotation(FlatAnnotation& annotation)
{
    if (!AttributesAllNamed(IsFlatActAttribute))
        return false;
    bool code = false;
    bool value = false;
    bool support = false;
    return ReadChildren([&] {
        if (FlatNameIs(m_name, "code"))
            return FirstOnce(code) && ReadCode(&annotation.code);
        if (FlatNameIs(m_name, "value"))
            return FirstOnce(value) && ReadValue(annotation.value);
        if (FlatNameIs(m_name, "support"))
            return FirstOnce(support) && ReadSupport(annotation.support);
        return FlatNameIs(m_name, "component") && ReadAnnotationComponent(annotation.component.Add());
    });
}

bool CFlatAnnotationReader::ReadCode(FlatCode* code)
{
    for (const auto& [name, value] : m_attributes) {
        if (FlatNameIs(name, "code")) {
            if (code)
                SetFlatValue(code->code, value);
        } else if (FlatNameIs(name, "codeSystem")) {
            if (code)
                SetFlatValue(code->codeSystem, value);
        } else if (FlatNameIs(name, "displayName")) {
            if (code)
                SetFlatValue(code->displayName, value);
        } else if (!FlatNameIs(name, "codeSystemName"))
            return false;
    }
    return Empty();
}

bool CFlatAnnotationReader::ReadQuantity(FlatQuantity& quantity)
{
    for (const auto& [name, value] : m_attributes) {
        if (FlatNameIs(name, "value"))
            SetFlatValue(quantity.value, value);
        else if (FlatNameIs(name, "unit"))
            SetFlatValue(quantity.unit, value);
        else
            return false;
    }
    return Empty();
}

bool CFlatAnnotationReader::ReadValue(FlatValue& value)
{
    const auto type = std::find_if(m_attributes.begin(), m_attributes.end(),
                                   [](const auto& attribute) { return FlatNameIs(attribute.first, "xsi:type"); });
    if (type == m_attributes.end())
        return m_attributes.empty() && Empty();
    value.typeDefinition.assign(type->second);
    m_attributes.erase(type);
    const std::string& kind = value.typeDefinition;
    // What the selected member holds decides whether the value is empty; a code system's name is
    // not read but written all the same.
    const auto written = [](std::initializer_list<std::string_view> values) {
        return std::any_of(values.begin(), values.end(), [](std::string_view v) { return !v.empty(); });
    };
    if (FlatNameIs(kind, "PQ") || FlatNameIs(kind, "TS")) {
        if (!ReadQuantity(value.quantity))
            return false;
        value.written = written({value.quantity.value.str(), value.quantity.unit.str()});
        return true;
    }
    if (FlatNameIs(kind, "CE")) {
        m_systemName.Clear();
        for (const auto& [name, text] : m_attributes)
            if (FlatNameIs(name, "codeSystemName"))
                SetFlatValue(m_systemName, text);
        if (!ReadCode(&value.code))
            return false;
        value.written = written({value.code.code.str(), value.code.codeSystem.str(), m_systemName.str(),
                                 value.code.displayName.str()});
        return true;
    }
    if (!m_attributes.empty())
        return false;
    if (FlatNameIs(kind, "ST")) {
        if (m_selfClosing)
            return true;
        // The text alone, up to the value's end tag.
        const std::size_t open = m_bytes.find('<', m_at);
        if (open == std::string_view::npos || open + 1 >= m_bytes.size() || m_bytes[open + 1] != '/')
            return false;
        std::string& text = value.text.text.text;
        text.assign(m_bytes.substr(m_at, open - m_at));
        TrimTextFrom(text, 0);
        value.written = !text.empty();
        m_at = open;
        return Next() == Markup::End;
    }
    if (!FlatNameIs(kind, "IVL_PQ") && !FlatNameIs(kind, "IVL_TS"))
        return false;
    bool low = false;
    bool high = false;
    if (!ReadChildren([&] {
            if (FlatNameIs(m_name, "low"))
                return FirstOnce(low) && ReadQuantity(value.interval.low);
            return FlatNameIs(m_name, "high") && FirstOnce(high) && ReadQuantity(value.interval.high);
        }))
        return false;
    value.written = written({value.interval.low.value.str(), value.interval.low.unit.str(),
                             value.interval.high.value.str(), value.interval.high.unit.str()});
    return true;
}

bool CFlatAnnotationReader::ReadSupport(FlatSupport& support)
{
    if (!AttributesAllNamed(IsFlatRelationshipAttribute))
        return false;
    bool region = false;
    return ReadChildren([&] {
        return FlatNameIs(m_name, "supportingROI") && FirstOnce(region) && ReadRegion(support.supportingROI);
    });
}

bool CFlatAnnotationReader::ReadRegion(FlatRegion& region)
{
    if (!AttributesAllNamed(IsFlatActAttribute))
        return false;
    bool code = false;
    return ReadChildren([&] {
        if (FlatNameIs(m_name, "code")) {
            // The region's code is not imported: its names are checked, its values not kept.
            return FirstOnce(code) && ReadCode(nullptr);
        }
        return FlatNameIs(m_name, "component") && ReadBoundaryComponent(region.component.Add());
    });
}

bool CFlatAnnotationReader::ReadBoundaryComponent(FlatBoundaryComponent& component)
{
    if (!AttributesAllNamed(IsFlatRelationshipAttribute))
        return false;
    bool boundary = false;
    return ReadChildren([&] {
        return FlatNameIs(m_name, "boundary") && FirstOnce(boundary) && ReadBoundary(component.boundary);
    });
}

bool CFlatAnnotationReader::ReadBoundary(FlatBoundary& boundary)
{
    if (!AttributesAllNamed(IsFlatActAttribute))
        return false;
    bool code = false;
    bool value = false;
    return ReadChildren([&] {
        if (FlatNameIs(m_name, "code"))
            return FirstOnce(code) && ReadCode(&boundary.code);
        return FlatNameIs(m_name, "value") && FirstOnce(value) && ReadValue(boundary.value);
    });
}

bool CFlatAnnotationReader::ReadAnnotationComponent(FlatAnnotationComponent& component)
{
    if (!AttributesAllNamed([](std::string_view name) {
            return IsFlatRelationshipAttribute(name) || FlatNameIs(name, "sequenceNumber");
        }))
        return false;
    bool annotation = false;
    return ReadChildren([&] {
        return FlatNameIs(m_name, "annotation") && FirstOnce(annotation) && ReadAnnotation(component.annotation);
    });
}

} // namespace ZEVO::Harnel
