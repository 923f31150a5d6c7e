#pragma once

#include <cstddef>
#include <string_view>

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
};
