#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/LogLevel.h"
#include "hl7model/AsciiText.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/TranscodeXMLText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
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

struct ClosingFile
{
    std::FILE* file;
    ~ClosingFile()
    {
        if (file)
            std::fclose(file);
    }
};

bool IsNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '<';
}

} // namespace

bool MayHoldElementNamed(const std::string& path, std::string_view name)
{
    if (name.empty())
        return true;
    const ClosingFile file{std::fopen(path.c_str(), "rbe")};
    if (!file.file)
        return true;
    // Every element starts with '<' and its name, perhaps after a prefix: each '<' of the text
    // is looked at, whatever it stands in (a comment or a value only makes the answer "may").
    constexpr std::size_t PieceSize = 1 << 16;
    // A markup name longer than this is not followed to its end: the file may hold the element.
    constexpr std::size_t LongestName = 1 << 12;
    // The start of a name cut off by the end of a piece is kept before the next piece.
    const std::unique_ptr<char[]> buffer(new char[LongestName + 1 + PieceSize]);
    std::size_t carried = 0;
    bool first = true;
    bool last = false;
    while (!last) {
        // A piece is read whole unless the file ends first.
        const std::size_t filled = std::fread(buffer.get() + carried, 1, PieceSize, file.file);
        if (std::ferror(file.file))
            return true;
        last = filled < PieceSize;
        const std::string_view text(buffer.get(), carried + filled);
        if (first) {
            first = false;
            const std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
            if (text.size() < start + 2 || text[start] != '<' || text[start + 1] == '\0')
                return true;
        }
        std::size_t at = text.find('<');
        while (at != std::string_view::npos) {
            std::size_t end = at + 1;
            while (end < text.size() && !IsNameEnd(text[end]))
                ++end;
            if (end == text.size() && !last) {
                // The name goes on in the next piece.
                if (end - at > LongestName)
                    return true;
                break;
            }
            std::string_view markup = text.substr(at + 1, end - at - 1);
            if (!markup.empty() && markup[0] == '!' && EqualsIgnoringAsciiCase(markup.substr(0, 8), "!doctype"))
                return true;
            const std::size_t colon = markup.rfind(':');
            if (EqualsIgnoringAsciiCase(colon == std::string_view::npos ? markup : markup.substr(colon + 1), name))
                return true;
            at = text.find('<', end);
        }
        carried = at == std::string_view::npos ? 0 : text.size() - at;
        std::memmove(buffer.get(), text.data() + text.size() - carried, carried);
    }
    return false;
}

bool RecogniseVendorXml(const std::string& path, CVendorXmlVerifier& verifier, const VendorXmlRecognition& reader)
{
    std::string error;
    try {
        error = RefuseSpecialFile(path);
        if (error.empty() && reader.requiredName && !MayHoldElementNamed(path, reader.requiredName)) {
            PluginLog(Logging::WARNING, reader.logSource, reader.logLine, "");
            return false;
        }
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
            std::unique_ptr<CWaveformFilter> filter;
            if (reader.waveforms) {
                filter = std::make_unique<CWaveformFilter>(*reader.waveforms);
                parser.FilterBytesWith([&filter](char* bytes, std::size_t length) { return filter->Filter(bytes, length); },
                                       CWaveformFilter::Room);
            }
            parser.ParseFile(path.c_str());
            if (filter && !filter->Followed())
                PluginLog(Logging::FINE, reader.logSource, reader.logLine,
                          "The waveform filter " + filter->Stop().Describe() + " of '" + path + "'");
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
