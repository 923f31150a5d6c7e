#pragma once

#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanXMLVerifier.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/CStrictSaxHandler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZEVO {
template <class T>
class CDataChannel;
}

namespace ZEVO::Xorlan {

class CXorlanECGDocument;
class CXorlanSampleFilter;

// Reads a file of the maker's XML format element by element, wherever each element stands. The
// header pass fills the annotated ECG; the full pass fills the digitiser state and the leads of
// the document's first ECG, which must exist. A lead that cannot be read ends the parse with a
// std::runtime_error that names the channel and what is wrong with it.
//
// With a sample filter on the parser's bytes, the handler decodes the samples the filter took out
// from the file; when the filter lost a CHANNEL's samples, it ends the parse with CSamplesLost.
class CXorlanReaderSaxHandler final : public CStrictSaxHandler
{
public:
    CXorlanReaderSaxHandler(CXorlanECGDocument& document, bool headerOnly, CXorlanSampleFilter* samples = nullptr);
    // Stores the recording end that the channels read so far decided, also when the parse
    // ended early.
    ~CXorlanReaderSaxHandler() override;

    void startDocument() override;
    void endDocument() override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void characters(const XMLCh* chars, XMLSize_t length) override;

    // Recognition of what the pass read: a pass of the whole file that it does not find valid read
    // another file than the one recognised (one that took its name since), which is refused.
    const CXorlanXMLVerifier& Recognition() const { return m_recognition; }

private:
    bool HeaderElement(const XMLCh* name, const xercesc::Attributes& attributes);
    bool FullElement(const XMLCh* name, const xercesc::Attributes& attributes);
    void SetRecordingEnd(const xercesc::Attributes& attributes);
    void StoreRecordingEnd() noexcept;
    void ReadChannel(const xercesc::Attributes& attributes);

    CXorlanECGDocument& m_document; // not owned
    CXorlanSampleFilter* m_samples; // not owned; null when the parser has every byte
    int m_lead = 0;                 // 0 .. 11, I .. V6: the lead the traces and unnamed channels go to
    std::string m_start;            // recording date, then date and time, as the file writes them
    // Time stamps are decoded once per start, not once per channel (a file may hold very many):
    // m_start decoded, and the stored start read back; nothing when it could not be decoded.
    std::optional<std::optional<CFdaDateTime>> m_startTime;
    std::optional<std::optional<CFdaDateTime>> m_storedStart;
    // The end the last channel decided, stored once when the pass ends.
    std::optional<CFdaDateTime> m_end;
    bool m_xTracePending = false;
    bool m_yTracePending = false;
    bool m_headerOnly;
    int m_depth = 0;
    CXorlanXMLVerifier m_recognition;
};

} // namespace ZEVO::Xorlan
