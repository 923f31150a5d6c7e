#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/LogLevel.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/TranscodeXMLText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <filesystem>
#include <locale>
#include <new>
#include <system_error>

namespace ZEVO::InputPlugins {

std::string CVendorXmlVerifier::LocalName(const XMLCh* localname, const XMLCh* qname)
{
    if (localname && *localname)
        return TranscodeXMLText(localname, false);
    std::string name = TranscodeXMLText(qname, false);
    const std::size_t colon = name.rfind(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    return name;
}

void CVendorXmlVerifier::AppendCharacters(std::string& collected, const XMLCh* chars, XMLSize_t length)
{
    AppendTranscodedXMLText(collected, chars, length);
}

bool CVendorXmlVerifier::SameText(std::string_view a, std::string_view b)
{
    return boost::algorithm::iequals(a, b, std::locale::classic());
}

namespace {

// Empty when the path may be handed to the parser. A missing file is left to the parser, whose
// message names it; anything that exists but is not a regular file would block or never end.
std::string RefuseSpecialFile(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return {};
    return "'" + path + "' is not a regular file";
}

std::string ParseErrorText(const std::string& path, const std::string& message)
{
    return "Error during parsing: '" + path + "'\n Exception message is:\n" + message + "\n";
}

} // namespace

bool RecogniseVendorXml(const std::string& path, CVendorXmlVerifier& verifier, const VendorXmlRecognition& reader)
{
    std::string error;
    try {
        error = RefuseSpecialFile(path);
        if (error.empty()) {
            CSecureSAX2Reader parser;
            xercesc::SAX2XMLReader& sax = parser.Reader();
            sax.setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
            sax.setFeature(xercesc::XMLUni::fgXercesSchema, false);
            sax.setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
            sax.setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
            sax.setFeature(xercesc::XMLUni::fgXercesContinueAfterFatalError, true);
            sax.setFeature(xercesc::XMLUni::fgXercesSkipDTDValidation, true);
            sax.setContentHandler(&verifier);
            sax.setErrorHandler(&verifier);
            parser.ParseFile(path.c_str());
            if (verifier.IsValid())
                return true;
        }
    } catch (const xercesc::OutOfMemoryException&) {
        error = reader.outOfMemoryText;
    } catch (const std::bad_alloc&) {
        error = reader.outOfMemoryText;
    } catch (const xercesc::XMLException& e) {
        error = ParseErrorText(path, TranscodeXMLText(e.getMessage(), false));
    } catch (const xercesc::SAXException& e) {
        // A fatal well-formedness error, and an external entity the reader refuses.
        error = ParseErrorText(path, TranscodeXMLText(e.getMessage(), false));
    } catch (...) {
        error = "Unexpected exception";
    }
    PluginLog(Logging::WARNING, reader.logSource, reader.logLine, error);
    return false;
}

} // namespace ZEVO::InputPlugins
