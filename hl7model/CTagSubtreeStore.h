#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class Attributes;
class ContentHandler;
XERCES_CPP_NAMESPACE_END

class CTag;

// Keeps chosen subtrees of a file read in full as the parser reported them, compactly, instead of
// building their tags: a reader that uses such subtrees one at a time (the annotations of a
// day-long recording) builds each when it needs it and never holds all of them as tags at once.
//
// The reader asks Defers before it enters an element; a deferred element and everything in it is
// recorded (elements with their attributes, character data, element ends) below the tag that
// holds it, in file order. Replay feeds one recorded subtree to a handler the reader gives; a
// handler that takes up the reading inside the subtree's parent (CTagSaxHandler::AttachParent)
// makes the tag the reader would have made while reading the file.
class CTagSubtreeStore
{
public:
    CTagSubtreeStore();
    CTagSubtreeStore(const CTagSubtreeStore&) = delete;
    CTagSubtreeStore& operator=(const CTagSubtreeStore&) = delete;
    virtual ~CTagSubtreeStore();

    // Asked when the reader is about to enter the element named name as a child of parent: parent
    // has a single child or a container of that name. True: the element is recorded, not built.
    // Only elements the reader enters may be deferred (a skipped element's text joins its
    // parent's text): a container must be one that hands out elements.
    virtual bool Defers(const CTag& parent, std::string_view name) const = 0;
    // The one local name of the elements Defers may accept, for a reader that looks for them in
    // the file's bytes and records their content read from there; empty when it must not.
    virtual std::string_view ScannedName() const { return {}; }

    // Recording, called by the reader: one subtree below parent from Begin to End.
    void Begin(const CTag& parent);
    void StartElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname, const xercesc::Attributes& attrs);
    // The same for an element read from the bytes, by the id of its name (NameId), and then each of
    // its attributes in file order, attributeCount of them.
    void StartElement(std::uint32_t nameId, std::size_t attributeCount);
    void Attribute(std::uint32_t nameId, const XMLCh* value, std::size_t length);
    void Characters(const XMLCh* chars, std::size_t length);
    // The whole content of the element being recorded, read from the file's bytes by
    // CXmlContentScanner (Complete), kept as those bytes: its names are resolved with the
    // namespace prefixes of scope (Scope) when it is replayed.
    void Content(std::string_view bytes, std::uint32_t scope);
    void EndElement();
    void End();

    // The id of the namespace prefixes (prefix, URI; the default namespace's prefix empty) under
    // which Content was read: those its names use, as declared where it stands. The same
    // prefixes as the last ones have the same id; the prefixes kept grow with the contents only.
    std::uint32_t Scope(const std::vector<const std::pair<std::u16string, std::u16string>*>& prefixes);

    // The id under which a name (namespace URI, local name, qualified name) is recorded; the same
    // name has the same id for the life of the store.
    std::uint32_t NameId(std::u16string_view uri, std::u16string_view localname, std::u16string_view qname);

    // Told once per read, by the reader, where a subtree could not be taken from the file's bytes
    // and the parser read it (offset in bytes from the file's start, and why). Ignored here.
    virtual void NotTakenFromBytes(unsigned long long offset, std::string_view reason);

    // The subtrees recorded whole below parent.
    std::size_t Count(const CTag& parent) const;
    // The content of the index-th subtree recorded below parent as the file's bytes, when it was
    // recorded so (Content); empty otherwise.
    std::optional<std::string_view> ContentBytes(const CTag& parent, std::size_t index) const;
    // Hands the index-th subtree recorded below parent to handler, element by element as the
    // parser reported it (no document start or end). std::out_of_range for an index past Count.
    void Replay(const CTag& parent, std::size_t index, xercesc::ContentHandler& handler) const;
    // Drops the records kept below parent.
    void Release(const CTag& parent);
    // Gives back the content bytes of the subtrees below parent before index that no later subtree
    // shares a piece with: a reader that takes the subtrees in file order, one at a time, lets their
    // bytes go as it goes instead of holding them all until the end. Those subtrees are gone: asking
    // for one of them is std::out_of_range.
    void ReleaseBefore(const CTag& parent, std::size_t index);

private:
    struct Records
    {
        std::deque<std::uint8_t> bytes;
        // Where each subtree's records start, in file order; the last may be open.
        std::vector<std::size_t> starts;
        // Contents kept as the file's bytes, one after the other in pieces that never move once
        // written (a long recording's contents are not copied again and again as they grow), and
        // where each subtree's lies (piece NoContent for a subtree recorded otherwise).
        std::vector<std::string> contents;
        struct ContentSpan
        {
            std::size_t piece;
            std::size_t at;
            std::size_t length;
        };
        std::vector<ContentSpan> contentSpans;
        std::size_t complete = 0;
        // The pieces before this one are given back (ReleaseBefore).
        std::size_t releasedPieces = 0;
    };
    // An element's namespace URI, local name and qualified name, each ending in a zero.
    struct Name
    {
        std::u16string text;
        std::size_t localAt = 0;
        std::size_t qnameAt = 0;
        // An attribute named "value": numbers and times, which seldom repeat.
        bool value = false;
    };

    // Texts compared as the bytes they are: std::u16string's own comparison goes a character at a
    // time, and nearly every look-up of a recording compares a key found equal, some 40 of them.
    struct SameUnits
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept;
    };
    using TextIds = std::unordered_map<std::u16string, std::uint32_t, std::hash<std::u16string>, SameUnits>;

    void PutNumber(std::uint64_t number);
    // Replays recorded content bytes, read again by the scanner, as the parser reported them.
    void ReplayContent(std::string_view bytes, const std::vector<std::pair<std::u16string, std::u16string>>& scope,
                       xercesc::ContentHandler& handler) const;
    void PutText(const XMLCh* text, std::size_t length, bool share);

    std::unordered_map<const CTag*, Records> m_records;
    Records* m_open = nullptr;
    std::vector<std::unique_ptr<Name>> m_names;
    TextIds m_nameIds;
    // Short texts that repeat (codes, code systems, units, the white space between elements).
    TextIds m_sharedIds;
    std::vector<const std::u16string*> m_shared;
    std::u16string m_key;
    std::vector<std::vector<std::pair<std::u16string, std::u16string>>> m_scopes;
};
