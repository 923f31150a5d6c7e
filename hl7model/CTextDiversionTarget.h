#pragma once

#include <cstddef>
#include <string_view>

class CXmlContentScanner;

// Takes the character data of chosen elements straight from a file's bytes while the parser reads
// the rest (see CTextDivertingStream). Only the target knows where the parser stands, so it alone
// says whether a piece of text may go around the parser.
class CTextDiversionTarget
{
public:
    virtual ~CTextDiversionTarget() = default;

    // The local name (after any prefix) of the elements whose text may go around the parser;
    // empty for none.
    virtual std::string_view DivertedElementName() const = 0;
    // Asked when the stream has handed the parser handedBytes bytes of the file (counted after a
    // byte-order mark, as the parser counts them), the last of them the '>' of a start tag of
    // that name. True only when the parser has reported exactly that element, at exactly that
    // offset and nothing since, and the element's text goes where Divert sends it.
    virtual bool MayDivert(unsigned long long handedBytes) = 0;
    // Character data of that element as the file holds it: printable ASCII, tabs and line ends
    // only, never markup or a reference. A piece of the text that the parser then reads in its
    // place starts after a blank.
    virtual void Divert(const char* text, std::size_t length) = 0;

    // The local name of the elements whose whole content may be read from the bytes instead of
    // by the parser (CXmlContentScanner); empty for none.
    virtual std::string_view ScannedElementName() const { return {}; }
    // Asked as MayDivert is, at the '>' of a start tag of that name: how deep elements may nest
    // in its content, counted from it; 0 when the parser does not stand exactly there, or its
    // content is not wanted from the bytes.
    virtual int MayScan(unsigned long long) { return 0; }
    // The content, read whole. False when the target cannot take it as the parser would have
    // reported it (a prefix it does not know): nothing is taken then, and the parser reads it.
    virtual bool TakeScanned(const CXmlContentScanner&) { return false; }
    // Where content could not be taken from the bytes (offset from the file's start) and why:
    // the parser read it.
    virtual void NotScanned(unsigned long long, std::string_view) {}
};
