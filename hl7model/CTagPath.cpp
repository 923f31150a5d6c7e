// The path access of CTag: reading, writing and finding single values of a tree by slash path or
// abbreviation (see hl7model/TagPaths.h for the grammar).

#include "hl7model/CTag.h"

#include "hl7model/CMultiStruct.h"
#include "hl7model/TagPaths.h"
#include "hl7model/TessarkText.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The step index as an int; nothing when it is not a whole number that fits.
std::optional<int> ParseIndex(const std::string& text)
{
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (text[0] == '-')
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

bool CTag::GetTag(const char* path, std::string* value, const char* defaultValue)
{
    if (!path || !value)
        return false;
    value->clear();
    const bool answer = GetSetTag(MapAbbreviationToXPath(path).c_str(), value, true, nullptr);
    if (value->empty() && defaultValue)
        *value = defaultValue;
    return answer;
}

bool CTag::GetTag(const std::string& path, CTag** node)
{
    return GetTag(path.c_str(), node);
}

bool CTag::GetTag(const char* path, CTag** node)
{
    if (!path)
        return false;
    return GetSetTag(MapAbbreviationToXPath(path).c_str(), nullptr, true, node);
}

bool CTag::SetTag(const char* path, const char* value)
{
    if (!path || !value)
        return false;
    std::string text = value;
    return GetSetTag(MapAbbreviationToXPath(path).c_str(), &text, false, nullptr);
}

// The walk goes down the tree one step at a time without recursion. A step that names a single
// child is tried first on that child; should the rest of the walk fail there, it is tried again
// as element 0 of a repeated child of the same name. Those second tries wait on a stack.
bool CTag::GetSetTag(const char* path, std::string* value, bool get, CTag** node)
{
    enum class Outcome { True, False, Continue };
    struct RepeatedTry
    {
        CTag* tag;
        std::string child;
        std::string rest;
    };
    std::vector<RepeatedTry> pending;
    CTag* tag = this;
    std::string rest = path;

    // Steps into element index of the repeated child named child of tag.
    auto repeatedStep = [&](const std::string& child, const std::string& index) -> Outcome {
        const std::optional<int> k = ParseIndex(index);
        if (!k)
            return Outcome::False;
        std::vector<const CMultiStructBase*> containers;
        tag->GetMultiChilds(containers);
        const CMultiStructBase* container = nullptr;
        for (const CMultiStructBase* candidate : containers) {
            if (candidate && TessarkText::EqualsNoCase(candidate->GetElementName().str(), child)) {
                container = candidate;
                break;
            }
        }
        if (!container)
            return Outcome::False;
        // Taken as unsigned 32-bit numbers every k below -1 lies past the end: a read there gives
        // an empty value and creates nothing.
        if (get && container->GetCount() < static_cast<std::uint32_t>(*k) + 1u) {
            if (value)
                value->clear();
            return Outcome::True;
        }
        CTag* element = tag->GetChildFromMultiStruct(container, *k);
        if (!element)
            return Outcome::False;
        tag = element;
        rest = "/" + child + "[" + std::to_string(*k) + "]" + rest;
        return Outcome::Continue;
    };

    // Walks the first step of rest on tag.
    auto step = [&]() -> Outcome {
        if (node)
            *node = nullptr;
        std::string name, child, attribute, ownIndex, index;
        if (!ParseXPath(&rest, &name, &child, &attribute, &ownIndex, &index))
            return Outcome::False;
        if (!TessarkText::EqualsNoCase(name, tag->m_name.str()))
            return Outcome::False;

        if (!attribute.empty()) {
            bool found = false;
            if (TessarkText::EqualsNoCase(attribute, "xsi:type") && tag->HasTypeDefinition()) {
                if (std::string* type = tag->GetTypeDefinition()) {
                    if (get && value)
                        *value = *type;
                    else if (!get)
                        *type = *value;
                    found = true;
                }
            }
            CTagAttributeList attributes;
            tag->GetAttributes(attributes);
            for (const auto& [attributeName, attributeValue] : attributes) {
                if (!TessarkText::EqualsNoCase(attributeName, attribute))
                    continue;
                if (get && value)
                    *value = attributeValue.str();
                else if (!get)
                    attributeValue.Set(*value);
                found = true;
                break;
            }
            return found ? Outcome::True : Outcome::False;
        }

        if (child.empty()) {
            if (node)
                *node = tag;
            if (!tag->HasText())
                return node ? Outcome::True : Outcome::False;
            std::string* text = tag->GetText();
            if (!text)
                return Outcome::False;
            if (get && value)
                *value = *text;
            else if (!get)
                *text = *value;
            return Outcome::True;
        }

        if (!index.empty())
            return repeatedStep(child, index);
        std::vector<CTag*> singles;
        tag->GetSingleChilds(singles);
        for (CTag* candidate : singles) {
            if (candidate && TessarkText::EqualsNoCase(candidate->m_name.str(), child)) {
                pending.push_back({tag, child, rest});
                tag = candidate;
                rest = "/" + child + rest;
                return Outcome::Continue;
            }
        }
        return repeatedStep(child, "0");
    };

    Outcome outcome = step();
    for (;;) {
        if (outcome == Outcome::True)
            return true;
        if (outcome == Outcome::Continue) {
            outcome = step();
            continue;
        }
        if (pending.empty())
            return false;
        RepeatedTry retry = std::move(pending.back());
        pending.pop_back();
        tag = retry.tag;
        rest = std::move(retry.rest);
        outcome = repeatedStep(retry.child, "0");
    }
}
