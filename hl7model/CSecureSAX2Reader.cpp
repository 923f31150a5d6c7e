#include "hl7model/CSecureSAX2Reader.h"

#include "hl7model/TranscodeXMLText.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>
#include <stdexcept>

using namespace xercesc;

namespace {

// The file's own stream, counting the bytes handed to the parser.
class CountingInputStream final : public BinInputStream
{
public:
    CountingInputStream(BinInputStream* stream, unsigned long long& count) : m_stream(stream), m_count(count) {}
    XMLFilePos curPos() const override { return m_stream->curPos(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        const XMLSize_t read = m_stream->readBytes(toFill, maxToRead);
        m_count += read;
        return read;
    }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }

private:
    std::unique_ptr<BinInputStream> m_stream;
    unsigned long long& m_count;
};

class CountingFileInputSource final : public LocalFileInputSource
{
public:
    CountingFileInputSource(const XMLCh* path, unsigned long long& count) : LocalFileInputSource(path), m_count(count) {}
    BinInputStream* makeStream() const override
    {
        BinInputStream* stream = LocalFileInputSource::makeStream();
        return stream ? new CountingInputStream(stream, m_count) : nullptr;
    }

private:
    unsigned long long& m_count;
};

} // namespace

xercesc::InputSource* CSecureSAX2Reader::RefusingResolver::resolveEntity(const XMLCh*, const XMLCh* systemId)
{
    const std::u16string message =
        u"External entities are not read: " + std::u16string(reinterpret_cast<const char16_t*>(systemId ? systemId : u""));
    throw SAXException(reinterpret_cast<const XMLCh*>(message.c_str()));
}

CSecureSAX2Reader::CSecureSAX2Reader()
{
    if (!IsXMLParserInitialised())
        throw std::runtime_error("The XML parser is not initialised");
    m_security.setEntityExpansionLimit(EntityExpansionLimit);
    m_reader.reset(XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager));
    m_reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    m_reader->setFeature(XMLUni::fgXercesDynamic, false);
    m_reader->setFeature(XMLUni::fgXercesSchema, false);
    m_reader->setFeature(XMLUni::fgXercesSchemaFullChecking, false);
    m_reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    m_reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    m_reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    m_reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    m_reader->setProperty(XMLUni::fgXercesSecurityManager, &m_security);
    m_reader->setEntityResolver(&m_resolver);
}

CSecureSAX2Reader::~CSecureSAX2Reader() = default;

void CSecureSAX2Reader::ParseFile(const char* path)
{
    const std::u16string name = ToXMLText(path);
    m_bytesRead = 0;
    CountingFileInputSource source(reinterpret_cast<const XMLCh*>(name.c_str()), m_bytesRead);
    m_reader->parse(source);
}

std::string DescribeParseFailure(const char* path, bool runtimeErrorsOwnText)
{
    const std::string opening =
        std::string("Error during parsing: '") + (path ? path : "") + "'\n Exception message is:\n";
    try {
        throw;
    } catch (const OutOfMemoryException&) {
        return "CTessark_IO::ReadXML\nOut Of Memory Exception\n";
    } catch (const XMLException& e) {
        return opening + TranscodeXMLText(e.getMessage(), false) + "\n";
    } catch (const SAXException& e) {
        return opening + TranscodeXMLText(e.getMessage(), false) + "\n";
    } catch (const std::bad_alloc&) {
        return "CTessark_IO::ReadXML\nOut Of Memory Exception\n";
    } catch (const std::runtime_error& e) {
        if (runtimeErrorsOwnText)
            return opening + e.what();
        return opening + " Unexpected exception";
    } catch (...) {
        return opening + " Unexpected exception";
    }
}
