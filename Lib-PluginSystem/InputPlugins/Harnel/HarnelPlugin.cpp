// The five entry points of Harnel.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelCodeTables.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace {

bool g_xercesInitialised = false;

// The XML parser is counted: this library's start and end pair with the model library's own.
__attribute__((constructor)) void AttachHarnel()
{
    try {
        xercesc::XMLPlatformUtils::Initialize();
        g_xercesInitialised = true;
    } catch (const xercesc::XMLException&) {
        // The readers refuse files themselves when the parser is not there.
    }
    ZEVO::Harnel::InitHarnelCodeTables();
}

__attribute__((destructor)) void DetachHarnel()
{
    if (g_xercesInitialised)
        xercesc::XMLPlatformUtils::Terminate();
}

} // namespace

ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Harnel::CHarnelECGManager>(
        kernel, "CHarnelECGManager Registration", ZEVO::Harnel::FdaReaderSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    return "$Revision: 1.65 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "FDA HL7 Tessark plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is the FDA HL7 Tessark reader.";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
