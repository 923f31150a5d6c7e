#pragma once

#include "hl7model/CStrictSaxHandler.h"
#include "hl7model/CTagValidationInfo.h"
#include "hl7model/CTextDiversionTarget.h"

#include "hl7model/CTag.h"
#include "hl7model/TessarkString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
XERCES_CPP_NAMESPACE_END

class CTagSubtreeStore;
class CTagTextSink;
class CTagValidator;


// Fills a tag tree while a file is parsed: each element whose name the current tag knows as a
// child is entered, everything else is skipped with its whole subtree (the character data of
// skipped elements still joins the current tag's text).
class CTagSaxHandler : public CStrictSaxHandler, public CTextDiversionTarget
{
public:
    CTagSaxHandler() = default;

    void AttachTag(CTag* tag, int level);
    void DetachTag();
    void AttachValidator(CTagValidator* validator);
    void DetachValidator();
    void AttachCommentBlock(std::string* comments);
    void DetachCommentBlock();
    // Elements whose text the sink takes (see CTagTextSink) never fill their tags' texts.
    void AttachTextSink(CTagTextSink* sink) { m_sink = sink; }
    // Child elements the store defers (see CTagSubtreeStore) are recorded there, not built. Never
    // while a validator is attached: a validated read builds every element.
    void AttachSubtreeStore(CTagSubtreeStore* store)
    {
        m_store = store;
    }
    // Takes up the reading inside tag's element at the first level, as if its start had been
    // read: the elements that follow are its children. A recorded subtree is built so.
    void AttachParent(CTag* tag);
    // The parser whose offsets show where the text of an element the sink takes starts: that
    // text may then come straight from the file's bytes (see CTextDivertingStream).
    void AttachOffsets(const xercesc::SAX2XMLReader* reader) { m_offsets = reader; }

    // The count of bytes the parser has taken from the file and the file's size: a text that
    // grows long gets room for the rest of the file at once instead of growing step by step.
    void AttachSource(const unsigned long long* bytesRead, unsigned long long fileBytes);
    // The bytes of text that all handlers of the process have moved into new rooms, where a long
    // text gets room for the rest of the file and gives back what it did not need (so that it can
    // be seen that each text moves a bounded number of times, however many pieces it has).
    static unsigned long long TotalMovedIntoRooms();

    void ReadAttributes(CTag* tag, const xercesc::Attributes& attrs);

    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startDocument() override;
    void endDocument() override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attrs) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void ignorableWhitespace(const XMLCh*, const XMLSize_t) override { m_divertAt = NoOffset; }
    void processingInstruction(const XMLCh*, const XMLCh*) override { m_divertAt = NoOffset; }
    void comment(const XMLCh* chars, const XMLSize_t length) override;

    std::string_view DivertedElementName() const override;
    bool MayDivert(unsigned long long handedBytes) override;
    void Divert(const char* text, std::size_t length) override;
    // The content of an element the store defers may be read from the bytes (CXmlContentScanner);
    // the handler resolves its names with the prefixes the parser reported in scope.
    void startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) override;
    void endPrefixMapping(const XMLCh* prefix) override;
    std::string_view ScannedElementName() const override;
    int MayScan(unsigned long long handedBytes) override;
    bool TakeScanned(const CXmlContentScanner& scanned) override;
    void NotScanned(unsigned long long offset, std::string_view reason) override;


private:
    // The current tag's text is collected whole and trimmed once per piece: a piece ends at
    // every element boundary below the tag, and non-empty pieces are joined by one blank.
    void BeginText();
    void EndTextPiece();
    // Character data of the current piece into the current tag's text and the validation record.
    void AppendCharacters(const XMLCh* chars, std::size_t length);
    // At an element boundary: a half character still waiting becomes U+FFFD, and the piece of
    // the validation record is closed.
    void EndCharacters();
    void PushValidationRecord(const std::string& name);
    int CurrentLine() const;
    // The element being entered is named by the parser's local name; its UTF-8 form is kept
    // only where needed (a name of other than ASCII, validation records).
    void TakeElementName(const XMLCh* localname);
    bool ElementNameIs(const std::string& treeName) const;
    // The interned id of the element's name, or TessarkPredefinedString::noId when no tag can
    // be named so. Tree names are interned exactly, so a tag is named as the element exactly
    // when its name has this id.
    std::uint16_t ElementNameId();
    // Whether the current tag has a single child (then single) or a container of repeated
    // children named exactly as the element being entered; nothing is appended. The tag's
    // containers are then in m_containers.
    bool KnowsChild(CTag*& single);
    // The child of the current tag named exactly as the element being entered, after KnowsChild:
    // the single child, else a new element of the first repeated child of that name; null when
    // no container hands one out.
    CTag* EnterableChild(CTag* single);
    // At the start of an element the sink takes: where the parser stands.
    void RecordDivertPoint();

    bool m_started = false;
    int m_depth = 0;
    CTag* m_current = nullptr;
    std::vector<CTag*> m_parents;
    int m_level = 0;
    std::string* m_comments = nullptr;
    const xercesc::Locator* m_locator = nullptr;
    CTagValidator* m_validator = nullptr;
    std::vector<CTagValidationInfo> m_validation;

    CTagTextSink* m_sink = nullptr;
    // Where the parser stood when it reported the start of an element whose text the sink takes,
    // until it reports anything else.
    static constexpr unsigned long long NoOffset = ~0ull;
    const xercesc::SAX2XMLReader* m_offsets = nullptr;
    unsigned long long m_divertAt = NoOffset;
    // The tag whose element's text goes to the sink; null while none does.
    CTag* m_sinkTag = nullptr;
    // Depth of the unknown element being skipped; 0 while none is.
    int m_skipDepth = 0;
    CTagSubtreeStore* m_store = nullptr;
    // Depth of the element being recorded into the store; 0 while none is.
    int m_deferDepth = 0;
    // The namespace prefixes in scope as the parser reported them, innermost last; the default
    // namespace's prefix is empty.
    std::vector<std::pair<std::u16string, std::u16string>> m_prefixes;
    // The declarations of m_prefixes that content read from the bytes uses.
    std::vector<const std::pair<std::u16string, std::u16string>*> m_usedPrefixes;
    // The current tag's text, null when it has none, and where its open piece starts.
    std::string* m_text = nullptr;
    std::size_t m_pieceStart = 0;
    // The first half of a surrogate pair that ended the last piece of character data.
    XMLCh m_pendingHalf = 0;
    // The current piece of text for the validation record, recorded when it is not blank.
    std::string m_recordPiece;
    const unsigned long long* m_bytesRead = nullptr;
    unsigned long long m_sourceBytes = 0;
    bool m_roomReserved = false;
    // The texts given room for the rest of the file during this read: each is given it once, and
    // grows as a string grows once it has given back what it did not need (at the end of a piece
    // of it, which a text of many parts reaches again and again).
    std::vector<const std::string*> m_givenRoom;
    const XMLCh* m_localName = nullptr;
    std::size_t m_localLength = 0;
    bool m_asciiName = true;
    std::string m_name;
    std::uint16_t m_nameId = TessarkPredefinedString::noId;
    // The parser hands out one local name text for all elements of a name: the ids of the names
    // met last, by the address of that text (checked against the name before use).
    struct NameSlot
    {
        const XMLCh* localName = nullptr;
        const std::string* text = nullptr;
        std::uint16_t id = TessarkPredefinedString::noId;
    };
    std::array<NameSlot, 256> m_nameIds{};
    std::string m_asciiName8;
    // The value of the attribute being read.
    std::string m_value;
    // Short attribute values met lately, by their text: the values a file repeats again and
    // again (code systems, units, codes) share one storage in the tree.
    std::array<TessarkString, 256> m_sharedValues;
    // Scratch lists and caches reused for every element: reading a file asks the same few
    // questions of the tree thousands of times.
    std::vector<CTag*> m_singleChilds;
    std::vector<const CMultiStructBase*> m_containers;
    CTagAttributeList m_attributes;
};
