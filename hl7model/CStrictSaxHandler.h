#pragma once

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

// A SAX2 handler for which every warning, error and fatal error of the parser ends the parse:
// each is thrown back as it came. There is no tolerant mode.
class CStrictSaxHandler : public xercesc::DefaultHandler
{
public:
    void warning(const xercesc::SAXParseException& exc) override { throw exc; }
    void error(const xercesc::SAXParseException& exc) override { throw exc; }
    void fatalError(const xercesc::SAXParseException& exc) override { throw exc; }

    // Files of this suite nest a few dozen levels. Deeper nesting ends the parse, because the
    // parser's time per element grows with the depth (its namespace lookups walk the open
    // elements), so a deeply nested file would take hours.
    static constexpr int MaxDepth = 1000;

protected:
    // Call with the depth of each element that starts.
    static void CheckDepth(int depth)
    {
        if (depth > MaxDepth)
            throw xercesc::SAXException(u"Elements are nested more than 1000 levels deep");
    }
};
