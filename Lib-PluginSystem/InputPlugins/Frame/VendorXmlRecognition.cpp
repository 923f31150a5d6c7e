#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CFilteredMarkup.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CFormatElementCount.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/DomSaxReplay.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/CReadOnlyFile.h"
#include "core/CXmlDomDocument.h"
#include "core/FileSystem.h"
#include "core/LogLevel.h"
#include "ecgmodel/RecognitionNotes.h"
#include "hl7model/AsciiText.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/TranscodeXMLText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>
#include <new>
#include <stdexcept>
#include <string>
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

std::string HasNo(std::initializer_list<std::pair<bool, std::string>> things)
{
    std::vector<const std::string*> missing;
    for (const auto& [seen, name] : things)
        if (!seen)
            missing.push_back(&name);
    std::string text = "it has";
    for (std::size_t k = 0; k < missing.size(); ++k)
        text += (k == 0 ? " no " : k + 1 == missing.size() ? " and no " : ", no ") + *missing[k];
    return text;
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

bool IsNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '<';
}

} // namespace

namespace {

// Where a document type declaration whose text starts at `from` ends (the index of its '>'), when
// it has no internal subset and ends within the text; npos otherwise. Quoted literals may hold
// '[' and '>'.
std::size_t DeclarationEnd(std::string_view text, std::size_t from)
{
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            return std::string_view::npos;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// What bytes may hold, looked at as MayHoldElementNamed does.
struct NameScan
{
    // Bit k: names[k] may be an element's name.
    unsigned mayHold = 0;
    // Whether the bytes looked at were all the file's.
    bool whole = true;
};

// Looks at a file's bytes piece by piece (see Core::CReadOnlyFile::LookThrough) for the names an
// element may have. Every element starts with '<' and its name, perhaps after a prefix: each '<' of
// the text is looked at, whatever it stands in (a comment or a value only makes the answer "may").
// The look ends once enough(bits) is true of the names found so far.
class CElementNameLook
{
public:
    // A markup name longer than this is not followed to its end: the file may hold the element.
    static constexpr std::size_t LongestName = 1 << 12;

    CElementNameLook(const std::vector<std::string_view>& names, std::function<bool(unsigned)> enough)
        : m_names(names), m_all((1u << names.size()) - 1), m_enough(std::move(enough))
    {
    }

    bool operator()(std::string_view text, const Core::CReadOnlyFile::Piece& piece, std::size_t& kept)
    {
        if (piece.last)
            m_scan.whole = piece.fileEnds;
        if (piece.first) {
            const std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
            if (text.size() < start + 2 || text[start] != '<' || text[start + 1] == '\0')
                return MayHoldAll();
        }
        std::size_t at = text.find('<');
        while (at != std::string_view::npos) {
            std::size_t end = at + 1;
            while (end < text.size() && !IsNameEnd(text[end]))
                ++end;
            if (end == text.size() && !piece.last) {
                // The name goes on in the next piece.
                if (end - at > LongestName)
                    return MayHoldAll();
                break;
            }
            std::string_view markup = text.substr(at + 1, end - at - 1);
            if (!markup.empty() && markup[0] == '!' && EqualsIgnoringAsciiCase(markup.substr(0, 8), "!doctype")) {
                // A declaration that only names an external DTD adds no element: that DTD is never
                // loaded. An internal subset may declare entities that build any name, and a
                // declaration that goes on past these bytes is not followed.
                const std::size_t close = DeclarationEnd(text, at + 9);
                if (close == std::string_view::npos)
                    return MayHoldAll();
                at = text.find('<', close);
                continue;
            }
            const std::size_t colon = markup.rfind(':');
            const std::string_view local = colon == std::string_view::npos ? markup : markup.substr(colon + 1);
            for (std::size_t k = 0; k < m_names.size(); ++k)
                if (EqualsIgnoringAsciiCase(local, m_names[k]))
                    m_scan.mayHold |= 1u << k;
            if (m_enough(m_scan.mayHold))
                return true;
            at = text.find('<', end);
        }
        kept = at == std::string_view::npos ? 0 : text.size() - at;
        return false;
    }

    // What the look found; every name where it could not look.
    NameScan Found(bool failed) const { return failed ? NameScan{m_all, true} : m_scan; }

private:
    bool MayHoldAll()
    {
        m_scan.mayHold = m_all;
        return true;
    }

    const std::vector<std::string_view>& m_names;
    unsigned m_all;
    std::function<bool(unsigned)> m_enough;
    NameScan m_scan;
};

// The names the file at path may hold, looked at from its start up to most bytes (its first piece
// firstPiece bytes), until enough(bits) settles the question.
NameScan ScanElementNames(const std::string& path, const std::vector<std::string_view>& names, std::uint64_t most,
                          std::size_t firstPiece, std::function<bool(unsigned)> enough)
{
    // Anything but a regular file (a pipe would block the open) is left to the parse, which
    // refuses it with its reason.
    Core::CReadOnlyFile in;
    if (!in.OpenRegular(path))
        return CElementNameLook(names, enough).Found(true);
    Core::CReadOnlyFile::PieceSizes sizes;
    sizes.first = firstPiece;
    sizes.piece = 1 << 16;
    // The start of a name cut off by the end of a piece is kept before the next piece.
    sizes.mostKept = CElementNameLook::LongestName + 1;
    sizes.most = most;
    // Where only a head is looked at, the file goes on when one more byte can be read.
    sizes.askEnd = most != std::numeric_limits<std::uint64_t>::max();
    CElementNameLook look(names, std::move(enough));
    const bool failed = in.LookThrough(sizes, std::ref(look)).failed;
    return look.Found(failed);
}

// The same for a file's first bytes as a read of it kept them (whole: they are all of it).
NameScan ScanHeadNames(std::string_view head, bool whole, const std::vector<std::string_view>& names)
{
    CElementNameLook look(names, [](unsigned) { return false; });
    Core::CReadOnlyFile::Piece piece;
    piece.first = piece.last = true;
    piece.fileEnds = whole;
    std::size_t kept = 0;
    look(head, piece, kept);
    return look.Found(false);
}

// The names of recognition's look at a file's head: the format's root elements, then requiredName.
std::vector<std::string_view> HeadNames(const VendorXmlRecognition& reader)
{
    std::vector<std::string_view> names(reader.rootNames.begin(), reader.rootNames.end());
    if (reader.requiredName)
        names.emplace_back(reader.requiredName);
    return names;
}

// Whether a long file's head (of HeadBytes) names none of the format's root elements: recognition
// refuses such a file unparsed, and a read refuses it as recognition does.
bool HeadNamesNoRoot(const NameScan& head, const VendorXmlRecognition& reader)
{
    const unsigned roots = (1u << reader.rootNames.size()) - 1;
    return !reader.rootNames.empty() && !head.whole && (head.mayHold & roots) == 0;
}

// Whether the reader refuses the file for what its head shows, before any parse: a file longer
// than HeadBytes whose head names no root element of the format, or a shorter one that cannot hold
// requiredName. A day-long recording of another format is then not read to its end by every
// reader that does not take it, while a file of the format that wraps its root element in others
// is taken as long as the root element starts in the head.
bool RefusedFromHead(const std::string& path, const VendorXmlRecognition& reader)
{
    if (reader.rootNames.empty())
        return reader.requiredName && !MayHoldElementNamed(path, reader.requiredName);
    const std::vector<std::string_view> names = HeadNames(reader);
    const unsigned all = (1u << names.size()) - 1;
    const NameScan head =
        ScanElementNames(path, names, HeadBytes, HeadBytes, [all](unsigned mayHold) { return mayHold == all; });
    if (!head.whole)
        return HeadNamesNoRoot(head, reader);
    return reader.requiredName && (head.mayHold & (1u << reader.rootNames.size())) == 0;
}

} // namespace

bool MayHoldElementNamed(const std::string& path, std::string_view name)
{
    return name.empty() || MayHoldElementsNamed(path, {name});
}

bool MayHoldElementsNamed(const std::string& path, const std::vector<std::string_view>& names)
{
    const unsigned all = (1u << names.size()) - 1;
    // A file of the reader's shows the names in its first bytes, which its parse reads again.
    return ScanElementNames(path, names, std::numeric_limits<std::uint64_t>::max(), 1 << 12,
                            [all](unsigned mayHold) { return mayHold == all; })
               .mayHold == all;
}

namespace {

class CNestedTooDeep : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Hands every content callback on to the verifier, counts the format's elements (see
// CFormatElementCount), and ends the pass at an element nested deeper than the bound (0: none)
// before the parser goes on (a deep enough nesting would take the parser more memory than the
// file's size many times over).
class CFormatPassHandler final : public xercesc::ContentHandler
{
public:
    CFormatPassHandler(xercesc::ContentHandler& target, unsigned maxDepth, CFormatElementCount& elements)
        : m_target(target), m_maxDepth(maxDepth), m_elements(elements)
    {
    }

    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override
    {
        if (++m_depth > m_maxDepth && m_maxDepth > 0)
            throw CNestedTooDeep("its elements are nested deeper than " + std::to_string(m_maxDepth) + " levels");
        m_elements.Take(localname, qname);
        m_target.startElement(uri, localname, qname, attributes);
    }
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override
    {
        --m_depth;
        m_target.endElement(uri, localname, qname);
    }
    void characters(const XMLCh* chars, const XMLSize_t length) override { m_target.characters(chars, length); }
    void ignorableWhitespace(const XMLCh* chars, const XMLSize_t length) override
    {
        m_target.ignorableWhitespace(chars, length);
    }
    void processingInstruction(const XMLCh* target, const XMLCh* data) override
    {
        m_target.processingInstruction(target, data);
    }
    void setDocumentLocator(const xercesc::Locator* locator) override { m_target.setDocumentLocator(locator); }
    void startDocument() override { m_target.startDocument(); }
    void endDocument() override { m_target.endDocument(); }
    void startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) override { m_target.startPrefixMapping(prefix, uri); }
    void endPrefixMapping(const XMLCh* prefix) override { m_target.endPrefixMapping(prefix); }
    void skippedEntity(const XMLCh* name) override { m_target.skippedEntity(name); }

private:
    xercesc::ContentHandler& m_target;
    unsigned m_maxDepth;
    CFormatElementCount& m_elements;
    unsigned m_depth = 0;
};

// A file that showed itself to be the reader's before its parse failed is the reader's to refuse:
// the parser's reason is the one the user sees.
void NoteBrokenFileOfTheReader(const std::string& path, const CVendorXmlVerifier& verifier, const std::string& error)
{
    if (verifier.IsValid())
        RecognitionNotes::NoteRefusal(path, error);
}

} // namespace

bool RecogniseVendorXml(const std::string& path, CVendorXmlVerifier& verifier, const VendorXmlRecognition& reader)
{
    std::string error;
    try {
        error = RefuseSpecialFile(path);
        if (error.empty() && RefusedFromHead(path, reader)) {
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
            CFormatElementCount elements(reader.rootNames);
            CFormatPassHandler pass(verifier, reader.maxDepth, elements);
            sax.setContentHandler(&pass);
            sax.setErrorHandler(&verifier);
            std::unique_ptr<CWaveformFilter> filter;
            // The markup the filter passes on, kept for the reading of a file the reader takes.
            const Core::FileStamp stamp = Core::StampOf(path);
            std::string markup;
            bool keeping = stamp.exists, ended = false;
            if (reader.waveforms) {
                // What was kept of an earlier state of the file must not outlive this reading.
                CFilteredMarkup::Keep(nullptr);
                filter = std::make_unique<CWaveformFilter>(*reader.waveforms);
                parser.FilterBytesWith(
                    [&](char* bytes, std::size_t length) {
                        ended = length == 0;
                        const std::size_t kept = filter->Filter(bytes, length);
                        keeping = keeping && filter->Followed() && markup.size() + kept <= CFilteredMarkup::LongestMarkup;
                        if (keeping)
                            markup.append(bytes, kept);
                        else
                            std::string().swap(markup);
                        return kept;
                    },
                    CWaveformFilter::Room);
            }
            parser.ParseFile(path.c_str());
            if (filter && !filter->Followed())
                PluginLog(Logging::FINE, reader.logSource, reader.logLine,
                          "The waveform filter " + filter->Stop().Describe() + " of '" + path + "'");
            const std::string reason = verifier.RefusalReason();
            if (verifier.IsValid() || !reason.empty()) {
                // The file is the reader's. One that holds more than one recording is refused for
                // that first: what the verifier finds wrong may come of the mix (channels of
                // two recordings that differ).
                error = elements.Refusal(path);
                if (error.empty() && verifier.IsValid()) {
                    if (filter && keeping && ended && Core::StampOf(path).IsSameState(stamp))
                        CFilteredMarkup::Keep(
                            std::make_shared<const CFilteredMarkup>(path, stamp, std::move(markup), *filter));
                    return true;
                }
                if (error.empty())
                    error = "'" + path + "' cannot be read: " + reason;
                // The reason the user sees.
                RecognitionNotes::NoteRefusal(path, error);
            }
        }
    } catch (const xercesc::OutOfMemoryException&) {
        error = reader.outOfMemoryText;
    } catch (const std::bad_alloc&) {
        error = reader.outOfMemoryText;
    } catch (const xercesc::XMLException& e) {
        error = ParseErrorText(path, TranscodeXMLText(e.getMessage(), false));
        NoteBrokenFileOfTheReader(path, verifier, error);
    } catch (const xercesc::SAXException& e) {
        // A fatal well-formedness error (a file cut short among them), and an external entity the
        // reader refuses.
        error = ParseErrorText(path, TranscodeXMLText(e.getMessage(), false));
        NoteBrokenFileOfTheReader(path, verifier, error);
    } catch (const CNestedTooDeep& e) {
        error = "'" + path + "' cannot be read: " + e.what();
        RecognitionNotes::NoteRefusal(path, error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unexpected exception";
    }
    PluginLog(Logging::WARNING, reader.logSource, reader.logLine, error);
    return false;
}

namespace {

bool IsRootName(std::string_view name, const VendorXmlRecognition& reader)
{
    return std::any_of(reader.rootNames.begin(), reader.rootNames.end(),
                       [&](const std::string& root) { return EqualsIgnoringAsciiCase(name, root); });
}

std::string RootNamesText(const VendorXmlRecognition& reader)
{
    return CFormatElementCount::NamesText(reader.rootNames);
}

std::string NotOfFormatText(const std::string& path, const VendorXmlRecognition& reader)
{
    return "'" + path + "' is not a " + reader.formatText + " file: ";
}

} // namespace

void RequireRecognised(const Core::CXmlDomDocument& document, const std::string& path,
                       const VendorXmlRecognition& reader, const FileHead* head)
{
    CFormatElementCount elements(reader.rootNames);
    if (reader.newVerifier) {
        const std::unique_ptr<CVendorXmlVerifier> verifier = reader.newVerifier();
        CFormatPassHandler pass(*verifier, 0, elements);
        ReplayAsSax(document, pass);
        const std::string reason = verifier->RefusalReason();
        if ((verifier->IsValid() || !reason.empty()) && elements.Count() > 1)
            throw std::runtime_error(elements.Refusal(path));
        if (!verifier->IsValid()) {
            if (!reason.empty())
                throw std::runtime_error("'" + path + "' cannot be read: " + reason);
            throw std::runtime_error(NotOfFormatText(path, reader) + verifier->Lacking());
        }
    } else {
        xercesc::DefaultHandler none;
        CFormatPassHandler pass(none, 0, elements);
        ReplayAsSax(document, pass);
    }
    if (head && HeadNamesNoRoot(ScanHeadNames(head->bytes, head->whole, HeadNames(reader)), reader))
        throw std::runtime_error(NotOfFormatText(path, reader) + "its first " + std::to_string(HeadBytes) +
                                 " bytes name no " + RootNamesText(reader) + " element");
    if (const std::string refusal = elements.Refusal(path); !refusal.empty())
        throw std::runtime_error(refusal);
}

Core::CXmlDomNode FormatElement(const Core::CXmlDomDocument& document, const VendorXmlRecognition& reader)
{
    const Core::CXmlDomNode root = document.documentElement();
    if (!root || IsRootName(root.baseName(), reader))
        return root;
    for (const Core::CXmlDomNode& element : root.getElementsByTagName("*"))
        if (IsRootName(element.baseName(), reader))
            return element;
    return root;
}

std::string FormatElementWrittenOtherwise(const Core::CXmlDomDocument& document, const VendorXmlRecognition& reader)
{
    const Core::CXmlDomNode element = FormatElement(document, reader);
    if (!element)
        return {};
    const std::string written = element.baseName();
    for (const std::string& name : reader.rootNames) {
        if (written == name)
            return {};
        if (EqualsIgnoringAsciiCase(written, name))
            return "the reader reads the element " + name + ", which the file writes " + written;
    }
    return {};
}

void RequireFormatHead(std::string_view head, const std::string& path, const std::string& parseReason,
                       const VendorXmlRecognition& reader)
{
    if (reader.rootNames.empty())
        return;
    const std::string_view start = head.substr(0, 4);
    const bool utf16 = start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF" ||
                       start.find('\0') != std::string_view::npos;
    if (utf16)
        return;
    // A text of markup begins with it, after a byte-order mark and white space at most.
    const std::size_t first = head.find_first_not_of(" \t\r\n", head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
    const bool markup = first != std::string_view::npos && head[first] == '<';
    for (std::size_t at = markup ? first : std::string_view::npos; at != std::string_view::npos;
         at = head.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < head.size() && !IsNameEnd(head[end]))
            ++end;
        std::string_view name = head.substr(at + 1, end - at - 1);
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        // A name cut off where the head was cut off may go on as a root element's.
        if (IsRootName(name, reader) || (end == head.size() && head.size() >= HeadBytes))
            return;
    }
    throw std::runtime_error(NotOfFormatText(path, reader) + "its head names no " + RootNamesText(reader) +
                             " element: " + parseReason);
}

void FileHead::Take(const char* read, std::size_t length)
{
    const std::size_t room = HeadBytes - std::min(bytes.size(), HeadBytes);
    bytes.append(read, std::min(length, room));
    whole = whole && length <= room;
}

bool LoadVendorFile(Core::CXmlDomDocument& document, const std::string& path, const VendorXmlRecognition& reader)
{
    Core::CReadOnlyFile file;
    FileHead head;
    const auto readKeepingHead = [&](char* buffer, int length) {
        const std::int64_t read = file.Read(buffer, static_cast<std::size_t>(length));
        if (read > 0)
            head.Take(buffer, static_cast<std::size_t>(read));
        return static_cast<int>(read);
    };
    // What is not a regular file is left to the parser, whose reason names it.
    const bool loaded = file.OpenRegular(path) ? document.load(path, readKeepingHead) : document.load(path);
    if (loaded) {
        RequireRecognised(document, path, reader, &head);
        return true;
    }
    if (!head.bytes.empty())
        RequireFormatHead(head.bytes, path, document.parseErrorReason(), reader);
    return false;
}

} // namespace ZEVO::InputPlugins
