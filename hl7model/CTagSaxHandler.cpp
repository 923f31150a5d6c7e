#include "hl7model/CTagSaxHandler.h"

#include "hl7model/AsciiText.h"
#include "hl7model/CMultiStruct.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagTextSink.h"
#include "hl7model/CTagValidator.h"
#include "hl7model/TranscodeXMLText.h"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include <algorithm>

namespace {

const XMLCh XsiNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
const XMLCh XsiTypeLocal[] = u"type";
const XMLCh XsiTypeQName[] = u"xsi:type";

// A text this long gets room for the rest of the file at once (waveform digits).
constexpr std::size_t LongText = std::size_t(1) << 20;

bool IsBlank(const XMLCh* chars, XMLSize_t length)
{
    return std::all_of(chars, chars + length,
                       [](XMLCh c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
}

} // namespace

void CTagSaxHandler::AttachTag(CTag* tag, int level)
{
    m_current = tag;
    m_level = level;
    BeginText();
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
        m_text->shrink_to_fit();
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

const std::string& CTagSaxHandler::NameOf(const TessarkPredefinedString& name)
{
    // Interned names never change or move while the library is loaded.
    const std::uint16_t id = name.id();
    if (id >= m_names.size())
        m_names.resize(std::size_t(id) + 1, nullptr);
    if (!m_names[id])
        m_names[id] = &name.str();
    return *m_names[id];
}

bool CTagSaxHandler::IsFixed(const std::string& attributeName)
{
    const auto known = m_fixed.find(attributeName);
    if (known != m_fixed.end())
        return known->second;
    const bool fixed = CTagAttributes::IsFixedAttribute(attributeName.c_str());
    m_fixed.emplace(attributeName, fixed);
    return fixed;
}

CTag* CTagSaxHandler::EnterableChild(const std::string& name)
{
    m_singleChilds.clear();
    m_current->GetSingleChilds(m_singleChilds);
    for (CTag* child : m_singleChilds)
        if (NameOf(child->GetTagName()) == name)
            return child;
    m_containers.clear();
    m_current->GetMultiChilds(m_containers);
    for (const CMultiStructBase* container : m_containers)
        if (NameOf(container->GetElementName()) == name)
            if (CTag* child = m_current->GetChildFromMultiStruct(container, -1))
                return child;
    return nullptr;
}

void CTagSaxHandler::ReadAttributes(CTag* tag, const xercesc::Attributes& attrs)
{
    if (!tag)
        return;
    // The attributes of a value typed by xsi:type depend on the type: set it first.
    if (tag->HasTypeDefinition()) {
        const XMLCh* type = attrs.getValue(XsiNamespace, XsiTypeLocal);
        if (!type)
            type = attrs.getValue(XsiTypeQName);
        if (std::string* definition = tag->GetTypeDefinition()) {
            // A type written with a prefix ("hl7:SLIST_PQ") is the type of its local part.
            *definition = TranscodeXMLText(type, false);
            if (const auto colon = definition->rfind(':'); colon != std::string::npos)
                definition->erase(0, colon + 1);
        }
    }
    m_attributes.clear();
    tag->GetAttributes(m_attributes);
    const XMLSize_t count = attrs.getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
        const std::string name = TranscodeXMLText(attrs.getLocalName(i), false);
        const std::string value = TranscodeXMLText(attrs.getValue(i), true);
        // The first attribute of that name, letter case aside, that is not a fixed one.
        for (const auto& [attributeName, place] : m_attributes) {
            if (EqualsIgnoringAsciiCase(attributeName, name) && !IsFixed(attributeName)) {
                place.Set(value);
                break;
            }
        }
        if (m_validator && !m_validation.empty())
            m_validation.back().text += " " + name + "=\"" + value + "\"";
    }
}

void CTagSaxHandler::setDocumentLocator(const xercesc::Locator* locator)
{
    m_locator = locator;
}

void CTagSaxHandler::startDocument()
{
    m_depth = 0;
    m_parents.clear();
    m_validation.clear();
    m_skipDepth = 0;
    m_sinkTag = nullptr;
}

void CTagSaxHandler::endDocument()
{
    m_started = false;
    m_depth = 0;
}

void CTagSaxHandler::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                  const xercesc::Attributes& attrs)
{
    ++m_depth;
    CheckDepth(m_depth);
    m_started = true;
    if (!m_current)
        return;
    if (m_skipDepth) {
        EndTextPiece();
        return;
    }
    m_name.clear();
    AppendTranscodedXMLText(m_name, localname, xercesc::XMLString::stringLen(localname));

    if (m_depth == m_level && m_name == static_cast<const std::string&>(m_current->GetTagName())) {
        if (m_validator)
            PushValidationRecord(m_name);
        ReadAttributes(m_current, attrs);
        BeginText();
        return;
    }

    EndTextPiece();
    // Children are entered only one level below the current tag's own element; anything
    // else is an unknown element, skipped with its subtree.
    CTag* child = m_depth == m_level + 1 ? EnterableChild(m_name) : nullptr;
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
    }
}

void CTagSaxHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*)
{
    if (m_current) {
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
            const std::string& name = m_current->GetTagName();
            if (m_validator && !m_validation.empty()) {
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
    if (length == 0 || !m_current)
        return;
    if (m_sinkTag && m_sinkTag == m_current)
        m_sink->Characters(chars, length);
    if (m_text) {
        if (!m_roomReserved && m_text->size() >= LongText && m_bytesRead) {
            // Each character of the text comes from at least one byte of the file; the parser
            // has read a little ahead of this point.
            const unsigned long long rest = m_sourceBytes - std::min(m_sourceBytes, *m_bytesRead)
                                            + CSecureSAX2Reader::ReadAhead + length;
            if (rest < m_text->max_size() - m_text->size())
                m_text->reserve(m_text->size() + static_cast<std::size_t>(rest));
            m_roomReserved = true;
        }
        AppendTranscodedXMLText(*m_text, chars, length);
    }
    if (m_validator && !m_validation.empty() && !IsBlank(chars, length)) {
        CTagValidationInfo& info = m_validation.back();
        info.text += ">";
        AppendTranscodedXMLText(info.text, chars, length);
        info.hasContent = true;
    }
}

void CTagSaxHandler::comment(const XMLCh* chars, const XMLSize_t length)
{
    if (m_started || !m_comments)
        return;
    AppendTranscodedXMLText(*m_comments, chars, length);
    *m_comments += "\n";
}
