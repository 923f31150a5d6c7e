#include "hl7model/CTagSaxHandler.h"

#include "hl7model/CTag.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagValidator.h"
#include "hl7model/TranscodeXMLText.h"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include <algorithm>

namespace {

const XMLCh XsiNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
const XMLCh XsiTypeLocal[] = u"type";
const XMLCh XsiTypeQName[] = u"xsi:type";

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

void CTagSaxHandler::BeginText()
{
    m_text = (m_current && m_current->HasText()) ? m_current->GetText() : nullptr;
    m_pieceStart = m_text ? m_text->size() : 0;
}

void CTagSaxHandler::EndTextPiece()
{
    if (m_text)
        CloseTextPiece(*m_text, m_pieceStart);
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

void CTagSaxHandler::ReadAttributes(CTag* tag, const xercesc::Attributes& attrs)
{
    if (!tag)
        return;
    CTagAttributes attributes(tag);
    if (attributes.HasTypeDefinition()) {
        const XMLCh* type = attrs.getValue(XsiNamespace, XsiTypeLocal);
        if (!type)
            type = attrs.getValue(XsiTypeQName);
        attributes.Set_XSITYPE_Value(TranscodeXMLText(type, false));
    }
    const XMLSize_t count = attrs.getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
        const std::string name = TranscodeXMLText(attrs.getLocalName(i), false);
        const std::string value = TranscodeXMLText(attrs.getValue(i), true);
        attributes.SetValue(name, value);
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
    CTag* child = m_depth == m_level + 1 ? CTagChilds(m_current).GetAChild(m_name, -1) : nullptr;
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
    if (m_text)
        AppendTranscodedXMLText(*m_text, chars, length);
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
