#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CFormatElementCount.h"
#include "hl7model/CStrictSaxHandler.h"

#include <string>

namespace ZEVO::Xorlan {

// Recognition of the maker's XML files: PLAXEN_ECG, CHANNEL and FILE_NAME elements (any letter
// case), wherever they stand, the first of them wrapped in other elements too. The answer is
// settled at the first of each; what follows is not read. The PLAXEN_ECG elements are counted: a
// file that holds more than one is refused (see CFormatElementCount).
class CXorlanXMLVerifier final : public CStrictSaxHandler
{
public:
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;

    // PLAXEN_ECG, CHANNEL and FILE_NAME were all seen.
    bool IsValid() const { return m_plaxenEcg && m_channel && m_fileName; }
    // What the file lacks when IsValid() is false: "it has no ...".
    std::string Lacking() const;
    // The PLAXEN_ECG elements met so far.
    const InputPlugins::CFormatElementCount& FormatElements() const { return m_formatElements; }

private:
    bool m_plaxenEcg = false;
    bool m_channel = false;
    bool m_fileName = false;
    int m_depth = 0;
    InputPlugins::CFormatElementCount m_formatElements{{"PLAXEN_ECG"}};
};

} // namespace ZEVO::Xorlan
