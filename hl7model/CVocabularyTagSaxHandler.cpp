/*
 * Builds code systems from SAX events. A start tag with a known name picks the string that the
 * following text goes to, text gathers in m_pending until the next tag, and the end tags of item
 * and CodeSystem copy the finished record into its parent. The text target points into
 * m_codeSystem or m_code, which are reset in place, so it stays valid between records.
 */
#include "hl7model/CVocabularyTagSaxHandler.h"

#include "hl7model/TranscodeXMLText.h"


#include <algorithm>

namespace ZEVO::VocabularyManagement {

namespace {

bool Is(const XMLCh* name, const char16_t* wanted)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(name)) == wanted;
}

} // namespace

CVocabularyTagSaxHandler::CVocabularyTagSaxHandler(CCodeSystemCollection& target) : m_target(target) {}

void CVocabularyTagSaxHandler::FlushText()
{
    // Text is appended, not assigned: an unknown element inside Name leaves the target alone, so
    // "A", the element, then "B" gives "AB". Blanks around other text are kept.
    if (m_textTarget && !std::all_of(m_pending.begin(), m_pending.end(), IsTextSpace))
        *m_textTarget += m_pending;
    m_pending.clear();
}

void CVocabularyTagSaxHandler::startDocument()
{
    m_codeSystem.clear();
    m_code = CCodedConcept();
    m_textTarget = nullptr;
    m_pending.clear();
    m_depth = 0;
    // Each parse replaces the former content; if it stops midway, the code systems already closed
    // remain.
    m_target.CodeSystems.clear();
}

void CVocabularyTagSaxHandler::endDocument()
{
    FlushText();
}

void CVocabularyTagSaxHandler::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                            const xercesc::Attributes&)
{
    CheckDepth(++m_depth);
    // Must come before the target changes, or the waiting text would land in the new element's
    // field.
    FlushText();
    if (Is(localname, u"CodeSystem")) {
        m_codeSystem.clear();
        m_code = CCodedConcept();
    } else if (Is(localname, u"OID")) {
        m_textTarget = &m_codeSystem.OID;
    } else if (Is(localname, u"Name")) {
        m_textTarget = &m_codeSystem.Name;
    } else if (Is(localname, u"description")) {
        m_textTarget = &m_codeSystem.description;
    } else if (Is(localname, u"Version")) {
        m_textTarget = &m_codeSystem.Version;
    } else if (Is(localname, u"item")) {
        m_code = CCodedConcept();
    } else if (Is(localname, u"code")) {
        m_textTarget = &m_code.code;
    } else if (Is(localname, u"displayName")) {
        m_textTarget = &m_code.displayName;
    } else if (Is(localname, u"code_description")) {
        m_textTarget = &m_code.description;
    }
}

void CVocabularyTagSaxHandler::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*)
{
    --m_depth;
    // Must come before the copies below, or text still waiting would be missing from the stored
    // record.
    FlushText();
    if (Is(localname, u"CodeSystem")) {
        m_target.CodeSystems.push_back(m_codeSystem);
        m_codeSystem.clear();
        m_code = CCodedConcept();
    } else if (Is(localname, u"item")) {
        m_codeSystem.Codes.push_back(m_code);
        m_code = CCodedConcept();
    }
}

void CVocabularyTagSaxHandler::characters(const XMLCh* chars, const XMLSize_t length)
{
    if (m_textTarget)
        AppendTranscodedXMLText(m_pending, chars, length);
}

} // namespace ZEVO::VocabularyManagement
