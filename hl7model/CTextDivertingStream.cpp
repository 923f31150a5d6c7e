/*
 * Feeds a parser from another stream while following the markup just closely enough to spot start
 * tags of two watched names. At such a tag readBytes ends its piece, and the next call asks the
 * target whether the element's text may be diverted or its content scanned from the buffer. Bytes
 * taken that way never reach the parser, so the count of handed bytes stays comparable with the
 * parser's own offsets. Input that the state machine does not follow switches it to PassThrough,
 * which it never leaves.
 */
#include "hl7model/CTextDivertingStream.h"

#include "hl7model/AsciiText.h"
#include "hl7model/CTextDiversionTarget.h"
#include "hl7model/XmlMarkupBytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

using namespace XmlMarkupBytes;

namespace {

// Totals over all streams of the process, atomic because streams on different threads may add to
// them.
std::atomic<unsigned long long> g_totalDiverted{0};
std::atomic<unsigned long long> g_totalScanned{0};

// Longer names are never diverted: no diverted name is that long.
constexpr std::size_t LongestName = 64;
// An XML declaration longer than this is not looked into: the file passes through.

// A byte that the parser passes on as it stands inside an element's text, and that cannot start
// markup or a reference: printable ASCII but '<', '&', '>' (and ']', which may end "]]>"), tabs
// and line ends. A carriage return, which the parser makes a line feed, is a blank alike.
bool IsPlain(XMLByte c)
{
    return (c >= 0x20 && c <= 0x7E && c != '<' && c != '&' && c != '>' && c != ']') || c == '\t' || c == '\n' ||
           c == '\r';
}

// Where the run of plain bytes from p ends.
const XMLByte* PlainEnd(const XMLByte* p, const XMLByte* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes from 0x80 on are negative here, so they are not printable.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
        const __m128i markup = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8(']'))));
        // These three lie below 0x20 and fail the printable test, so they are added back by the
        // final OR.
        const __m128i controls = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        const unsigned plain =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(markup, printable), controls)));
        // Bit n stands for byte n, so the lowest zero bit is the first byte that is not plain:
        // 0xFFF7 gives p + 3.
        if (plain != 0xFFFFu)
            return p + __builtin_ctz(~plain);
        p += 16;
    }
#endif
    // Handles the last bytes, fewer than 16, or the whole run where SSE2 is absent.
    while (p < end && IsPlain(*p))
        ++p;
    return p;
}

} // namespace

CTextDivertingStream::Settings& CTextDivertingStream::TestSettings()
{
    // One object for the whole process; the constructor reads it, so a change reaches only streams
    // built afterwards.
    static Settings settings;
    return settings;
}

unsigned long long CTextDivertingStream::TotalDiverted()
{
    return g_totalDiverted.load();
}

unsigned long long CTextDivertingStream::TotalScanned()
{
    return g_totalScanned.load();
}

CTextDivertingStream::CTextDivertingStream(xercesc::BinInputStream* stream, CTextDiversionTarget& target)
    : m_stream(stream), m_target(target), m_divertedName(target.DivertedElementName()),
      m_scannedName(target.ScannedElementName()), m_capacity(std::max<std::size_t>(TestSettings().bufferSize, 16))
{
    // Follow stores at most LongestName characters of a name, so a watched name of that length
    // could not be told from a longer one that was cut.
    const auto usable = [](const std::string& name) { return !name.empty() && name.size() < LongestName; };
    if (!usable(m_divertedName))
        m_divertedName.clear();
    if (!usable(m_scannedName))
        m_scannedName.clear();
    // With nothing to watch for, no buffer is allocated and reads go directly to the wrapped
    // stream.
    if (!TestSettings().enabled || (m_divertedName.empty() && m_scannedName.empty()))
        m_state = State::PassThrough;
    else
        m_buffer = std::make_unique<XMLByte[]>(m_capacity);
}

CTextDivertingStream::~CTextDivertingStream() = default;

XMLFilePos CTextDivertingStream::curPos() const
{
    // This is the wrapped stream's position: it runs ahead of what the parser was handed by the
    // bytes still buffered and those taken around it.
    return m_stream->curPos();
}

const XMLCh* CTextDivertingStream::getContentType() const
{
    return m_stream->getContentType();
}

// Moves the unread bytes to the front and reads once into the free space behind them. Pointers
// into the buffer are stale afterwards. False means the end of the input.
bool CTextDivertingStream::Refill()
{
    if (m_eof)
        return false;
    XMLByte* const buffer = m_buffer.get();
    if (m_begin > 0) {
        std::memmove(buffer, buffer + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // A full buffer also answers true although nothing was added, so a caller that loops for more
    // bytes must test for a full buffer itself or it would spin.
    if (m_end == m_capacity)
        return true;
    const XMLSize_t read = m_stream->readBytes(buffer + m_end, m_capacity - m_end);
    m_eof = read == 0;
    m_end += read;
    return read > 0;
}

// Returns 0 for a nonzero request only at the end of the input, since the parser takes 0 as the
// end: after a diversion or scan that yields no output, the loop goes on until there are bytes to
// hand over.
XMLSize_t CTextDivertingStream::readBytes(XMLByte* const toFill, const XMLSize_t maxToRead)
{
    // Bytes buffered before the switch to PassThrough must go out first; only then may reads skip
    // the buffer.
    if (m_state == State::PassThrough && m_begin == m_end) {
        const XMLSize_t read = m_stream->readBytes(toFill, maxToRead);
        m_handed += read;
        return read;
    }
    const XMLSize_t limit = std::min<XMLSize_t>(maxToRead, PieceSize);
    XMLSize_t out = 0;
    while (out < limit) {
        if (m_begin == m_end && !Refill())
            break;
        // The question was raised by the previous call, which ended at the tag's '>'. So out is
        // still 0 here and m_handed is exactly the offset after that '>'.
        if (m_asking) {
            m_asking = false;
            if (m_askingScan) {
                m_askingScan = false;
                ScanContent();
                continue;
            }
            // The parser does not count the byte-order mark: with a mark of 3 bytes and 1203
            // handed, the target is asked about 1200.
            m_diverting = m_target.MayDivert(m_handed - m_byteOrderMark);
        }
        if (m_diverting) {
            Divert();
            continue;
        }
        const XMLByte* const from = m_buffer.get() + m_begin;
        const XMLByte* const stop = from + std::min<std::size_t>(m_end - m_begin, limit - out);
        const XMLByte* const followed = m_state == State::PassThrough ? stop : Follow(from, stop);
        const auto count = static_cast<std::size_t>(followed - from);
        std::memcpy(toFill + out, from, count);
        out += count;
        m_begin += count;
        // The piece stops here so that the parser can work through the start tag and report it
        // before the target is asked.
        if (m_asking || m_pieceEnds) {
            m_pieceEnds = false;
            break;
        }
    }
    m_handed += out;
    return out;
}

// The part after the last colon, so "a:digits" gives "digits". The view points into m_name and
// lasts only until that changes.
std::string_view CTextDivertingStream::LocalName() const
{
    // A name that reached the limit may have been cut, so it matches nothing.
    if (m_name.size() >= LongestName)
        return {};
    const auto colon = m_name.rfind(':');
    return std::string_view(m_name).substr(colon == std::string::npos ? 0 : colon + 1);
}

// Runs the state machine over the bytes and returns where the piece must stop, or end. All
// progress is kept in members, because a tag, name or quoted value may be split between two calls.
const XMLByte* CTextDivertingStream::Follow(const XMLByte* p, const XMLByte* const end)
{
    while (p < end) {
        switch (m_state) {
        case State::Start: {
            const XMLByte c = *p;
            if (m_seen < Utf8ByteOrderMark.size() && c == static_cast<XMLByte>(Utf8ByteOrderMark[m_seen])) {
                ++m_seen;
                ++p;
                continue;
            }
            // A byte-order mark that breaks off halfway counts as unknown input and ends the
            // following.
            const bool wholeMark = m_seen == 0 || m_seen == Utf8ByteOrderMark.size();
            if (!wholeMark || !OpensAsAscii(c, p + 1 < end ? p[1] : -1)) {
                m_state = State::PassThrough;
                return end;
            }
            m_byteOrderMark = m_seen;
            m_atDeclaration = true;
            // The byte just accepted counts as the '<' of the first markup, so Text is skipped.
            m_state = State::Open;
            ++p;
            continue;
        }
        case State::Text: {
            const auto* next = static_cast<const XMLByte*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
            if (!next)
                return end;
            p = next + 1;
            m_state = State::Open;
            continue;
        }
        case State::Open: {
            const XMLByte c = *p++;
            // m_seen and m_name are shared by several states and must start afresh with each
            // markup.
            m_seen = 0;
            m_name.clear();
            if (c == '!') {
                m_state = State::Bang;
            } else if (c == '?') {
                m_state = State::Instruction;
                // Only the very first markup of the file can be the XML declaration.
                m_declaration.Begin(m_atDeclaration);
            } else if (c == '/') {
                m_state = State::EndTag;
            } else if (IsNameEnd(c) || c == '<') {
                m_state = c == '<' ? State::Open : State::Text;
            } else {
                m_state = State::Name;
                m_name.push_back(static_cast<char>(c));
            }
            m_atDeclaration = false;
            continue;
        }
        case State::Bang:
            // m_name is borrowed here to collect what follows "<!" until it can be classified.
            m_name.push_back(static_cast<char>(*p++));
            switch (ClassifyBang(m_name)) {
            case Bang::Comment:
                m_state = State::Comment;
                break;
            case Bang::CData:
                m_state = State::CData;
                break;
            case Bang::Undecided:
                break;
            case Bang::Other:
                m_state = State::PassThrough;
                return end;
            }
            continue;
        case State::Comment:
        case State::CData: {
            const XMLByte c = *p++;
            const XMLByte closing = m_state == State::Comment ? '-' : ']';
            m_seen = c == closing ? m_seen + 1 : (c == '>' && m_seen >= 2 ? 3 : 0);
            if (m_seen == 3)
                m_state = State::Text;
            continue;
        }
        case State::Instruction: {
            const XMLByte c = *p++;
            m_declaration.Take(c);
            // The opening '?' was consumed in Open and leaves m_seen at 0, so "<?>" does not close
            // the instruction, while "?>" does.
            if (c == '>' && m_seen == 1) {
                m_state = State::Text;
                if (m_declaration.Reading()) {
                    if (!m_declaration.End()) {
                        m_state = State::PassThrough;
                        return end;
                    }
                    // The parser decodes the declaration on its own, and reads more bytes at
                    // once when few are left behind it: the first piece ends with it, so that
                    // the parser takes every later piece whole before it asks for more.
                    m_pieceEnds = true;
                    return p;
                }
            }
            m_seen = c == '?' ? 1 : 0;
            continue;
        }
        case State::EndTag: {
            // An end tag holds no quoted values, so the next '>' always closes it.
            const auto* close = static_cast<const XMLByte*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
            if (!close)
                return end;
            p = close + 1;
            m_state = State::Text;
            continue;
        }
        case State::Name:
            for (; p < end && !IsNameEnd(*p); ++p)
                if (m_name.size() < LongestName)
                    m_name.push_back(static_cast<char>(*p));
            // The name may go on in the next piece, so the state stays Name.
            if (p == end)
                return end;
            // The byte that ended the name is not consumed: it may be the '>' that Tag has to see.
            m_state = State::Tag;
            m_quote = 0;
            m_last = 0;
            continue;
        case State::Tag:
            for (; p < end; ++p) {
                const XMLByte c = *p;
                // A '>' inside a quoted value does not end the tag, so the search jumps to the
                // matching quote, in a later piece if need be.
                if (m_quote) {
                    const auto* close =
                        static_cast<const XMLByte*>(std::memchr(p, m_quote, static_cast<std::size_t>(end - p)));
                    if (!close)
                        return end;
                    p = close;
                    m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    m_state = State::Text;
                    // m_last is the last byte outside quotes that is not a space. "<digits/>"
                    // leaves '/', an empty element with no content to ask about, while "<digits
                    // a='x/'>" leaves '=' and is considered.
                    const std::string_view local = m_last == '/' ? std::string_view() : LocalName();
                    if (!local.empty() && (local == m_divertedName || local == m_scannedName)) {
                        m_asking = true;
                        // Where both watched names are the same, scanning is asked for and not
                        // diverting.
                        m_askingScan = local == m_scannedName;
                        return p + 1;
                    }
                    break;
                } else if (!IsSpace(c)) {
                    m_last = c;
                }
            }
            // p is short of end only after the break at '>', which is stepped over here.
            if (p < end)
                ++p;
            continue;
        case State::PassThrough:
            return end;
        }
    }
    return p;
}

// Gives the target the bytes from m_begin up to end and consumes them. They are left out of
// m_handed, because the parser never sees them.
void CTextDivertingStream::Send(const XMLByte* const end)
{
    const XMLByte* const from = m_buffer.get() + m_begin;
    if (end <= from)
        return;
    const auto count = static_cast<std::size_t>(end - from);
    m_target.Divert(reinterpret_cast<const char*>(from), count);
    m_begin += count;
    m_diverted += count;
    g_totalDiverted += count;
}

void CTextDivertingStream::Divert()
{
    for (;;) {
        // Taken anew in each round, since Refill moves the bytes.
        const XMLByte* const from = m_buffer.get() + m_begin;
        const XMLByte* const end = m_buffer.get() + m_end;
        const XMLByte* const stop = PlainEnd(from, end);
        // The end tag of the element: its text went around the parser whole, the last piece too
        // (the element's end finishes it as a blank would).
        if (stop + 1 < end && stop[0] == '<' && stop[1] == '/') {
            Send(stop);
            break;
        }
        // Up to the last blank before the stop, or before the end of the bytes read: a number
        // cut there waits for the bytes that finish it, and goes to the parser if they are not
        // plain text.
        const XMLByte* cut = stop;
        // When the bytes read end in "12 34 5", "12 34 " is sent and "5" is kept, as its next
        // digit may follow.
        while (cut > from && !IsSpace(cut[-1]))
            --cut;
        Send(cut);
        // A '<' as the last byte may still turn out to begin the end tag, which needs the byte
        // after it.
        const bool wantsMore = stop == end || (stop + 1 == end && *stop == '<');
        // A full buffer whose first byte is still unsent cannot grow, so what is left goes to the
        // parser.
        const bool full = m_begin == 0 && m_end == m_capacity;
        if (!wantsMore || full || !Refill())
            break;
    }
    // The parser reads on from here, the rest of this element's text included.
    m_diverting = false;
    m_state = State::Text;
}

void CTextDivertingStream::TellNotScanned(std::size_t at, std::string_view reason)
{
    if (m_toldNotScanned)
        return;
    m_toldNotScanned = true;
    // Handed, diverted and scanned bytes together make the place in the file: 500 handed, 2000
    // diverted and none scanned, with at = 40, give 2540.
    m_target.NotScanned(m_handed + m_diverted + m_scanned + at, reason);
}

// Tries to have the element's content read from the buffer as a whole. Each return before m_begin
// moves leaves the content in place, and the parser then reads it as usual.
void CTextDivertingStream::ScanContent()
{
    const int levels = m_target.MayScan(m_handed - m_byteOrderMark);
    if (levels <= 0)
        return;
    for (;;) {
        // Built anew each round: Refill shifts the bytes, and every scan starts at the beginning
        // of the content.
        const std::string_view bytes(reinterpret_cast<const char*>(m_buffer.get()) + m_begin, m_end - m_begin);
        switch (m_scanner.Scan(bytes, levels)) {
        case CXmlContentScanner::Outcome::Complete:
            if (!m_target.TakeScanned(m_scanner)) {
                TellNotScanned(0, "a name whose prefix is not declared where the reader can see it");
                return;
            }
            m_begin += m_scanner.Consumed();
            m_scanned += m_scanner.Consumed();
            g_totalScanned += m_scanner.Consumed();
            return;
        case CXmlContentScanner::Outcome::Refused:
            TellNotScanned(m_scanner.Consumed(), m_scanner.Reason());
            return;
        case CXmlContentScanner::Outcome::NeedsMore: {
            // The buffer is filled before the content is scanned again, so that a file read in
            // small pieces does not have its content scanned once for each piece.
            const std::size_t had = m_end - m_begin;
            while (!(m_begin == 0 && m_end == m_capacity) && Refill()) {
            }
            // Nothing was added, so either the input has ended or the buffer is full; another scan
            // would see the same bytes and the loop would never end.
            if (m_end - m_begin == had) {
                TellNotScanned(0, m_eof ? "the file ends inside the content" : "content longer than the bytes read at once");
                return;
            }
            break;
        }
        }
    }
}
