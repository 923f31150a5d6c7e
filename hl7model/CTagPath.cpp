// The path access of CTag: reading, writing and finding single values of a tree by slash path or
// abbreviation (see hl7model/TagPaths.h for the grammar).

#include "hl7model/CTag.h"

#include "hl7model/CMultiStruct.h"
#include "hl7model/TagPaths.h"
#include "hl7model/TessarkText.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace {

// The step index as an int; nothing when it is not a whole number that fits.
std::optional<int> ParseIndex(std::string_view text)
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

// Texts that MapAbbreviationToXPath would hand back unchanged are paths already.
bool IsAbbreviation(const char* key)
{
    return key[0] != '\0' && key[0] != '/';
}

// The walk reads its path in place, with the same grammar as ParseXPath (hl7model/TagPaths.h).

// Characters up to the first '/', '[' or '@' (or to the end), removed from text.
std::string_view TakeName(std::string_view& text)
{
    const std::size_t end = std::min(text.find_first_of("/[@"), text.size());
    const std::string_view taken = text.substr(0, end);
    text.remove_prefix(end);
    return taken;
}

// A bracketed index at the start of text, removed with its brackets (all of text when unclosed).
std::string_view TakeIndexView(std::string_view& text)
{
    text.remove_prefix(1);
    const std::size_t end = text.find(']');
    const std::string_view taken = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return taken;
}

// What a step holds after its element name.
struct StepParts
{
    std::string_view attribute;
    std::string_view child;
    std::string_view childIndex;
};

// Splits what follows an element name: its own index (passed over unless it was taken already),
// an attribute, the next element name and that one's index. rest keeps what lies beyond.
StepParts SplitAfterName(std::string_view& rest, bool ownIndexTaken)
{
    StepParts parts;
    if (!ownIndexTaken && !rest.empty() && rest[0] == '[')
        TakeIndexView(rest);
    if (!rest.empty() && rest[0] == '@') {
        parts.attribute = rest.substr(1);
        rest = {};
    } else if (rest.size() >= 3 && rest.substr(0, 2) == "/@") {
        parts.attribute = rest.substr(2);
        rest = {};
    }
    if (!rest.empty() && rest[0] == '/') {
        rest.remove_prefix(1);
        parts.child = TakeName(rest);
    }
    if (!rest.empty() && rest[0] == '[')
        parts.childIndex = TakeIndexView(rest);
    return parts;
}

// Lists the walk fills for each step, kept per thread so that a step allocates nothing once they
// have grown. Each is read to its end before anything that could walk another path is called.
struct WalkScratch
{
    std::vector<CTag*> singles;
    std::vector<const CMultiStructBase*> containers;
    CTagAttributeList attributes;
};

WalkScratch& Scratch()
{
    thread_local WalkScratch scratch;
    return scratch;
}

} // namespace

bool CTag::GetTag(const char* path, std::string* value, const char* defaultValue)
{
    if (!path || !value)
        return false;
    value->clear();
    const bool answer = IsAbbreviation(path) ? GetSetTag(MapAbbreviationToXPath(path).c_str(), value, true, nullptr)
                                             : GetSetTag(path, value, true, nullptr);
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
    if (IsAbbreviation(path))
        return GetSetTag(MapAbbreviationToXPath(path).c_str(), nullptr, true, node);
    return GetSetTag(path, nullptr, true, node);
}

bool CTag::SetTag(const char* path, const char* value)
{
    if (!path || !value)
        return false;
    std::string text = value;
    if (IsAbbreviation(path))
        return GetSetTag(MapAbbreviationToXPath(path).c_str(), &text, false, nullptr);
    return GetSetTag(path, &text, false, nullptr);
}

// The walk goes down the tree one step at a time without recursion. A step that names a single
// child is tried first on that child; should the rest of the walk fail there, it is tried again
// as element 0 of a repeated child of the same name. Those second tries wait on a stack.
//
// Each step after the first is named by the child the last step entered. Its text is that name,
// then "[k]" for an element of a repeated child, then what the last step left of the path.
bool CTag::GetSetTag(const char* path, std::string* value, bool get, CTag** node)
{
    enum class Outcome { True, False, Continue };
    struct RepeatedTry
    {
        CTag* tag;
        std::string_view child;
        std::string_view rest;
    };
    std::vector<RepeatedTry> pending;
    WalkScratch& scratch = Scratch();
    CTag* tag = this;
    // The name of the next step, and the path after it.
    std::string_view name;
    std::string_view rest = path;
    // Whether the next step's name came with an index ("[k]" of a repeated child).
    bool indexed = false;
    {
        const std::size_t first = rest.find_first_not_of('/');
        if (first == std::string_view::npos) {
            if (node)
                *node = nullptr;
            return false;
        }
        rest.remove_prefix(first);
        name = TakeName(rest);
    }

    // Steps into element index of the repeated child named child of tag.
    auto repeatedStep = [&](std::string_view child, std::string_view index) -> Outcome {
        const std::optional<int> k = ParseIndex(index);
        if (!k)
            return Outcome::False;
        scratch.containers.clear();
        tag->GetMultiChilds(scratch.containers);
        const CMultiStructBase* container = nullptr;
        for (const CMultiStructBase* candidate : scratch.containers) {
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
        name = child;
        indexed = true;
        return Outcome::Continue;
    };

    // Walks the step named name on tag.
    auto step = [&]() -> Outcome {
        if (node)
            *node = nullptr;
        if (!indexed && !rest.empty() && rest[0] != '/' && rest[0] != '[' && rest[0] != '@') {
            // The path runs on into the name of the child entered: a longer name than the tag's.
            return Outcome::False;
        }
        const StepParts parts = SplitAfterName(rest, indexed);
        indexed = false;
        if (!TessarkText::EqualsNoCase(name, tag->m_name.str()))
            return Outcome::False;

        if (!parts.attribute.empty()) {
            bool found = false;
            if (TessarkText::EqualsNoCase(parts.attribute, "xsi:type") && tag->HasTypeDefinition()) {
                if (std::string* type = tag->GetTypeDefinition()) {
                    if (get && value)
                        *value = *type;
                    else if (!get)
                        *type = *value;
                    found = true;
                }
            }
            scratch.attributes.clear();
            tag->GetAttributes(scratch.attributes);
            for (const auto& [attributeName, attributeValue] : scratch.attributes) {
                if (!TessarkText::EqualsNoCase(attributeName, parts.attribute))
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

        if (parts.child.empty()) {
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

        if (!parts.childIndex.empty())
            return repeatedStep(parts.child, parts.childIndex);
        scratch.singles.clear();
        tag->GetSingleChilds(scratch.singles);
        for (CTag* candidate : scratch.singles) {
            if (candidate && TessarkText::EqualsNoCase(candidate->m_name.str(), parts.child)) {
                pending.push_back({tag, parts.child, rest});
                tag = candidate;
                name = parts.child;
                return Outcome::Continue;
            }
        }
        return repeatedStep(parts.child, "0");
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
        const RepeatedTry retry = pending.back();
        pending.pop_back();
        tag = retry.tag;
        rest = retry.rest;
        outcome = repeatedStep(retry.child, "0");
    }
}
