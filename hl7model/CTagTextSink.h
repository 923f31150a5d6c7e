#pragma once

#include <cstddef>
#include <string_view>

class CTag;

// Takes the character data of chosen elements while a file is read in full, in place of the
// tag's text: a reader that turns a long text into values as it arrives (waveform digits) never
// holds the text whole.
class CTagTextSink
{
public:
    virtual ~CTagTextSink() = default;

    // Asked when the reader enters an element whose tag has text, with the tag that holds the
    // element (null for the document element). True: the element's character data goes to this
    // sink, and the tag's text stays as it was.
    virtual bool Take(CTag& tag, CTag* parent) = 0;
    // Character data of the element taken, in the parser's UTF-16, chunk by chunk.
    virtual void Characters(const char16_t* chars, std::size_t length) = 0;
    // The local name of the elements whose text may come straight from the file's bytes, not
    // through the parser; empty for none.
    virtual std::string_view ElementName() const { return {}; }
    // Character data of an element of that name, taken straight from the file: printable ASCII,
    // tabs and line ends only (a carriage return that the parser would have made a line feed
    // stands as it was). Text of one element may come partly so and partly through the parser,
    // the two parted at a blank.
    virtual void Characters(const char* chars, std::size_t length) = 0;
    // An element boundary inside the taken element: the text on either side does not run together.
    virtual void Break() = 0;
    // The taken element has ended.
    virtual void End(CTag& tag) = 0;
};
