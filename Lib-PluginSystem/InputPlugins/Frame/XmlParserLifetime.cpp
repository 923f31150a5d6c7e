/*
 * Pairs one Xerces initialisation with at most one termination per object: the destructor
 * terminates only what its own constructor started, and a failed start throws nothing on.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/XmlParserLifetime.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace ZEVO::InputPlugins {

CXmlParserLifetime::CXmlParserLifetime()
{
    try {
        xercesc::XMLPlatformUtils::Initialize();
        m_initialised = true;
    } catch (const xercesc::XMLException&) {
    }
}

CXmlParserLifetime::~CXmlParserLifetime()
{
    if (m_initialised)
        xercesc::XMLPlatformUtils::Terminate();
}

} // namespace ZEVO::InputPlugins
