#include "hl7model/CTessark_IO.h"

#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CBriefTagSaxHandler.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CTagElement.h"
#include "hl7model/CTagSaxHandler.h"
#include "hl7model/CTagValidator.h"
#include "hl7model/ReplaceFileContents.h"

#include <xercesc/sax2/SAX2XMLReader.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

const char* const DefaultProducerName = "Tessark";

// The full read takes character data in pieces of at most this many characters (the parser's
// own default is a million): the parser's buffer then stays in the processor's cache while a long
// waveform text is copied out of it. The text read is the same whatever the size.
constexpr XMLSize_t CharacterPiece = 64 * 1024;

// An annotated ECG's attribute values are codes, identifiers, times and numbers: one longer than
// this is no value of the format, and the file is refused before the parser takes it in.
constexpr std::size_t LongestAttributeValue = 1 << 20;

// Length of the well-formed UTF-8 sequence at text[i] that XML 1.0 can carry, or 0.
std::size_t WritableSequenceLength(const std::string& text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
        return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    std::size_t length = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) { length = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { length = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { length = 4; cp = c & 0x07; }
    else return 0;
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return length;
}

// The tree should hold UTF-8 only; a byte sequence that is not UTF-8, or a character that XML
// 1.0 cannot carry, would make the written file unreadable, so each becomes U+FFFD.
void MakeWritable(std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = WritableSequenceLength(text, i);
        if (length == 0)
            break;
        i += length;
    }
    if (i == text.size())
        return;
    std::string clean = text.substr(0, i);
    while (i < text.size()) {
        const std::size_t length = WritableSequenceLength(text, i);
        if (length == 0) {
            clean += "\xEF\xBF\xBD";
            ++i;
        } else {
            clean.append(text, i, length);
            i += length;
        }
    }
    text = std::move(clean);
}

// The header comment block: tabs removed, every line break followed by five blanks and a tab.
// A "--", which may not stand inside an XML comment, is parted by a blank.
std::string CommentBlock(const std::string& comments)
{
    std::string block = "<!--\n     \t";
    for (char c : comments) {
        if (c == '\t')
            continue;
        if (c == '-' && block.back() == '-')
            block += ' ';
        block += c;
        if (c == '\n')
            block += "     \t";
    }
    block += "\n-->\n";
    return block;
}

} // namespace

CTessark_IO::CTessark_IO(CAnnotatedECG* document, const char* producerName)
    : m_document(document), m_producerName(producerName ? producerName : DefaultProducerName)
{
}

bool CTessark_IO::ReadXML(const char* fileName, bool keepComments, CTagValidator* validator)
{
    if (m_document)
        m_document->Clean();
    bool ok = false;
    try {
        CSecureSAX2Reader parser;
        CTagSaxHandler handler;
        parser.Reader().setContentHandler(&handler);
        parser.Reader().setErrorHandler(&handler);
        parser.Reader().setInputBufferSize(CharacterPiece);
        parser.LimitAttributeValues(LongestAttributeValue);
        if (keepComments && m_document) {
            parser.Reader().setLexicalHandler(&handler);
            handler.AttachCommentBlock(&m_document->headerComment2);
        }
        if (m_document)
            handler.AttachTag(m_document, 1);
        handler.AttachTextSink(m_textSink);
        if (!validator)
            handler.AttachSubtreeStore(m_subtreeStore);
        if ((m_textSink || m_subtreeStore) && !validator) {
            // The sink's text, and the content of the subtrees the store keeps, come straight from
            // the file's bytes wherever the handler can show that the parser stands at their start.
            handler.AttachOffsets(&parser.Reader());
            parser.DivertTextTo(handler);
        }
        std::error_code sizeError;
        const auto bytes = std::filesystem::file_size(fileName ? fileName : "", sizeError);
        if (!sizeError)
            handler.AttachSource(parser.BytesRead(), bytes);
        if (validator) {
            handler.AttachValidator(validator);
            validator->StartValidation(m_document);
        }
        try {
            parser.ParseFile(fileName);
            ok = true;
        } catch (...) {
            m_lastError = DescribeParseFailure(fileName, true);
        }
    } catch (...) {
        m_lastError = DescribeParseFailure(fileName, true);
    }
    if (validator)
        validator->EndValidation();
    return ok;
}

bool CTessark_IO::BriefReadXML(const char* fileName, const std::vector<std::string>& paths)
{
    BriefReadControl control;
    return BriefReadXML(fileName, paths, control);
}

bool CTessark_IO::BriefReadXML(const char* fileName, const std::vector<std::string>& paths, BriefReadControl& control)
{
    control.rootName.clear();
    control.counted = 0;
    if (!m_document)
        return false;
    m_document->Clean();
    std::optional<CBriefTagSaxHandler> handler;
    // Recognition and the header read of every file each make a parser: one made on this thread
    // is kept for the next brief read. A parse that failed leaves its parser to be thrown away.
    thread_local std::unique_ptr<CSecureSAX2Reader> spareParser;
    std::unique_ptr<CSecureSAX2Reader> owned = std::move(spareParser);
    try {
        if (!owned)
            owned = std::make_unique<CSecureSAX2Reader>();
        CSecureSAX2Reader& parser = *owned;
        const std::shared_ptr<const CBriefTagSaxHandler::Plan> plan =
            CBriefTagSaxHandler::PlanFor(paths, control.countedPath);
        handler.emplace(plan);
        parser.Reader().setContentHandler(&*handler);
        parser.Reader().setErrorHandler(&*handler);
        handler->Attach_Tessark(m_document);
        handler->SettleWhen(control.settled);
        parser.LimitAttributeValues(LongestAttributeValue);
        // No wanted or counted path leads into any other element's content (waveform digits,
        // annotation sets): the parser passes over it. A wanted element that holds text is read
        // whole, for the text of its children.
        using Names = std::unordered_set<std::string>;
        parser.ReadContentOnlyOf(std::shared_ptr<const Names>(plan, &plan->keptNames),
                                 std::shared_ptr<const Names>(plan, &plan->wholeNames));
        parser.ParseFile(fileName, [&handler] { return handler->Finished(); });
        parser.Reader().setContentHandler(nullptr);
        parser.Reader().setErrorHandler(nullptr);
        spareParser = std::move(owned);
        control.rootName = handler->RootName();
        control.counted = handler->CountedElements();
        return true;
    } catch (...) {
        m_lastError = DescribeParseFailure(fileName, true);
        if (handler)
            control.rootName = handler->RootName();
        return false;
    }
}

bool CTessark_IO::WriteXML(std::string* text)
{
    if (!text || !m_document)
        return false;
    text->clear();
    text->append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");

    text->append(CommentBlock(m_document->headerComment1 + m_document->headerComment2));
    text->append(CTagElement(m_document).XML());
    MakeWritable(*text);
    return true;
}

bool CTessark_IO::WriteXML(const char* fileName)
{
    std::string text;
    bool written = false;
    if (m_document && WriteXML(&text)) {
        written = ReplaceFileContents(fileName, [&](std::ostream& out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return bool(out);
        });
    }
    if (!written)
        m_lastError = "Impossible to write in the file";
    return written;
}
