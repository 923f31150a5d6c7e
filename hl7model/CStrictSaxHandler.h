#pragma once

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
};
