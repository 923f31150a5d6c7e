#include "hl7model/CTagSaxHandler.h"

#include "core/LargeMemory.h"
#include "hl7model/AsciiText.h"
#include "hl7model/CMultiStruct.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagSubtreeStore.h"
#include "hl7model/CXmlContentScanner.h"
#include "hl7model/CTagTextSink.h"
#include "hl7model/CTagValidator.h"
#include "hl7model/TranscodeXMLText.h"
#include "hl7model/XsiType.h"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>

namespace {

// Attribute values up to this length share their storage with the same values met before.
constexpr std::size_t SharedValueLength = 64;

// A text this long gets room for the rest of the file at once (waveform digits).
constexpr std::size_t LongText = std::size_t(1) << 20;

// Gives a long text a new room of at least the capacity asked for, on large pages where the
// system offers them: the text is written once from start to end, and faulting its room in page
// by page costs more than parsing it. The room is advised before the text moves in.
std::atomic<unsigned long long> g_movedIntoRooms{0};

void MoveIntoRoom(std::string& text, std::size_t capacity)
{
    g_movedIntoRooms.fetch_add(text.size(), std::memory_order_relaxed);
    std::string room;
    room.reserve(capacity);
    ZEVO::Core::AdviseLargePages(room.data(), room.capacity());
    room.append(text);
    text.swap(room);
}

} // namespace

void CTagSaxHandler::AttachTag(CTag* tag, int level)
{
    m_current = tag;
    m_level = level;
    BeginText();
}

void CTagSaxHandler::AttachParent(CTag* tag)
{
    startDocument();
    m_started = true;
    m_current = tag;
    m_level = 1;
    m_depth = 1;
    // The parent's text is left as it is: it is not read here.
    m_text = nullptr;
}

void CTagSaxHandler::DetachTag()
{
    m_current = nullptr;
    m_level = 0;
    m_text = nullptr;
}

void CTagSaxHandler::AttachValidator(CTagValidator* validator)
{
    m_validator = validator;
}

void CTagSaxHandler::DetachValidator()
{
    m_validator = nullptr;
}

void CTagSaxHandler::AttachCommentBlock(std::string* comments)
{
    m_comments = comments;
}

void CTagSaxHandler::DetachCommentBlock()
{
    m_comments = nullptr;
}

void CTagSaxHandler::AttachSource(const unsigned long long* bytesRead, unsigned long long fileBytes)
{
    m_bytesRead = bytesRead;
    m_sourceBytes = fileBytes;
}

unsigned long long CTagSaxHandler::TotalMovedIntoRooms()
{
    return g_movedIntoRooms.load(std::memory_order_relaxed);
}

void CTagSaxHandler::BeginText()
{
    m_roomReserved = false;
    m_text = (m_current && m_current->HasText()) ? m_current->GetText() : nullptr;
    m_pieceStart = m_text ? m_text->size() : 0;
}

void CTagSaxHandler::EndTextPiece()
{
    if (m_sinkTag && m_sinkTag == m_current)
        m_sink->Break();
    if (!m_text)
        return;
    CloseTextPiece(*m_text, m_pieceStart);
    // Room reserved for the rest of the file that this text did not need is given back.
    if (m_roomReserved && m_text->capacity() - m_text->size() > std::max<std::size_t>(m_text->size(), LongText)) {
        MoveIntoRoom(*m_text, m_text->size());
        m_roomReserved = false;
    }
}

int CTagSaxHandler::CurrentLine() const
{
    return m_locator ? static_cast<int>(m_locator->getLineNumber()) : CTagValidationInfo::UnknownLine;
}

void CTagSaxHandler::PushValidationRecord(const std::string& name)
{
    CTagValidationInfo info;
    info.startLine = CurrentLine();
    info.text = "<" + name;
    m_validation.push_back(std::move(info));
}

void CTagSaxHandler::TakeElementName(const XMLCh* localname)
{
    m_localName = localname;
    m_localLength = 0;
    bool ascii = true;
    for (; localname[m_localLength]; ++m_localLength)
        ascii = ascii && localname[m_localLength] < 0x80;
    m_name.clear();
    // Names of other than ASCII are compared as the tree holds them, in UTF-8.
    m_asciiName = ascii;
    if (!ascii || m_validator)
        AppendTranscodedXMLText(m_name, localname, m_localLength);
    m_nameId = ElementNameId();
}

std::uint16_t CTagSaxHandler::ElementNameId()
{
    // The texts lie on allocation boundaries: the address is mixed before it picks a slot.
    const std::uint64_t mixed = std::uint64_t(reinterpret_cast<std::uintptr_t>(m_localName)) * 0x9E3779B97F4A7C15ull;
    NameSlot& slot = m_nameIds[(mixed >> 40) % m_nameIds.size()];
    if (slot.localName == m_localName && ElementNameIs(*slot.text))
        return slot.id;
    const std::string* name = &m_name;
    if (m_asciiName) {
        m_asciiName8.resize(m_localLength);
        for (std::size_t i = 0; i < m_localLength; ++i)
            m_asciiName8[i] = static_cast<char>(m_localName[i]);
        name = &m_asciiName8;
    }
    const std::int16_t id = TessarkPredefinedString::PN.Find(*name);
    if (id < 0)
        return TessarkPredefinedString::noId;
    // Interned texts never change or move while the library is loaded.
    slot = {m_localName, &TessarkPredefinedString::PN.String(id).str(), static_cast<std::uint16_t>(id)};
    return slot.id;
}

bool CTagSaxHandler::ElementNameIs(const std::string& treeName) const
{
    if (!m_asciiName)
        return m_name == treeName;
    if (m_localLength != treeName.size())
        return false;
    for (std::size_t i = 0; i < m_localLength; ++i)
        if (m_localName[i] != XMLCh(static_cast<unsigned char>(treeName[i])))
            return false;
    return true;
}

CTag* CTagSaxHandler::EnterableChild(CTag* single)
{
    if (single)
        return single;
    for (const CMultiStructBase* container : m_containers)
        if (container->GetElementName().id() == m_nameId)
            if (CTag* child = m_current->GetChildFromMultiStruct(container, -1))
                return child;
    return nullptr;
}

bool CTagSaxHandler::KnowsChild(CTag*& single)
{
    single = nullptr;
    if (m_nameId == TessarkPredefinedString::noId)
        return false;
    m_singleChilds.clear();
    m_current->GetSingleChilds(m_singleChilds);
    for (CTag* child : m_singleChilds)
        if (child->GetTagName().id() == m_nameId) {
            single = child;
            return true;
        }
    m_containers.clear();
    m_current->GetMultiChilds(m_containers);
    for (const CMultiStructBase* container : m_containers)
        if (container->GetElementName().id() == m_nameId)
            return true;
    return false;
}

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a name from the parser equals an ASCII name, letter case aside; a name with other
// characters never does.
bool EqualsAsciiIgnoringCase(const XMLCh* name, std::size_t length, std::string_view ascii)
{
    if (length != ascii.size())
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        XMLCh x = name[i];
        char y = ascii[i];
        if (x >= u'A' && x <= u'Z')
            x = XMLCh(x - u'A' + u'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != XMLCh(y))
            return false;
    }
    return true;
}

} // namespace

void CTagSaxHandler::ReadAttributes(CTag* tag, const xercesc::Attributes& attrs)
{
    if (!tag)
        return;
    // The attributes of a value typed by xsi:type depend on the type: set it first.
    if (tag->HasTypeDefinition()) {
        if (std::string* definition = tag->GetTypeDefinition())
            ReadXsiType(attrs, *definition);
    }
    const XMLSize_t count = attrs.getLength();
    if (count == 0)
        return;
    m_attributes.clear();
    tag->GetAttributes(m_attributes);
    const bool recording = m_validator && !m_validation.empty();
    if (m_attributes.empty() && !recording)
        return;
    // The tree's attribute names are ASCII: the parser's names are then compared unconverted.
    const bool asciiNames = std::all_of(m_attributes.begin(), m_attributes.end(),
                                        [](const auto& attribute) { return IsAscii(attribute.first); });
    for (XMLSize_t i = 0; i < count; ++i) {
        const XMLCh* localName = attrs.getLocalName(i);
        const std::size_t nameLength = xercesc::XMLString::stringLen(localName);
        // The first attribute of that name, letter case aside, that is not a fixed one.
        const CAttributeRef* target = nullptr;
        for (const auto& [attributeName, place] : m_attributes) {
            const bool same = asciiNames ? EqualsAsciiIgnoringCase(localName, nameLength, attributeName)
                                         : EqualsIgnoringAsciiCase(attributeName, TranscodeXMLText(localName, false));
            if (same && !CTagAttributes::IsFixedAttribute(std::string_view(attributeName))) {
                target = &place;
                break;
            }
        }
        if (!target && !recording)
            continue;
        const XMLCh* value = attrs.getValue(i);
        m_value.clear();
        AppendTranscodedXMLText(m_value, value, value ? xercesc::XMLString::stringLen(value) : 0);
        TrimTextFrom(m_value, 0);
        if (target) {
            if (!m_value.empty() && m_value.size() <= SharedValueLength) {
                TessarkString& shared = m_sharedValues[std::hash<std::string_view>()(m_value) % m_sharedValues.size()];
                if (shared.str() != m_value)
                    shared = m_value;
                target->Share(shared);
            } else {
                target->Set(m_value);
            }
        }
        if (recording) {
            std::string& record = m_validation.back().text;
            record += ' ';
            AppendTranscodedXMLText(record, localName, nameLength);
            record += "=\"";
            record += m_value;
            record += '"';
        }
    }
}

void CTagSaxHandler::setDocumentLocator(const xercesc::Locator* locator)
{
    m_locator = locator;
}

void CTagSaxHandler::startDocument()
{
    m_divertAt = NoOffset;
    m_prefixes.clear();
    m_depth = 0;
    m_parents.clear();
    m_validation.clear();
    m_skipDepth = 0;
    m_deferDepth = 0;
    m_sinkTag = nullptr;
    m_pendingHalf = 0;
    m_recordPiece.clear();
    m_givenRoom.clear();
}

void CTagSaxHandler::endDocument()
{
    m_divertAt = NoOffset;
    m_started = false;
    m_depth = 0;
}

void CTagSaxHandler::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                  const xercesc::Attributes& attrs)
{
    m_divertAt = NoOffset;
    ++m_depth;
    CheckDepth(m_depth);
    m_started = true;
    if (m_deferDepth) {
        m_store->StartElement(uri, localname, qname, attrs);
        return;
    }
    if (!m_current)
        return;
    EndCharacters();
    if (m_skipDepth) {
        EndTextPiece();
        return;
    }
    TakeElementName(localname);

    if (m_depth == m_level && m_nameId != TessarkPredefinedString::noId && m_current->GetTagName().id() == m_nameId) {
        if (m_validator)
            PushValidationRecord(m_name);
        ReadAttributes(m_current, attrs);
        BeginText();
        return;
    }

    EndTextPiece();
    // Children are entered only one level below the current tag's own element; anything
    // else is an unknown element, skipped with its subtree.
    CTag* single = nullptr;
    const bool known = m_depth == m_level + 1 && KnowsChild(single);
    if (known && m_store && !m_validator &&
        m_store->Defers(*m_current, TessarkPredefinedString::PN.String(m_nameId).str())) {
        // Recorded as the parser reports it; the current tag's text goes on after the element
        // as after a child.
        m_deferDepth = m_depth;
        m_store->Begin(*m_current);
        m_store->StartElement(uri, localname, qname, attrs);
        RecordDivertPoint();
        return;
    }
    CTag* child = known ? EnterableChild(single) : nullptr;
    if (!child) {
        m_skipDepth = m_depth;
        return;
    }
    ++m_level;
    m_parents.push_back(m_current);
    m_current = child;
    if (m_validator)
        PushValidationRecord(m_name);
    ReadAttributes(child, attrs);
    BeginText();
    if (m_sink && m_text && m_sink->Take(*child, m_parents.back())) {
        m_sinkTag = child;
        m_text = nullptr;
        RecordDivertPoint();
    }
}

void CTagSaxHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*)
{
    m_divertAt = NoOffset;
    if (m_deferDepth) {
        m_store->EndElement();
        if (m_depth == m_deferDepth) {
            m_deferDepth = 0;
            m_store->End();
            BeginText();
        }
    } else if (m_current) {
        EndCharacters();
        if (m_skipDepth) {
            EndTextPiece();
            if (m_depth == m_skipDepth)
                m_skipDepth = 0;
        } else if (m_depth == m_level) {
            EndTextPiece();
            if (m_sinkTag && m_sinkTag == m_current) {
                m_sinkTag = nullptr;
                m_sink->End(*m_current);
            }
            if (m_validator && !m_validation.empty()) {
                const std::string& name = m_current->GetTagName();
                CTagValidationInfo& info = m_validation.back();
                info.endLine = CurrentLine();
                info.text += info.hasContent ? "</" + name + ">" : std::string(" />");
                m_validator->ValidateElement(m_current, info);
                m_validation.pop_back();
            }
            --m_level;
            if (!m_parents.empty()) {
                m_current = m_parents.back();
                m_parents.pop_back();
                BeginText();
            }
        }
    }
    --m_depth;
}

void CTagSaxHandler::characters(const XMLCh* chars, const XMLSize_t length)
{
    m_divertAt = NoOffset;
    if (m_deferDepth) {
        m_store->Characters(chars, length);
        return;
    }
    if (length == 0 || !m_current)
        return;
    if (m_sinkTag && m_sinkTag == m_current)
        m_sink->Characters(chars, length);
    if (!m_text && !(m_validator && !m_validation.empty()))
        return;
    // A character outside the basic plane can come in two pieces of character data: its first
    // half waits for the second.
    const XMLCh* from = chars;
    std::size_t count = length;
    if (m_pendingHalf) {
        const XMLCh pair[2] = {m_pendingHalf, chars[0]};
        const bool joined = chars[0] >= 0xDC00 && chars[0] <= 0xDFFF;
        m_pendingHalf = 0;
        AppendCharacters(pair, joined ? 2 : 1);
        from += joined ? 1 : 0;
        count -= joined ? 1 : 0;
    }
    if (count > 0 && from[count - 1] >= 0xD800 && from[count - 1] <= 0xDBFF) {
        m_pendingHalf = from[count - 1];
        --count;
    }
    if (count > 0)
        AppendCharacters(from, count);
}

void CTagSaxHandler::AppendCharacters(const XMLCh* chars, std::size_t length)
{
    if (m_text) {
        // White space that opens a piece is trimmed anyway: it never enters the text, so that a
        // long text is not moved to drop it.
        std::size_t skip = 0;
        if (m_text->size() == m_pieceStart)
            while (skip < length && (chars[skip] == u' ' || (chars[skip] >= u'\t' && chars[skip] <= u'\r')))
                ++skip;
        if (!m_roomReserved && m_text->size() >= LongText && m_bytesRead &&
            std::find(m_givenRoom.begin(), m_givenRoom.end(), m_text) == m_givenRoom.end()) {
            // Each character of the text comes from at least one byte of the file; the parser
            // has read a little ahead of this point.
            const unsigned long long rest = m_sourceBytes - std::min(m_sourceBytes, *m_bytesRead)
                                            + CSecureSAX2Reader::ReadAhead + length;
            if (rest < m_text->max_size() - m_text->size())
                MoveIntoRoom(*m_text, m_text->size() + static_cast<std::size_t>(rest));
            m_roomReserved = true;
            m_givenRoom.push_back(m_text);
        }
        AppendTranscodedXMLText(*m_text, chars + skip, length - skip);
    }
    if (m_validator && !m_validation.empty())
        AppendTranscodedXMLText(m_recordPiece, chars, length);
}

void CTagSaxHandler::EndCharacters()
{
    if (m_pendingHalf) {
        const XMLCh half = m_pendingHalf;
        m_pendingHalf = 0;
        AppendCharacters(&half, 1);
    }
    if (m_recordPiece.empty())
        return;
    // A piece of text that is not blank joins the validation record.
    if (m_validator && !m_validation.empty() &&
        !std::all_of(m_recordPiece.begin(), m_recordPiece.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
        CTagValidationInfo& info = m_validation.back();
        info.text += '>';
        info.text += m_recordPiece;
        info.hasContent = true;
    }
    m_recordPiece.clear();
}

void CTagSaxHandler::comment(const XMLCh* chars, const XMLSize_t length)
{
    m_divertAt = NoOffset;
    if (m_started || !m_comments)
        return;
    AppendTranscodedXMLText(*m_comments, chars, length);
    *m_comments += "\n";
}

void CTagSaxHandler::RecordDivertPoint()
{
    if (!m_offsets || m_validator)
        return;
    try {
        m_divertAt = m_offsets->getSrcOffset();
    } catch (const xercesc::XMLException&) {
        // The parser keeps no offsets for this file: its text is read by the parser.
        m_offsets = nullptr;
    }
}

std::string_view CTagSaxHandler::DivertedElementName() const
{
    return m_sink && !m_validator ? m_sink->ElementName() : std::string_view();
}

bool CTagSaxHandler::MayDivert(unsigned long long handedBytes)
{
    const bool exactlyThere = m_divertAt == handedBytes && m_sinkTag && m_sinkTag == m_current && !m_text &&
                              !m_validator && !m_skipDepth && m_depth == m_level;
    m_divertAt = NoOffset;
    return exactlyThere;
}

void CTagSaxHandler::Divert(const char* text, std::size_t length)
{
    if (m_sinkTag && m_sinkTag == m_current)
        m_sink->Characters(text, length);
}

void CTagSaxHandler::startPrefixMapping(const XMLCh* prefix, const XMLCh* uri)
{
    m_prefixes.emplace_back(prefix ? prefix : u"", uri ? uri : u"");
}

void CTagSaxHandler::endPrefixMapping(const XMLCh* prefix)
{
    const std::u16string_view name = prefix ? prefix : u"";
    for (auto it = m_prefixes.rbegin(); it != m_prefixes.rend(); ++it) {
        if (it->first == name) {
            m_prefixes.erase(std::next(it).base());
            break;
        }
    }
}

std::string_view CTagSaxHandler::ScannedElementName() const
{
    return m_store && !m_validator ? m_store->ScannedName() : std::string_view();
}

int CTagSaxHandler::MayScan(unsigned long long handedBytes)
{
    const bool exactlyThere =
        m_divertAt == handedBytes && m_store && !m_validator && m_deferDepth != 0 && m_deferDepth == m_depth;
    m_divertAt = NoOffset;
    return exactlyThere ? MaxDepth - m_depth : 0;
}

bool CTagSaxHandler::TakeScanned(const CXmlContentScanner& scanned)
{
    m_divertAt = NoOffset;
    if (!m_store || !m_deferDepth)
        return false;
    // The prefixes the content uses, as declared innermost, the default namespace's first: what
    // the store keeps to resolve its names again.
    m_usedPrefixes.clear();
    // The declaration of a prefix in scope; null for a prefix that is not. One found is used.
    const auto declarationOf = [this](std::string_view prefix) -> const std::pair<std::u16string, std::u16string>* {
        for (auto it = m_prefixes.rbegin(); it != m_prefixes.rend(); ++it) {
            if (it->first.size() == prefix.size() && std::equal(prefix.begin(), prefix.end(), it->first.begin())) {
                if (std::find(m_usedPrefixes.begin(), m_usedPrefixes.end(), &*it) == m_usedPrefixes.end())
                    m_usedPrefixes.push_back(&*it);
                return &*it;
            }
        }
        return nullptr;
    };
    declarationOf({});
    // The content is taken only when the parser would read it: each prefix in scope, and no two
    // prefixes of one namespace naming the same attribute of an element. A name without prefix
    // always resolves.
    std::vector<std::pair<const std::u16string*, std::string_view>> prefixed;
    for (const CXmlContentScanner::Item& item : scanned.Items()) {
        if (item.kind != CXmlContentScanner::Kind::Start)
            continue;
        if (item.prefix != 0 && !declarationOf(item.text.substr(0, item.prefix)))
            return false;
        prefixed.clear();
        for (std::size_t i = item.first; i < item.first + item.count; ++i) {
            const CXmlContentScanner::Attribute& attribute = scanned.Attributes()[i];
            if (attribute.prefix == 0)
                continue;
            const auto* declaration = declarationOf(attribute.qname.substr(0, attribute.prefix));
            if (!declaration)
                return false;
            const std::u16string* uri = &declaration->second;
            const std::string_view local = attribute.qname.substr(attribute.prefix + 1);
            for (const auto& [otherUri, otherLocal] : prefixed)
                if (*otherUri == *uri && otherLocal == local)
                    return false;
            prefixed.emplace_back(uri, local);
        }
    }
    m_store->Content(scanned.Content(), m_store->Scope(m_usedPrefixes));
    return true;
}

void CTagSaxHandler::NotScanned(unsigned long long offset, std::string_view reason)
{
    if (m_store)
        m_store->NotTakenFromBytes(offset, reason);
}
