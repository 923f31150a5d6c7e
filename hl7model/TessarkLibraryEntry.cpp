// Initialises the XML parser when the library is loaded and shuts it down when it is
// unloaded, so that every program and plugin linking the library can read XML at once.

#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/TranscodeXMLText.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstdlib>
#include <iostream>

namespace {

bool g_parserInitialised = false;

__attribute__((constructor)) void AttachTessark()
{
    try {
        xercesc::XMLPlatformUtils::Initialize();
        g_parserInitialised = true;
    } catch (const xercesc::XMLException& e) {
        // A library cannot refuse to load here; the readers refuse to run instead.
        if (std::getenv("ZEVO_DEBUG"))
            std::cerr << TranscodeXMLText(e.getMessage(), false) << std::endl;
    }
}

__attribute__((destructor)) void DetachTessark()
{
    if (g_parserInitialised) {
        xercesc::XMLPlatformUtils::Terminate();
        g_parserInitialised = false;
    }
}

} // namespace

bool IsXMLParserInitialised()
{
    return g_parserInitialised;
}
