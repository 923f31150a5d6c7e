#include "hl7model/CSecureSAX2Reader.h"

#include "hl7model/AsciiText.h"
#include "hl7model/CTextDivertingStream.h"
#include "hl7model/TranscodeXMLText.h"
#include "hl7model/XmlMarkupBytes.h"

#include "core/CReadOnlyFile.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>


namespace {

// How a read ends at an attribute value longer than limit bytes.
[[noreturn]] void RefuseLongValue(std::size_t limit)
{
    throw std::runtime_error("An attribute value of the file is longer than " + std::to_string(limit) +
                             " bytes, longer than any the format holds.");
}

// The file's own stream, counting the bytes handed to the parser.
class CountingInputStream final : public xercesc::BinInputStream
{
public:
    CountingInputStream(xercesc::BinInputStream* stream, unsigned long long& count) : m_stream(stream), m_count(count) {}
    XMLFilePos curPos() const override { return m_stream->curPos(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        const XMLSize_t read = m_stream->readBytes(toFill, maxToRead);
        m_count += read;
        return read;
    }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }

private:
    std::unique_ptr<xercesc::BinInputStream> m_stream;
    unsigned long long& m_count;
};

// The file's bytes without the content of the elements a brief read never looks into: every
// element whose local name (any prefix, letter case aside) is not among the kept names keeps its
// start and end tags, and what lies between them is dropped unread, nested markup and waveform
// digits alike. Only whole contents are dropped, never a '<' of the markup the parser sees: a
// kept element's text, comments, CDATA sections and processing instructions pass as they stand.
// The whole content of an element whose name is among the whole names passes, whatever the names
// within it. A file that is not in an ASCII-compatible encoding, or that has a document type
// declaration (whose entities may stand for markup), is passed through unchanged.
class ContentSkippingStream final : public xercesc::BinInputStream
{
public:
    // An attribute value longer than valueLimit bytes (0: no limit) in the dropped content ends the
    // read as AttributeLengthGuard ends it: the guard sees only what the parser is handed.
    ContentSkippingStream(xercesc::BinInputStream* stream, const std::unordered_set<std::string>& keptNames,
                          const std::unordered_set<std::string>* wholeNames, std::size_t valueLimit)
        : m_stream(stream), m_keptNames(keptNames), m_wholeNames(wholeNames), m_valueLimit(valueLimit)
    {
    }
    XMLFilePos curPos() const override { return m_stream->curPos(); }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }

    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        if (m_state == State::PassThrough)
            return m_stream->readBytes(toFill, maxToRead);
        if (maxToRead < 2)
            return 0;
        for (;;) {
            // The bytes are read one place on: the end tag of a dropped content gets back the
            // '<' that was dropped with the content, perhaps in an earlier piece. The first
            // pieces are small, so that a read that ends early has filtered little beyond its
            // end; a read that goes on takes larger ones.
            const XMLSize_t read = m_stream->readBytes(toFill + 1, std::min<XMLSize_t>(maxToRead - 1, m_pieceSize));
            m_pieceSize = std::min(m_pieceSize * 2, LargestPiece);
            if (read == 0)
                return 0;
            const XMLSize_t kept = Filter(toFill, read);
            if (kept > 0)
                return kept;
        }
    }

private:
    enum class State {
        Start, Text, Open, Bang, Comment, CData, Instruction, EndTag, Name, Tag, PassThrough,
        // Inside dropped content: the markup is followed only to find the element's end.
        Skip, SkipOpen, SkipBang, SkipComment, SkipCData, SkipInstruction, SkipEndTag, SkipTag
    };

    static constexpr XMLSize_t FirstPiece = 1 << 14;
    static constexpr XMLSize_t LargestPiece = 1 << 16;
    // Longer names are never dropped: no kept name is that long.
    static constexpr std::size_t LongestName = 64;

    static bool IsNameEnd(XMLByte c) { return XmlMarkupBytes::IsNameEnd(c); }
    static bool IsSpace(XMLByte c) { return XmlMarkupBytes::IsSpace(c); }

    // The local name of the element whose start tag named m_name, in lower case; nothing for a name
    // that is longer than any kept name or not ASCII.
    std::optional<std::string> LocalName() const
    {
        if (m_name.size() >= LongestName)
            return std::nullopt;
        const auto colon = m_name.rfind(':');
        std::string local = m_name.substr(colon == std::string::npos ? 0 : colon + 1);
        if (std::any_of(local.begin(), local.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return std::nullopt;
        return LowerAscii(std::move(local));
    }

    // Whether the content of the element whose start tag named m_name is read, and whether all
    // of it is.
    void JudgeContent(bool& keeps, bool& whole) const
    {
        const std::optional<std::string> local = LocalName();
        keeps = !local || m_keptNames.count(*local) != 0;
        whole = local && m_wholeNames && m_wholeNames->count(*local) != 0;
        keeps = keeps || whole;
    }

    // Passes over the tags of dropped content from p (in its text) on as long as each is a start
    // or end tag that ends before end: a start tag whose first '>' ends it, after values that hold
    // none (most tags), is passed over in one look, not value by value. Answers end, or the '<'
    // of the first markup that is not such a tag, for the loop below to follow as it stands: a
    // comment, section, instruction, the end of the element whose content is dropped, a tag whose
    // values hold a '>' or quotes of the other kind, or one cut by the end of the bytes. Where the
    // values of a tag could be longer than the limit, they are followed too, to be measured.
    const XMLByte* PassOverTags(const XMLByte* p, const XMLByte* const end)
    {
        unsigned long long depth = m_depth;
        for (;;) {
            // Tags mostly follow one another with no text between them.
            if (p < end && *p != '<')
                p = XmlMarkupBytes::FindByte(p, end, '<');
            if (end - p < 2)
                break;
            const XMLByte c = p[1];
            if (c == '/') {
                const XMLByte* const close = depth == 0 ? end : XmlMarkupBytes::FindByte(p + 2, end, '>');
                if (close == end)
                    break;
                --depth;
                p = close + 1;
                continue;
            }
            if (c == '!' || c == '?' || c == '<' || IsNameEnd(c))
                break;
            const XMLByte* const close = XmlMarkupBytes::FindTagEndAfterClosedValues(p + 2, end);
            if (!close || (m_valueLimit > 0 && static_cast<std::size_t>(close - p) > m_valueLimit))
                break;
            // The last byte before it that is not blank, the name's first at the least: a '/'
            // there makes the tag empty.
            const XMLByte* last = close - 1;
            while (IsSpace(*last))
                --last;
            if (*last != '/')
                ++depth;
            p = close + 1;
        }
        m_depth = depth;
        return p;
    }

    // Follows dropped content from bytes[i] on (in the states Skip, SkipEndTag and SkipTag): its
    // text, tags and their values, most of what is passed over, in a loop of their own. Answers
    // length at the bytes' end, else the place of the byte after a '<' that the general loop
    // takes on in SkipOpen: a comment's, section's or instruction's, or the end tag of the
    // element whose content is dropped.
    XMLSize_t PassOver(const XMLByte* bytes, XMLSize_t i, XMLSize_t length)
    {
        const XMLByte* p = bytes + i;
        const XMLByte* const end = bytes + length;
        while (p < end) {
            if (m_state == State::Skip) {
                p = PassOverTags(p, end);
                if (p == end)
                    break;
                p = XmlMarkupBytes::FindByte(p, end, '<');
                if (p == end)
                    break;
                m_state = State::SkipOpen;
                if (++p == end)
                    break;
            }
            if (m_state == State::SkipOpen) {
                const XMLByte c = *p;
                if (c == '!' || c == '?' || (c == '/' && m_depth == 0))
                    return static_cast<XMLSize_t>(p - bytes);
                m_seen = 0;
                m_quote = 0;
                m_last = c;
                ++p;
                if (c == '/') {
                    m_state = State::SkipEndTag;
                } else if (c == '<') {
                    continue;
                } else if (IsNameEnd(c)) {
                    m_state = State::Skip;
                    continue;
                } else {
                    m_state = State::SkipTag;
                }
            }
            if (m_state == State::SkipEndTag) {
                p = XmlMarkupBytes::FindByte(p, end, '>');
                if (p == end)
                    break;
                ++p;
                --m_depth;
                m_state = State::Skip;
                continue;
            }
            while (p < end) {
                if (m_quote) {
                    const XMLByte* const from = p;
                    p = XmlMarkupBytes::FindByte(p, end, m_quote);
                    m_valueLength += static_cast<std::size_t>(p - from);
                    if (m_valueLimit > 0 && m_valueLength > m_valueLimit)
                        RefuseLongValue(m_valueLimit);
                    if (p == end)
                        break;
                    ++p;
                    m_quote = 0;
                    continue;
                }
                const XMLByte* special = XmlMarkupBytes::FindTagEndOrQuote(p, end);
                // The last byte before it that is not blank: a '/' there makes the tag empty.
                for (const XMLByte* back = special; back > p;) {
                    if (!IsSpace(*--back)) {
                        m_last = *back;
                        break;
                    }
                }
                p = special;
                if (p == end)
                    break;
                ++p;
                if (*special == '>') {
                    if (m_last != '/')
                        ++m_depth;
                    m_state = State::Skip;
                    break;
                }
                m_quote = *special;
                m_valueLength = 0;
            }
        }
        return length;
    }

    // Filters the length bytes that follow bytes[0] down to bytes[0] on; answers how many remain.
    XMLSize_t Filter(XMLByte* bytes, XMLSize_t length)
    {
        XMLSize_t out = 0;
        ++length;
        for (XMLSize_t i = 1; i < length; ++i) {
            const XMLByte c = bytes[i];
            const bool skipping = m_state >= State::Skip;
            switch (m_state) {
            case State::Start:
                // A byte-order mark of UTF-8 may come first; anything else must be '<' and ASCII.
                if (m_seen < 3 && c == static_cast<XMLByte>(XmlMarkupBytes::Utf8ByteOrderMark[m_seen])) {
                    ++m_seen;
                    break;
                }
                if (!XmlMarkupBytes::OpensAsAscii(c, i + 1 < length ? bytes[i + 1] : -1)) {
                    m_state = State::PassThrough;
                    std::copy(bytes + i, bytes + length, bytes + out);
                    return out + (length - i);
                }
                m_state = State::Open;
                break;
            case State::Text: {
                const auto* next = static_cast<const XMLByte*>(std::memchr(bytes + i, '<', length - i));
                const XMLSize_t stop = next ? static_cast<XMLSize_t>(next - bytes) : length;
                std::memmove(bytes + out, bytes + i, stop - i);
                out += stop - i;
                if (!next)
                    return out;
                i = stop;
                m_state = State::Open;
                bytes[out++] = '<';
                continue;
            }
            case State::Open:
                m_seen = 0;
                m_name.clear();
                if (c == '?')
                    m_declaration.Begin(m_firstMarkup);
                m_firstMarkup = false;
                if (c == '!')
                    m_state = State::Bang;
                else if (c == '?')
                    m_state = State::Instruction;
                else if (c == '/') {
                    m_state = State::EndTag;
                    if (m_wholeDepth > 0)
                        --m_wholeDepth;
                } else if (IsNameEnd(c) || c == '<')
                    m_state = c == '<' ? State::Open : State::Text;
                else {
                    m_state = State::Name;
                    m_name.push_back(static_cast<char>(c));
                }
                break;
            case State::Bang: {
                m_name.push_back(static_cast<char>(c));
                const XmlMarkupBytes::Bang bang = XmlMarkupBytes::ClassifyBang(m_name);
                if (bang == XmlMarkupBytes::Bang::Comment) {
                    m_state = State::Comment;
                } else if (bang == XmlMarkupBytes::Bang::CData) {
                    m_state = State::CData;
                } else if (bang == XmlMarkupBytes::Bang::Other) {
                    // A document type declaration: its subset may hold anything.
                    m_state = State::PassThrough;
                    std::memmove(bytes + out, bytes + i, length - i);
                    return out + (length - i);
                }
                break;
            }
            case State::Comment:
            case State::SkipComment:
                m_seen = c == '-' ? m_seen + 1 : (c == '>' && m_seen >= 2 ? 3 : 0);
                if (m_seen == 3)
                    m_state = m_state == State::Comment ? State::Text : State::Skip;
                break;
            case State::CData:
            case State::SkipCData:
                m_seen = c == ']' ? m_seen + 1 : (c == '>' && m_seen >= 2 ? 3 : 0);
                if (m_seen == 3)
                    m_state = m_state == State::CData ? State::Text : State::Skip;
                break;
            case State::Instruction:
            case State::SkipInstruction:
                m_declaration.Take(c);
                if (c == '>' && m_seen == 1) {
                    m_state = m_state == State::Instruction ? State::Text : State::Skip;
                    if (m_declaration.Reading() && !m_declaration.End()) {
                        // An encoding whose markup need not be ASCII bytes (UTF-7 spells '<' in
                        // letters): the file is passed on as it is.
                        m_state = State::PassThrough;
                        std::memmove(bytes + out, bytes + i, length - i);
                        return out + (length - i);
                    }
                }
                m_seen = c == '?' ? 1 : 0;
                break;
            case State::EndTag:
                if (c == '>')
                    m_state = State::Text;
                break;
            case State::Name:
                if (!IsNameEnd(c)) {
                    if (m_name.size() < LongestName)
                        m_name.push_back(static_cast<char>(c));
                    break;
                }
                m_state = State::Tag;
                m_quote = 0;
                m_last = 0;
                [[fallthrough]];
            case State::Tag:
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    // The document element's content always reaches the parser: what its name
                    // tells the read (that it can end there, say) must not wait for its end tag.
                    const bool root = !m_rootSeen;
                    m_rootSeen = true;
                    bool keeps = true;
                    bool whole = false;
                    if (m_last == '/') {
                        // An empty element has no content to judge.
                    } else if (m_wholeDepth > 0) {
                        ++m_wholeDepth;
                    } else {
                        JudgeContent(keeps, whole);
                        keeps = keeps || root;
                        if (whole)
                            m_wholeDepth = 1;
                    }
                    m_state = keeps ? State::Text : State::Skip;
                    m_depth = 0;
                } else if (!IsSpace(c)) {
                    m_last = c;
                }
                break;
            case State::Skip:
            case State::SkipEndTag:
            case State::SkipTag: {
                const XMLSize_t next = PassOver(bytes, i, length);
                if (next >= length)
                    return out;
                i = next - 1; // the loop goes on at the byte after a '<' that PassOver leaves
                continue;
            }
            case State::SkipOpen:
                m_seen = 0;
                m_name.clear();
                if (c == '/' && m_depth == 0) {
                    // The end of the element whose content was dropped: its end tag is read.
                    bytes[out++] = '<';
                    bytes[out++] = c;
                    m_state = State::EndTag;
                    continue;
                }
                m_state = c == '/' ? State::SkipEndTag
                          : c == '!' ? State::SkipBang
                          : c == '?' ? State::SkipInstruction
                          : c == '<' ? State::SkipOpen
                          : IsNameEnd(c) ? State::Skip
                                         : State::SkipTag;
                m_quote = 0;
                m_last = c;
                continue;
            case State::SkipBang:
                m_name.push_back(static_cast<char>(c));
                switch (XmlMarkupBytes::ClassifyBang(m_name)) {
                case XmlMarkupBytes::Bang::Comment:
                    m_state = State::SkipComment;
                    break;
                case XmlMarkupBytes::Bang::CData:
                    m_state = State::SkipCData;
                    break;
                case XmlMarkupBytes::Bang::Other:
                    m_state = State::SkipInstruction; // not well-formed here: passed over to its '>'
                    break;
                case XmlMarkupBytes::Bang::Undecided:
                    break;
                }
                continue;
            case State::PassThrough:
                break;
            }
            if (!skipping)
                bytes[out++] = c;
        }
        return out;
    }

    std::unique_ptr<xercesc::BinInputStream> m_stream;
    const std::unordered_set<std::string>& m_keptNames;
    const std::unordered_set<std::string>* m_wholeNames;
    const std::size_t m_valueLimit;
    // The bytes of the dropped value being followed so far.
    std::size_t m_valueLength = 0;
    State m_state = State::Start;
    std::size_t m_seen = 0;
    XMLSize_t m_pieceSize = FirstPiece;
    std::string m_name;
    // The XML declaration, read when it opens the file: its encoding decides whether the file is
    // followed as bytes.
    bool m_firstMarkup = true;
    bool m_rootSeen = false;
    XmlMarkupBytes::Declaration m_declaration;
    XMLByte m_quote = 0;
    XMLByte m_last = 0;
    // Elements open inside the dropped content.
    unsigned long long m_depth = 0;
    // Elements open inside, and with, the outermost element whose whole content passes; 0 outside.
    unsigned long long m_wholeDepth = 0;
};

// The file's bytes as a filter keeps them. The file is read in pieces of at most Piece bytes into
// a buffer of the stream's own, and only what the filter keeps is copied to the parser: where the
// filter takes out most of the bytes (the samples), the parser's buffer, which a parser makes anew
// for every parse, is written only at its front. A read straight into it wrote all of its 48 KiB at
// each parse, each page of it a fault of its own on a fresh parser (about 20 us a page on a
// virtual machine, more than the filtering of the piece).
class FilteringInputStream final : public xercesc::BinInputStream
{
public:
    static constexpr std::size_t Piece = 16 * 1024;

    FilteringInputStream(xercesc::BinInputStream* stream, const std::function<std::size_t(char*, std::size_t)>& filter,
                         std::size_t room)
        : m_stream(stream), m_filter(filter), m_room(room), m_piece(new char[room + Piece])
    {
    }
    XMLFilePos curPos() const override { return m_stream->curPos(); }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        if (maxToRead <= m_room)
            return 0;
        // The filter keeps at most the piece and the room's bytes it held: they fit in toFill.
        const XMLSize_t most = std::min<XMLSize_t>(Piece, maxToRead - m_room);
        char* const bytes = m_piece.get();
        for (;;) {
            const XMLSize_t read =
                m_ended ? 0 : m_stream->readBytes(reinterpret_cast<XMLByte*>(bytes + m_room), most);
            if (read == 0) {
                if (m_ended)
                    return 0;
                m_ended = true;
            }
            const std::size_t kept = m_filter(bytes, read);
            std::memcpy(toFill, bytes, kept);
            if (kept > 0 || m_ended)
                return kept;
        }
    }

private:
    std::unique_ptr<xercesc::BinInputStream> m_stream;
    const std::function<std::size_t(char*, std::size_t)>& m_filter;
    const std::size_t m_room;
    // Not cleared: only the bytes read into it are handed on.
    const std::unique_ptr<char[]> m_piece;
    bool m_ended = false;
};

// The file's bytes as they are, ending the read as soon as one attribute value runs longer than
// a limit: before the parser takes the whole value into its buffers, at many times its size. The
// markup is followed from the bytes (text, tags and their quoted values, comments, CDATA sections,
// instructions). A file that is not in an encoding of one byte per ASCII character, or that
// declares a document type (whose entities the parser bounds on its own), is passed through.
class AttributeLengthGuard final : public xercesc::BinInputStream
{
public:
    AttributeLengthGuard(xercesc::BinInputStream* stream, std::size_t limit) : m_stream(stream), m_limit(limit) {}
    XMLFilePos curPos() const override { return m_stream->curPos(); }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        const XMLSize_t read = m_stream->readBytes(toFill, maxToRead);
        if (m_state != State::PassThrough)
            Follow(toFill, toFill + read);
        return read;
    }

private:
    enum class State { Head, Text, Open, Bang, Tag, Value, Comment, CData, Instruction, PassThrough };

    // The head decides: a byte-order mark of UTF-8 at most, then '<' and a byte that is not zero.
    static constexpr std::size_t HeadBytes = XmlMarkupBytes::Utf8ByteOrderMark.size() + 2;

    // Follows a comment, CDATA section or instruction from p on; true when its close came, p then
    // just after it. Its close never overlaps its opening ("<!-->" does not end a comment).
    bool SkipPast(const XMLByte*& p, const XMLByte* end, std::string_view close)
    {
        std::uint32_t expected = 0;
        for (char c : close)
            expected = expected << 8 | static_cast<XMLByte>(c);
        const std::uint32_t mask = (std::uint32_t{1} << (8 * close.size())) - 1;
        while (p < end) {
            const XMLByte c = *p++;
            m_recent = m_recent << 8 | c;
            ++m_sinceOpen;
            if (c == '>' && m_sinceOpen >= close.size() && (m_recent & mask) == expected)
                return true;
        }
        return false;
    }

    // Follows a value from p on up to its closing m_quote; true when that came, p then just after
    // it. A value longer than the limit ends the read.
    bool FollowValue(const XMLByte*& p, const XMLByte* end)
    {
        const XMLByte* const stop = XmlMarkupBytes::FindByte(p, end, m_quote);
        m_valueLength += static_cast<std::size_t>(stop - p);
        if (m_valueLength > m_limit)
            RefuseLongValue(m_limit);
        p = stop == end ? stop : stop + 1;
        return stop != end;
    }

    // Text, tags and their values, most of the markup, followed from p on in a loop of their own
    // (in the states Text, Tag and Value): up to the bytes' end, or up to the byte after the '<'
    // of a comment, section or instruction, left in the state Open for the general loop.
    void FollowTags(const XMLByte*& p, const XMLByte* end)
    {
        for (;;) {
            if (m_state == State::Text) {
                p = XmlMarkupBytes::FindByte(p, end, '<');
                if (p == end)
                    return;
                ++p;
                m_state = State::Open;
                if (p == end || *p == '!' || *p == '?')
                    return;
                m_state = State::Tag;
            } else if (m_state == State::Value) {
                if (!FollowValue(p, end))
                    return;
                m_state = State::Tag;
            }
            for (;;) {
                p = XmlMarkupBytes::FindTagEndOrQuote(p, end);
                if (p == end)
                    return;
                if (*p++ == '>') {
                    m_state = State::Text;
                    break;
                }
                m_quote = p[-1];
                m_valueLength = 0;
                if (!FollowValue(p, end)) {
                    m_state = State::Value;
                    return;
                }
            }
        }
    }

    void Follow(const XMLByte* p, const XMLByte* end)
    {
        while (p < end && m_state != State::PassThrough) {
            switch (m_state) {
            case State::Head: {
                while (p < end && m_head.size() < HeadBytes)
                    m_head.push_back(static_cast<char>(*p++));
                if (m_head.size() < HeadBytes)
                    return;
                const std::size_t skip = m_head.compare(0, XmlMarkupBytes::Utf8ByteOrderMark.size(),
                                                        XmlMarkupBytes::Utf8ByteOrderMark) == 0
                                             ? XmlMarkupBytes::Utf8ByteOrderMark.size()
                                             : 0;
                if (!XmlMarkupBytes::OpensAsAscii(static_cast<XMLByte>(m_head[skip]),
                                                  static_cast<XMLByte>(m_head[skip + 1]))) {
                    m_state = State::PassThrough;
                    return;
                }
                m_state = State::Text;
                const std::string head = std::move(m_head);
                Follow(reinterpret_cast<const XMLByte*>(head.data()) + skip,
                       reinterpret_cast<const XMLByte*>(head.data()) + head.size());
                break;
            }
            case State::Text:
            case State::Tag:
            case State::Value:
                FollowTags(p, end);
                break;
            case State::Open:
                if (*p == '!') {
                    m_bang.clear();
                    m_state = State::Bang;
                    ++p;
                } else if (*p == '?') {
                    m_state = State::Instruction;
                    m_sinceOpen = 0;
                    ++p;
                } else {
                    m_state = State::Tag;
                }
                break;
            case State::Bang:
                m_bang.push_back(static_cast<char>(*p++));
                switch (XmlMarkupBytes::ClassifyBang(m_bang)) {
                case XmlMarkupBytes::Bang::Comment: m_state = State::Comment; m_sinceOpen = 0; break;
                case XmlMarkupBytes::Bang::CData: m_state = State::CData; m_sinceOpen = 0; break;
                case XmlMarkupBytes::Bang::Undecided: break;
                case XmlMarkupBytes::Bang::Other: m_state = State::PassThrough; break;
                }
                break;
            case State::Comment:
            case State::CData:
            case State::Instruction: {
                const std::string_view close = m_state == State::Comment ? "-->" : m_state == State::CData ? "]]>" : "?>";
                if (SkipPast(p, end, close))
                    m_state = State::Text;
                break;
            }
            case State::PassThrough:
                return;
            }
        }
    }

    std::unique_ptr<xercesc::BinInputStream> m_stream;
    std::size_t m_limit;
    State m_state = State::Head;
    std::string m_head;
    std::string m_bang;
    XMLByte m_quote = 0;
    std::size_t m_valueLength = 0;
    // The last bytes of a comment, section or instruction (the latest in the low byte), and how
    // many of its bytes have been seen: its close must not overlap its opening.
    std::uint32_t m_recent = 0;
    std::size_t m_sinceOpen = 0;
};

// The file's bytes from an offset on, counting those handed to the parser.
class FileTailStream final : public xercesc::BinInputStream
{
public:
    FileTailStream(const char* path, std::uint64_t from, unsigned long long& count) : m_at(from), m_count(count)
    {
        m_open = m_file.Open(path) && m_file.Seek(from);
    }
    bool IsOpen() const { return m_open; }
    XMLFilePos curPos() const override { return m_at; }
    const XMLCh* getContentType() const override { return nullptr; }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        const std::int64_t read = m_file.Read(reinterpret_cast<char*>(toFill), maxToRead);
        if (read < 0)
            throw xercesc::SAXException(u"The file could not be read");
        m_at += static_cast<std::uint64_t>(read);
        m_count += static_cast<unsigned long long>(read);
        return static_cast<XMLSize_t>(read);
    }

private:
    ZEVO::Core::CReadOnlyFile m_file;
    bool m_open = false;
    std::uint64_t m_at;
    unsigned long long& m_count;
};

// Bytes an earlier parse was handed, then those of another stream.
class HeadFirstStream final : public xercesc::BinInputStream
{
public:
    HeadFirstStream(const std::string& head, xercesc::BinInputStream* rest) : m_head(head), m_rest(rest) {}
    XMLFilePos curPos() const override { return m_handed; }
    const XMLCh* getContentType() const override { return m_rest->getContentType(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        XMLSize_t read = 0;
        if (m_handed < m_head.size()) {
            read = std::min<XMLSize_t>(maxToRead, m_head.size() - m_handed);
            std::memcpy(toFill, m_head.data() + m_handed, read);
        } else {
            read = m_rest->readBytes(toFill, maxToRead);
        }
        m_handed += read;
        return read;
    }

private:
    const std::string& m_head;
    std::unique_ptr<xercesc::BinInputStream> m_rest;
    XMLFilePos m_handed = 0;
};

// A stream whose first piece is read before the parser makes its reader of it. The parser's reader
// takes its first bytes in its constructor, and a read that throws there (a refusal of the file's
// bytes) leaves the parser's copies of the file's names unfreed: thrown here, it leaves the parser
// nothing to clean. The first piece is as long as the parser's first read asks (its raw buffer);
// only what the stream writes of it is touched.
class FirstPieceAheadStream final : public xercesc::BinInputStream
{
public:
    static constexpr XMLSize_t FirstPiece = 48 * 1024;

    explicit FirstPieceAheadStream(std::unique_ptr<xercesc::BinInputStream> stream)
        : m_stream(std::move(stream)), m_first(new XMLByte[FirstPiece])
    {
        m_firstLength = m_stream->readBytes(m_first.get(), FirstPiece);
    }
    XMLFilePos curPos() const override { return m_stream->curPos() - (m_firstLength - m_handed); }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        if (m_handed == m_firstLength)
            return m_stream->readBytes(toFill, maxToRead);
        const XMLSize_t read = std::min<XMLSize_t>(maxToRead, m_firstLength - m_handed);
        std::memcpy(toFill, m_first.get() + m_handed, read);
        m_handed += read;
        if (m_handed == m_firstLength)
            m_first.reset();
        return read;
    }

private:
    std::unique_ptr<xercesc::BinInputStream> m_stream;
    std::unique_ptr<XMLByte[]> m_first;
    XMLSize_t m_firstLength = 0;
    XMLSize_t m_handed = 0;
};

// The file's head as an earlier parse was handed it, then its bytes from where that parse left
// them, through the filter.
class ContinuingFileInputSource final : public xercesc::LocalFileInputSource
{
public:
    ContinuingFileInputSource(const char* bytes, const XMLCh* path, unsigned long long& count, const std::string& head,
                              std::uint64_t from, const std::function<std::size_t(char*, std::size_t)>& filter,
                              std::size_t filterRoom)
        : xercesc::LocalFileInputSource(path), m_bytes(bytes ? bytes : ""), m_count(count), m_head(head), m_from(from),
          m_filter(filter), m_filterRoom(filterRoom)
    {
    }
    xercesc::BinInputStream* makeStream() const override
    {
        auto file = std::make_unique<FileTailStream>(m_bytes.c_str(), m_from, m_count);
        if (!file->IsOpen())
            return nullptr;
        std::unique_ptr<xercesc::BinInputStream> rest(file.release());
        if (m_filter)
            rest.reset(new FilteringInputStream(rest.release(), m_filter, m_filterRoom));
        rest.reset(new HeadFirstStream(m_head, rest.release()));
        return new FirstPieceAheadStream(std::move(rest));
    }

private:
    std::string m_bytes;
    unsigned long long& m_count;
    const std::string& m_head;
    std::uint64_t m_from;
    const std::function<std::size_t(char*, std::size_t)>& m_filter;
    std::size_t m_filterRoom;
};

class CountingFileInputSource final : public xercesc::LocalFileInputSource
{
public:
    // `bytes` is the path as given, `path` the same as text for the parser's messages.
    CountingFileInputSource(const char* bytes, const XMLCh* path, unsigned long long& count,
                            const std::unordered_set<std::string>* keptNames,
                            const std::unordered_set<std::string>* wholeNames, CTextDiversionTarget* divertTarget,
                            const std::function<std::size_t(char*, std::size_t)>& filter, std::size_t filterRoom,
                            std::size_t attributeLimit)
        : xercesc::LocalFileInputSource(path), m_bytes(bytes ? bytes : ""), m_count(count), m_keptNames(keptNames),
          m_wholeNames(wholeNames), m_divertTarget(divertTarget), m_filter(filter), m_filterRoom(filterRoom), m_attributeLimit(attributeLimit)
    {
    }
    xercesc::BinInputStream* makeStream() const override
    {
        // Opened by its bytes: a name that is not valid UTF-8 would not survive the parser's text.
        auto file = std::make_unique<xercesc::BinFileInputStream>(m_bytes.c_str(), getMemoryManager());
        if (!file->getIsOpen())
            return nullptr;
        return new FirstPieceAheadStream(std::unique_ptr<xercesc::BinInputStream>(Through(file.release())));
    }

private:
    // The file's stream through the streams this source's options ask for.
    xercesc::BinInputStream* Through(xercesc::BinInputStream* stream) const
    {
        stream = new CountingInputStream(stream, m_count);
        if (m_filter) {
            if (m_attributeLimit > 0)
                stream = new AttributeLengthGuard(stream, m_attributeLimit);
            return new FilteringInputStream(stream, m_filter, m_filterRoom);
        }
        // The guard follows only what the parser is handed: the waveform digits diverted and the
        // contents taken from the bytes (each no longer than the diverting stream's buffer, below
        // the limit on values) never reach the parser, and the skipping stream holds the values of
        // the content it drops to the limit itself.
        if (m_divertTarget) {
            if (m_attributeLimit > 0 && m_attributeLimit < CTextDivertingStream::TestSettings().bufferSize)
                return new CTextDivertingStream(new AttributeLengthGuard(stream, m_attributeLimit), *m_divertTarget);
            stream = new CTextDivertingStream(stream, *m_divertTarget);
        } else if (m_keptNames)
            stream = new ContentSkippingStream(stream, *m_keptNames, m_wholeNames, m_attributeLimit);
        return m_attributeLimit > 0 ? new AttributeLengthGuard(stream, m_attributeLimit) : stream;
    }

    std::string m_bytes;
    unsigned long long& m_count;
    const std::unordered_set<std::string>* m_keptNames;
    const std::unordered_set<std::string>* m_wholeNames;
    CTextDiversionTarget* m_divertTarget;
    const std::function<std::size_t(char*, std::size_t)>& m_filter;
    std::size_t m_filterRoom;
    std::size_t m_attributeLimit;
};

} // namespace

xercesc::InputSource* CSecureSAX2Reader::RefusingResolver::resolveEntity(const XMLCh*, const XMLCh* systemId)
{
    const std::u16string message =
        u"External entities are not read: " + std::u16string(reinterpret_cast<const char16_t*>(systemId ? systemId : u""));
    throw xercesc::SAXException(reinterpret_cast<const XMLCh*>(message.c_str()));
}

void CSecureSAX2Reader::EntityBudget::Reset(unsigned long long fileBytes)
{
    m_allowed = std::max(fileBytes, SmallFileCharacters);
    m_declared = 0;
}

void CSecureSAX2Reader::EntityBudget::internalEntityDecl(const XMLCh*, const XMLCh* value)
{
    m_declared += value ? xercesc::XMLString::stringLen(value) : 0;
    if (m_declared > m_allowed / EntityExpansionLimit)
        throw xercesc::SAXException(u"The entities declared in the document could expand to more than the size of the file");
}

CSecureSAX2Reader::CSecureSAX2Reader()
{
    if (!IsXMLParserInitialised())
        throw std::runtime_error("The XML parser is not initialised");
    m_security.setEntityExpansionLimit(EntityExpansionLimit);
    m_reader.reset(xercesc::XMLReaderFactory::createXMLReader(xercesc::XMLPlatformUtils::fgMemoryManager));
    m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesDynamic, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesSchemaFullChecking, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    m_reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    m_reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &m_security);
    m_reader->setEntityResolver(&m_resolver);
    m_reader->setDeclarationHandler(&m_entityBudget);
}

CSecureSAX2Reader::~CSecureSAX2Reader() = default;

void CSecureSAX2Reader::ReadContentOnlyOf(std::shared_ptr<const std::unordered_set<std::string>> lowerCaseNames,
                                          std::shared_ptr<const std::unordered_set<std::string>> wholeNames)
{
    m_keptNames = std::move(lowerCaseNames);
    m_wholeNames = std::move(wholeNames);
}

void CSecureSAX2Reader::DivertTextTo(CTextDiversionTarget& target)
{
    m_divertTarget = &target;
    // The target tells where the parser stands by its offset in the bytes it was handed.
    m_reader->setFeature(xercesc::XMLUni::fgXercesCalculateSrcOfs, true);
}

void CSecureSAX2Reader::LimitAttributeValues(std::size_t bytes)
{
    m_attributeLimit = bytes;
}

void CSecureSAX2Reader::FilterBytesWith(std::function<std::size_t(char*, std::size_t)> filter, std::size_t room)
{
    m_filter = std::move(filter);
    m_filterRoom = room;
}

void CSecureSAX2Reader::ParseFile(const char* path, const std::function<bool()>& finished)
{
    const std::u16string name = ToXMLText(path);
    m_bytesRead = 0;
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(path ? path : "", sizeError);
    m_entityBudget.Reset(sizeError ? 0 : bytes);
    CountingFileInputSource source(path, reinterpret_cast<const XMLCh*>(name.c_str()), m_bytesRead,
                                   m_keptNames.get(), m_wholeNames.get(), m_divertTarget, m_filter, m_filterRoom,
                                   m_attributeLimit);
    if (!finished) {
        m_reader->parse(source);
        return;
    }
    xercesc::XMLPScanToken token;
    bool more = m_reader->parseFirst(source, token);
    try {
        while (more && !finished())
            more = m_reader->parseNext(token);
    } catch (...) {
        // A parse that fails half-way keeps its reader of the file until it is reset.
        try {
            m_reader->parseReset(token);
        } catch (...) {
            // The parser has reset itself already: the failure that ended the parse is the one told.
        }
        throw;
    }
    m_reader->parseReset(token);
}

void CSecureSAX2Reader::ParseFileAfter(const char* path, const std::string& head, std::uint64_t from)
{
    const std::u16string name = ToXMLText(path);
    m_bytesRead = 0;
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(path ? path : "", sizeError);
    m_entityBudget.Reset(sizeError ? 0 : bytes);
    ContinuingFileInputSource source(path, reinterpret_cast<const XMLCh*>(name.c_str()), m_bytesRead, head, from,
                                     m_filter, m_filterRoom);
    m_reader->parse(source);
}

void CSecureSAX2Reader::ParseBytesOf(const char* path, const std::string& bytes)
{
    const std::u16string name = ToXMLText(path);
    m_bytesRead = 0;
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path ? path : "", sizeError);
    m_entityBudget.Reset(sizeError ? 0 : size);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      reinterpret_cast<const XMLCh*>(name.c_str()));
    m_reader->parse(source);
}

std::string DescribeParseFailure(const char* path, bool runtimeErrorsOwnText)
{
    const std::string opening =
        std::string("Error during parsing: '") + (path ? path : "") + "'\n Exception message is:\n";
    try {
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        return "CTessark_IO::ReadXML\nOut Of Memory Exception\n";
    } catch (const xercesc::XMLException& e) {
        return opening + TranscodeXMLText(e.getMessage(), false) + "\n";
    } catch (const xercesc::SAXException& e) {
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
