#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>

// Conversions between the parser's UTF-16 text and the UTF-8 text that the tree holds.

// An empty string for a null text; otherwise the text as UTF-8, trimmed of leading and
// trailing white space when trim is set.
std::string TranscodeXMLText(const XMLCh* text, bool trim);

// Appends length UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendTranscodedXMLText(std::string& target, const XMLCh* text, std::size_t length);

// UTF-8 text as a zero-terminated UTF-16 string for the parser.
std::u16string ToXMLText(const char* utf8);

// White space as the tree's trimming sees it: blank, tab, line feed, vertical tab, form feed,
// carriage return.
inline bool IsTextSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Removes leading and trailing white space from text[from, end) in place.
void TrimTextFrom(std::string& text, std::size_t from);

// Ends one piece of an element's text, text[pieceStart, end): the piece is trimmed, and when it
// is not empty and text stands before it, one blank joins the two. pieceStart then points to
// the end, where the next piece begins.
void CloseTextPiece(std::string& text, std::size_t& pieceStart);
