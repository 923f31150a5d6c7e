/*
 * Records chosen element subtrees as compact byte streams, one stream for each parent tag, and
 * plays them back as SAX events. Begin opens a stream, and the recording calls append marker
 * bytes, packed numbers and texts to it through m_open. End makes the subtree visible to Count,
 * ContentBytes and Replay. Content takes another path: the XML bytes go into string pieces and are
 * scanned again during Replay. Names, short shared texts and prefix scopes sit in tables that
 * serve the whole store, so streams hold only their ids and dropping one parent leaves the tables
 * as they are.
 */
#include "hl7model/CTagSubtreeStore.h"

#include "hl7model/CStrictSaxHandler.h"
#include "hl7model/CXmlContentScanner.h"

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// What a record is: an element's start (its name, then its attributes), character data, or the
// end of the element last started. A content record stands for the element's content kept as the
// file's bytes.
enum Record : std::uint8_t { StartRecord = 0, TextRecord = 1, EndRecord = 2, ContentRecord = 3 };

// Kept after each content, so that the scanner finds where it ends when it reads it again.
constexpr std::string_view ContentEnd = "</";
// The largest size_t, which no index into the pieces can reach, so it can mark a subtree that has
// no content bytes.
constexpr std::size_t NoContent = ~std::size_t(0);
// Pieces start at 4096 bytes and double up to 1048576; a single content larger than that still
// gets a piece big enough to hold it whole.
constexpr std::size_t FirstContentPiece = std::size_t(1) << 12;
constexpr std::size_t LargestContentPiece = std::size_t(1) << 20;

// A text is written as one number, then its characters when it is not shared: the low two bits
// say how (shared, and the number is its id; ASCII, one byte a character; otherwise two bytes a
// UTF-16 unit, low byte first), the rest is the id or the length.
enum TextForm : std::uint64_t { SharedText = 0, AsciiText = 1, WideText = 2 };

// Texts up to this length are shared when they repeat; the table of shared texts stops growing
// at this many, so that a file of unique values costs no more than their own characters.
constexpr std::size_t SharedLength = 64;
// Once the table holds 65536 texts, those already in it are still found and shared; new ones are
// written out in place.
constexpr std::size_t MostShared = std::size_t(1) << 16;

const XMLCh ValueName[] = u"value";
// Attribute types are not recorded, so this one is reported for each attribute on replay.
const XMLCh CDataType[] = u"CDATA";

// True for an empty run too, though Characters returns before asking about one.
bool IsBlank(const XMLCh* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (!(text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
            return false;
    return true;
}

// The attributes of a recorded element, as the parser handed them over.
class RecordedAttributes final : public xercesc::Attributes
{
public:
    // Borrowed pointers: the strings behind them must stay unchanged until the handler's
    // startElement call returns.
    struct Entry
    {
        const XMLCh* uri;
        const XMLCh* localName;
        const XMLCh* qName;
        const XMLCh* value;
    };
    std::vector<Entry> entries;

    XMLSize_t getLength() const override { return entries.size(); }
    const XMLCh* getURI(const XMLSize_t index) const override { return At(index, &Entry::uri); }
    const XMLCh* getLocalName(const XMLSize_t index) const override { return At(index, &Entry::localName); }
    const XMLCh* getQName(const XMLSize_t index) const override { return At(index, &Entry::qName); }
    const XMLCh* getType(const XMLSize_t index) const override { return index < entries.size() ? CDataType : nullptr; }
    const XMLCh* getValue(const XMLSize_t index) const override { return At(index, &Entry::value); }

    // When nothing matches, index is left untouched, so a caller must test the result before using
    // it.
    bool getIndex(const XMLCh* const uri, const XMLCh* const localPart, XMLSize_t& index) const override
    {
        const int found = getIndex(uri, localPart);
        if (found < 0)
            return false;
        index = static_cast<XMLSize_t>(found);
        return true;
    }
    int getIndex(const XMLCh* const uri, const XMLCh* const localPart) const override
    {
        // A linear search that gives the first match. XMLString::equals treats null and an empty
        // string as equal, so a null uri finds an attribute without a namespace.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (xercesc::XMLString::equals(entries[i].uri, uri) &&
                xercesc::XMLString::equals(entries[i].localName, localPart))
                return static_cast<int>(i);
        return -1;
    }
    bool getIndex(const XMLCh* const qName, XMLSize_t& index) const override
    {
        const int found = getIndex(qName);
        if (found < 0)
            return false;
        index = static_cast<XMLSize_t>(found);
        return true;
    }
    int getIndex(const XMLCh* const qName) const override
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (xercesc::XMLString::equals(entries[i].qName, qName))
                return static_cast<int>(i);
        return -1;
    }
    const XMLCh* getType(const XMLCh* const uri, const XMLCh* const localPart) const override
    {
        return getIndex(uri, localPart) < 0 ? nullptr : CDataType;
    }
    const XMLCh* getType(const XMLCh* const qName) const override { return getIndex(qName) < 0 ? nullptr : CDataType; }
    const XMLCh* getValue(const XMLCh* const uri, const XMLCh* const localPart) const override
    {
        const int found = getIndex(uri, localPart);
        return found < 0 ? nullptr : entries[static_cast<std::size_t>(found)].value;
    }
    const XMLCh* getValue(const XMLCh* const qName) const override
    {
        const int found = getIndex(qName);
        return found < 0 ? nullptr : entries[static_cast<std::size_t>(found)].value;
    }

private:
    // One bounds check for the getters by index: past the end they give null instead of reading
    // outside entries.
    const XMLCh* At(XMLSize_t index, const XMLCh* Entry::*field) const
    {
        return index < entries.size() ? entries[index].*field : nullptr;
    }
};

// Reads records from where a subtree starts.
class RecordCursor
{
public:
    // Keeps a reference to the stream, not a copy, so the records must outlive the cursor.
    RecordCursor(const std::deque<std::uint8_t>& bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}

    std::uint8_t Byte()
    {
        if (m_at >= m_bytes.size())
            throw std::logic_error("CTagSubtreeStore: a record ends early");
        return m_bytes[m_at++];
    }
    // Reads what PutNumber wrote: seven bits a byte, lowest group first, the high bit set while
    // more follow. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
    std::uint64_t Number()
    {
        std::uint64_t number = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = Byte();
            number |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return number;
        }
    }
    // A text with its zero: the shared one, or the characters decoded into scratch.
    const XMLCh* Text(const std::vector<const std::u16string*>& shared, std::u16string& scratch, std::size_t& length)
    {
        // The form sits in the low two bits. For the unshared ASCII text "mV" the head is (2 << 2)
        // | 1 = 9, and two character bytes follow.
        const std::uint64_t head = Number();
        const std::uint64_t n = head >> 2;
        if ((head & 3) == SharedText) {
            const std::u16string& text = *shared.at(n);
            length = text.size();
            return text.c_str();
        }
        // The pointer returned below points into scratch, so it is good only until scratch is next
        // changed; a caller that needs several texts at once gives each its own scratch.
        scratch.resize(n);
        if ((head & 3) == AsciiText) {
            for (std::size_t i = 0; i < n; ++i)
                scratch[i] = Byte();
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                // Read in a statement of its own, because the operands of | have no fixed order of
                // evaluation and the two bytes could otherwise be swapped.
                const std::uint8_t low = Byte();
                scratch[i] = static_cast<char16_t>(low | (Byte() << 8));
            }
        }
        length = scratch.size();
        return scratch.c_str();
    }

private:
    const std::deque<std::uint8_t>& m_bytes;
    std::size_t m_at;
};

} // namespace

CTagSubtreeStore::CTagSubtreeStore() = default;

CTagSubtreeStore::~CTagSubtreeStore() = default;

bool CTagSubtreeStore::SameUnits::operator()(const std::u16string& a, const std::u16string& b) const noexcept
{
    // Sizes are compared first, so memcmp never reads past the shorter text.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Needs an open subtree: m_open is set only between Begin and End.
void CTagSubtreeStore::PutNumber(std::uint64_t number)
{
    std::deque<std::uint8_t>& bytes = m_open->bytes;
    while (number >= 0x80) {
        // The cast keeps the low eight bits, with the high one set to say that more follow. For
        // 300 (0x12C) this writes AC, then 300 >> 7 = 2 ends the loop and is written as the last
        // byte.
        bytes.push_back(static_cast<std::uint8_t>(number | 0x80));
        number >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(number));
}

// Writes a text either as the id of a shared one or in full. Sharing is only a wish: a text that
// is too long, or new when the table is full, falls through to the second half, and
// RecordCursor::Text tells the cases apart by the form bits.
void CTagSubtreeStore::PutText(const XMLCh* text, std::size_t length, bool share)
{
    if (share && length <= SharedLength) {
        m_key.assign(text, length);
        auto found = m_sharedIds.find(m_key);
        if (found == m_sharedIds.end() && m_shared.size() < MostShared) {
            found = m_sharedIds.emplace(m_key, static_cast<std::uint32_t>(m_shared.size())).first;
            // An unordered_map does not move its elements when it rehashes, so the key's address
            // stays good. The id is the position in m_shared, so both tables must grow together.
            m_shared.push_back(&found->first);
        }
        if (found != m_sharedIds.end()) {
            // Id 5 becomes 5 << 2 = 20, a single byte in place of the text.
            PutNumber((std::uint64_t(found->second) << 2) | SharedText);
            return;
        }
    }
    // One unit of 0x80 or above makes the whole text wide, two bytes a unit. An empty text counts
    // as ASCII and is just the number 1.
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i)
        ascii = text[i] < 0x80;
    PutNumber((std::uint64_t(length) << 2) | (ascii ? AsciiText : WideText));
    std::deque<std::uint8_t>& bytes = m_open->bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(text[i]));
        if (!ascii)
            bytes.push_back(static_cast<std::uint8_t>(text[i] >> 8));
    }
}

std::uint32_t CTagSubtreeStore::NameId(std::u16string_view uri, std::u16string_view localname,
                                       std::u16string_view qname)
{
    // The key is also the stored form. For "u", "value" and "p:value" it is "u", zero, "value",
    // zero, "p:value", zero, with localAt 2 and qnameAt 8. The zeros keep different splits of the
    // same letters apart and let Replay pass pointers into this one string as three terminated
    // texts.
    m_key.clear();
    m_key.append(uri);
    m_key.push_back(u'\0');
    const std::size_t localAt = m_key.size();
    m_key.append(localname);
    m_key.push_back(u'\0');
    const std::size_t qnameAt = m_key.size();
    m_key.append(qname);
    m_key.push_back(u'\0');
    const auto found = m_nameIds.find(m_key);
    if (found != m_nameIds.end())
        return found->second;
    const auto id = static_cast<std::uint32_t>(m_names.size());
    // The id is the position in m_names, so entries must not be removed or reordered while records
    // refer to them. The last field is true for the local name "value" in whatever namespace, and
    // Attribute then writes such values unshared.
    m_names.push_back(std::make_unique<Name>(Name{m_key, localAt, qnameAt, localname == ValueName}));
    m_nameIds.emplace(m_key, id);
    return id;
}

void CTagSubtreeStore::NotTakenFromBytes(unsigned long long, std::string_view) {}

void CTagSubtreeStore::Begin(const CTag& parent)
{
    // Makes the parent's records on first use. The pointer survives other parents being added, but
    // not the release of this one, so parent must not be released before End.
    m_open = &m_records[&parent];
    // starts and contentSpans get one entry each here, so the same index finds both. The span
    // stays at NoContent unless Content fills it in.
    m_open->starts.push_back(m_open->bytes.size());
    m_open->contentSpans.push_back({NoContent, 0, 0});
}

std::uint32_t CTagSubtreeStore::Scope(const std::vector<const std::pair<std::u16string, std::u16string>*>& prefixes)
{
    // Only the last scope is compared, pair by pair and in order. Prefix sets A, A, B, A therefore
    // get the ids 0, 0, 1, 2: a repeat further back is stored again, which costs room but stays
    // correct.
    const auto same = [&prefixes](const std::vector<std::pair<std::u16string, std::u16string>>& scope) {
        return scope.size() == prefixes.size() &&
               std::equal(scope.begin(), scope.end(), prefixes.begin(), [](const auto& kept, const auto* declared) {
                   return kept == *declared;
               });
    };
    if (m_scopes.empty() || !same(m_scopes.back())) {
        auto& scope = m_scopes.emplace_back();
        // The pairs are copied, since the caller hands over only pointers and the scope is needed
        // later, at replay.
        for (const auto* declared : prefixes)
            scope.push_back(*declared);
    }
    return static_cast<std::uint32_t>(m_scopes.size() - 1);
}

// Writes just a marker and the scope id to the stream; where the bytes lie goes into the subtree's
// one span. A second Content in the same subtree would overwrite that span, so there may be one at
// most, between the element's start and its end.
void CTagSubtreeStore::Content(std::string_view bytes, std::uint32_t scope)
{
    m_open->bytes.push_back(ContentRecord);
    PutNumber(scope);
    std::vector<std::string>& pieces = m_open->contents;
    const std::size_t needed = bytes.size() + ContentEnd.size();
    // A content is never split over two pieces, and an append that fits the reserved capacity does
    // not reallocate. A first content of 5000 bytes needs 5002, more than 4096, so its piece
    // reserves 5002.
    if (pieces.empty() || pieces.back().capacity() - pieces.back().size() < needed) {
        // Pieces double up to a largest size, so that a set of few annotations keeps little room.
        const std::size_t size =
            pieces.empty() ? FirstContentPiece : std::min(2 * pieces.back().capacity(), LargestContentPiece);
        pieces.emplace_back().reserve(std::max(size, needed));
    }
    std::string& piece = pieces.back();
    // Taken before the append, so piece.size() is where this content will start. The length leaves
    // out the end mark, which ContentBytes must not show and Replay adds back.
    m_open->contentSpans.back() = {pieces.size() - 1, piece.size(), bytes.size()};
    piece.append(bytes);
    piece.append(ContentEnd);
}

// Gives nothing for an unknown parent, for an index not yet complete and for a subtree recorded as
// events, but throws for bytes already given back. The view points into the store, so it must not
// be used after its piece is released.
std::optional<std::string_view> CTagSubtreeStore::ContentBytes(const CTag& parent, std::size_t index) const
{
    const auto found = m_records.find(&parent);
    if (found == m_records.end() || index >= found->second.complete)
        return std::nullopt;
    const Records::ContentSpan span = found->second.contentSpans[index];
    if (span.piece == NoContent)
        return std::nullopt;
    if (span.piece < found->second.releasedPieces)
        throw std::out_of_range("CTagSubtreeStore::ContentBytes: the subtree's bytes were given back");
    return std::string_view(found->second.contents[span.piece]).substr(span.at, span.length);
}

// bytes must include the closing "</" that Content appended, because the scanner finds the end of
// the content by it. The whole content is scanned before the first event goes to the handler, so a
// failed scan throws without a partial replay of it.
void CTagSubtreeStore::ReplayContent(std::string_view bytes,
                                     const std::vector<std::pair<std::u16string, std::u16string>>& scope,
                                     xercesc::ContentHandler& handler) const
{
    CXmlContentScanner scanner;
    // The content was read so once, within a nesting limit no deeper than this one.
    if (scanner.Scan(bytes, CStrictSaxHandler::MaxDepth) != CXmlContentScanner::Outcome::Complete)
        throw std::logic_error("CTagSubtreeStore: recorded content does not read again");
    // A name as the parser reports it: namespace URI, local name and qualified name, each ending in
    // a zero. A name without prefix is in the default namespace for an element, in none for an
    // attribute.
    const auto widen = [](std::string_view text, bool value, std::u16string& wide) {
        wide.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // In a value a tab or a line feed is a space: the parser's normalization of an
            // attribute value of no declared type.
            wide[i] = static_cast<char16_t>(value && (c == '\t' || c == '\n') ? ' ' : c);
        }
    };
    struct Name
    {
        std::u16string uri, local, qname;
    };
    // Splits a qualified name and looks up its URI. For "xsi:type" the colon is at 3, so the
    // prefix is "xsi" and the local name starts at 4, "type". prefix is a view into name.qname,
    // which must not change while the search runs.
    const auto nameOf = [&](std::string_view text, bool attribute, Name& name) {
        widen(text, false, name.qname);
        const std::size_t colon = text.find(':');
        const std::u16string_view prefix =
            colon == std::string_view::npos ? std::u16string_view() : std::u16string_view(name.qname).substr(0, colon);
        name.local.assign(name.qname, colon == std::string_view::npos ? 0 : colon + 1);
        // Name objects for attributes are used again from element to element; without this an
        // unprefixed attribute would keep the URI of an earlier one.
        name.uri.clear();
        if (colon == std::string_view::npos && attribute)
            return;
        // Searched from the back, so the later of two entries for one prefix wins. An unprefixed
        // element matches the entry with the empty prefix; with no match the URI stays empty.
        for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
            if (it->first == prefix) {
                name.uri = it->second;
                return;
            }
        }
    };
    std::vector<Name> open;
    std::vector<Name> attributeNames;
    std::vector<std::u16string> values;
    std::u16string text;
    RecordedAttributes attributes;
    for (const CXmlContentScanner::Item& item : scanner.Items()) {
        switch (item.kind) {
        case CXmlContentScanner::Kind::Start: {
            open.emplace_back();
            nameOf(item.text, false, open.back());
            // Grown before the loop takes any c_str pointers: growing moves the strings, and short
            // ones hold their characters inside themselves, so earlier pointers would go bad.
            if (attributeNames.size() < item.count) {
                attributeNames.resize(item.count);
                values.resize(item.count);
            }
            attributes.entries.clear();
            for (std::size_t i = 0; i < item.count; ++i) {
                // The scanner keeps the attributes of its items in one list; item.first is where
                // this element's run begins and item.count its length.
                const CXmlContentScanner::Attribute& attribute = scanner.Attributes()[item.first + i];
                nameOf(attribute.qname, true, attributeNames[i]);
                widen(attribute.value, true, values[i]);
                attributes.entries.push_back({attributeNames[i].uri.c_str(), attributeNames[i].local.c_str(),
                                              attributeNames[i].qname.c_str(), values[i].c_str()});
            }
            const Name& name = open.back();
            handler.startElement(name.uri.c_str(), name.local.c_str(), name.qname.c_str(), attributes);
            break;
        }
        case CXmlContentScanner::Kind::Text:
            widen(item.text, false, text);
            // An empty text makes no event, in line with Characters, which records none.
            if (!text.empty())
                handler.characters(text.c_str(), text.size());
            break;
        case CXmlContentScanner::Kind::End: {
            const Name& name = open.back();
            // The name comes from the matching start on the stack, and is popped only after the
            // call because the handler is given pointers into it.
            handler.endElement(name.uri.c_str(), name.local.c_str(), name.qname.c_str());
            open.pop_back();
            break;
        }
        }
    }
}

// Takes the event straight from the parser. Null names become empty ones, and a null value is
// passed on with length 0.
void CTagSubtreeStore::StartElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                    const xercesc::Attributes& attrs)
{
    const auto view = [](const XMLCh* text) { return text ? std::u16string_view(text) : std::u16string_view(); };
    const XMLSize_t count = attrs.getLength();
    StartElement(NameId(view(uri), view(localname), view(qname)), count);
    for (XMLSize_t i = 0; i < count; ++i) {
        const XMLCh* value = attrs.getValue(i);
        Attribute(NameId(view(attrs.getURI(i)), view(attrs.getLocalName(i)), view(attrs.getQName(i))), value,
                  value ? xercesc::XMLString::stringLen(value) : 0);
    }
}

// Writes the marker, the name id and the attribute count. Exactly attributeCount calls of
// Attribute must follow before any other record, since Replay reads that many pairs of name id and
// text without markers between them.
void CTagSubtreeStore::StartElement(std::uint32_t nameId, std::size_t attributeCount)
{
    m_open->bytes.push_back(StartRecord);
    PutNumber(nameId);
    PutNumber(attributeCount);
}

void CTagSubtreeStore::Attribute(std::uint32_t nameId, const XMLCh* value, std::size_t length)
{
    PutNumber(nameId);
    // Numbers and times differ from annotation to annotation: only the other values repeat.
    PutText(value, length, !m_names.at(nameId)->value);
}

void CTagSubtreeStore::Characters(const XMLCh* chars, std::size_t length)
{
    if (length == 0)
        return;
    m_open->bytes.push_back(TextRecord);
    // Only blank runs, such as the indentation between elements, are offered for sharing; other
    // text is written out in place.
    PutText(chars, length, IsBlank(chars, length));
}

void CTagSubtreeStore::EndElement()
{
    // No name is written: Replay takes it from its stack of open elements, so starts and ends must
    // balance.
    m_open->bytes.push_back(EndRecord);
}

void CTagSubtreeStore::End()
{
    // Readers check an index against complete, so a subtree still being recorded stays out of
    // their sight until here. Clearing m_open means the next recording must start with Begin.
    ++m_open->complete;
    m_open = nullptr;
}

std::size_t CTagSubtreeStore::Count(const CTag& parent) const
{
    const auto found = m_records.find(&parent);
    return found == m_records.end() ? 0 : found->second.complete;
}

// Decodes records from the subtree's start until its outermost element has ended. No length is
// stored; the stack of open elements alone tells where to stop.
void CTagSubtreeStore::Replay(const CTag& parent, std::size_t index, xercesc::ContentHandler& handler) const
{
    const auto found = m_records.find(&parent);
    if (found == m_records.end() || index >= found->second.complete)
        throw std::out_of_range("CTagSubtreeStore::Replay: no such subtree");
    const Records& records = found->second;
    // Refused before the handler hears anything of it.
    if (const std::size_t piece = records.contentSpans[index].piece; piece != NoContent && piece < records.releasedPieces)
        throw std::out_of_range("CTagSubtreeStore::Replay: the subtree's bytes were given back");
    RecordCursor cursor(records.bytes, records.starts[index]);
    RecordedAttributes attributes;
    // One scratch string for each attribute, because the values of an element must be held at the
    // same time. Like the name table in ReplayContent, it grows only before pointers into it are
    // taken.
    std::vector<std::u16string> values;
    std::u16string text;
    std::vector<const Name*> open;
    // The test comes last because the stack is empty until the first start record is read. For
    // start, content, end the stack holds 1, 1 and 0 elements, and the loop ends.
    do {
        switch (cursor.Byte()) {
        case StartRecord: {
            const Name& name = *m_names.at(cursor.Number());
            const std::size_t count = cursor.Number();
            if (values.size() < count)
                values.resize(count);
            attributes.entries.clear();
            for (std::size_t i = 0; i < count; ++i) {
                const Name& attribute = *m_names.at(cursor.Number());
                std::size_t length = 0;
                const XMLCh* value = cursor.Text(m_shared, values[i], length);
                attributes.entries.push_back({attribute.text.c_str(), attribute.text.c_str() + attribute.localAt,
                                              attribute.text.c_str() + attribute.qnameAt, value});
            }
            handler.startElement(name.text.c_str(), name.text.c_str() + name.localAt, name.text.c_str() + name.qnameAt,
                                 attributes);
            open.push_back(&name);
            break;
        }
        case TextRecord: {
            std::size_t length = 0;
            const XMLCh* chars = cursor.Text(m_shared, text, length);
            handler.characters(chars, length);
            break;
        }
        // Stands between the element's own start and end records, so the stack does not change
        // here: ReplayContent reports only what lies inside the element.
        case ContentRecord: {
            const std::size_t scope = cursor.Number();
            const Records::ContentSpan span = records.contentSpans[index];
            const std::string_view bytes(records.contents.at(span.piece));
            // The added length takes in the "</" stored behind the content, which the span itself
            // does not count.
            ReplayContent(bytes.substr(span.at, span.length + ContentEnd.size()), m_scopes.at(scope), handler);
            break;
        }
        case EndRecord: {
            if (open.empty())
                throw std::logic_error("CTagSubtreeStore: an element ends that did not start");
            const Name& name = *open.back();
            handler.endElement(name.text.c_str(), name.text.c_str() + name.localAt, name.text.c_str() + name.qnameAt);
            open.pop_back();
            break;
        }
        default:
            throw std::logic_error("CTagSubtreeStore: unknown record");
        }
    } while (!open.empty());
}

// Does nothing for an unknown parent. Afterwards Count gives 0, and a new Begin for the same tag
// numbers its subtrees from 0 again.
void CTagSubtreeStore::Release(const CTag& parent)
{
    m_records.erase(&parent);
}

// index may equal the number of subtrees begun, which lets go of what lies before the last one's
// piece. With subtrees in pieces 0, 0, 1, 2 and index 3, the span of subtree 2 names piece 1, so
// only piece 0 is freed and subtree 2 can still be read.
void CTagSubtreeStore::ReleaseBefore(const CTag& parent, std::size_t index)
{
    const auto found = m_records.find(&parent);
    if (found == m_records.end() || index == 0 || index > found->second.contentSpans.size())
        return;
    Records& records = found->second;
    // Pieces fill in file order: those before the piece of the subtree before index hold only
    // subtrees before it (that piece itself may hold later ones).
    const std::size_t piece = records.contentSpans[index - 1].piece;
    // A subtree recorded as events names no piece, so nothing is freed this time; a later call can
    // catch up, as the loop goes on from releasedPieces.
    if (piece == NoContent)
        return;
    // Swapping with an empty string gives the memory back, where clear() may keep the capacity.
    // The emptied slot stays in the vector so that the piece numbers in the spans remain right,
    // and the last piece is never reached, so Content can go on filling it.
    for (; records.releasedPieces < piece; ++records.releasedPieces)
        std::string().swap(records.contents[records.releasedPieces]);
}
