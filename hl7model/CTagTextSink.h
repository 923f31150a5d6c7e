#pragma once

#include <cstddef>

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
    // An element boundary inside the taken element: the text on either side does not run together.
    virtual void Break() = 0;
    // The taken element has ended.
    virtual void End(CTag& tag) = 0;
};
