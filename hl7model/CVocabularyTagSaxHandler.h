#pragma once

#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CStrictSaxHandler.h"

#include <string>

namespace ZEVO::VocabularyManagement {

// Fills a code-system collection from the customer vocabulary XML. Only element names
// (exact letter case) and character content count; the root and the nesting do not.
class CVocabularyTagSaxHandler : public CStrictSaxHandler
{
public:
    explicit CVocabularyTagSaxHandler(CCodeSystemCollection& target);

    void startDocument() override;
    void endDocument() override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attrs) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void characters(const XMLCh* chars, const XMLSize_t length) override;


private:
    // The text between two element events arrives in pieces (split at entity references and
    // comments); it is kept whole and reaches the text target unless it is all white space.
    void FlushText();

    CCodeSystemCollection& m_target;
    CCodeSystem m_codeSystem;
    CCodedConcept m_code;
    std::string* m_textTarget = nullptr;
    std::string m_pending;
    int m_depth = 0;
};

} // namespace ZEVO::VocabularyManagement
