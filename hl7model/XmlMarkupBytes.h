#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string_view>

// What the streams that follow a file's markup byte by byte, below the parser, share: they read
// a file as bytes only when its text is ASCII wherever its markup is.
namespace XmlMarkupBytes {

inline bool IsSpace(XMLByte c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool IsNameEnd(XMLByte c)
{
    return IsSpace(c) || c == '/' || c == '>';
}

// A file may open with the byte-order mark of UTF-8.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether a file whose first byte after any byte-order mark is c, followed by next (-1 when not
// known yet), can be followed as bytes: it must open with '<' in an encoding of one byte per
// ASCII character (UTF-16 and UCS-4 have zero bytes beside it).
inline bool OpensAsAscii(XMLByte c, int next)
{
    return c == '<' && next != 0;
}

// What follows "<!": a comment, a CDATA section, not known yet, or anything else (a document type
// declaration, whose subset may hold anything, so that the file is no longer followed).
enum class Bang { Undecided, Comment, CData, Other };

inline Bang ClassifyBang(std::string_view afterBang)
{
    constexpr std::string_view comment = "--";
    constexpr std::string_view cdata = "[CDATA[";
    if (afterBang == comment)
        return Bang::Comment;
    if (afterBang == cdata)
        return Bang::CData;
    if (comment.substr(0, afterBang.size()) == afterBang || cdata.substr(0, afterBang.size()) == afterBang)
        return Bang::Undecided;
    return Bang::Other;
}

} // namespace XmlMarkupBytes
