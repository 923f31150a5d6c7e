#pragma once

#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <memory>
#include <string>

// A SAX2 reader for untrusted files: no validation, no schemas, no external DTD, no external
// entity of any kind (asking for one ends the parse), a small entity-expansion limit,
// namespaces on without prefix reporting. Files are read by path, never as URLs.
class CSecureSAX2Reader
{
public:
    // Throws std::runtime_error when the parser could not be initialised at load time.
    CSecureSAX2Reader();
    ~CSecureSAX2Reader();
    CSecureSAX2Reader(const CSecureSAX2Reader&) = delete;
    CSecureSAX2Reader& operator=(const CSecureSAX2Reader&) = delete;

    xercesc::SAX2XMLReader& Reader() { return *m_reader; }

    // Parses the local file; the parser's exceptions pass to the caller.
    void ParseFile(const char* path);
    // Bytes taken from the file so far; the parser reads ahead of its callbacks by at most
    // ReadAhead bytes.
    const unsigned long long* BytesRead() const { return &m_bytesRead; }
    static constexpr unsigned long long ReadAhead = 1 << 20;

    // Documents of this suite declare no entities; a few are tolerated.
    static constexpr XMLSize_t EntityExpansionLimit = 100;

private:
    class RefusingResolver final : public xercesc::EntityResolver
    {
    public:
        xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;
    };

    unsigned long long m_bytesRead = 0;
    xercesc::SecurityManager m_security;
    RefusingResolver m_resolver;
    std::unique_ptr<xercesc::SAX2XMLReader> m_reader;
};

// Call only inside a catch block of a parse: the reader's error text for the exception being
// handled. With runtimeErrorsOwnText, a std::runtime_error gives its own text (the HL7
// readers); otherwise it counts as unexpected (the vocabulary reader).
std::string DescribeParseFailure(const char* path, bool runtimeErrorsOwnText);

// Whether the parser was initialised when the library was loaded.
bool IsXMLParserInitialised();
