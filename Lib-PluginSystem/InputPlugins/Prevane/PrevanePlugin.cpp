// The five entry points of Prevane.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CGEMuseECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace {

bool g_xercesInitialised = false;

// The XML parser is counted: this library's start and end pair with the other libraries' own.
__attribute__((constructor)) void AttachPrevane()
{
    try {
        xercesc::XMLPlatformUtils::Initialize();
        g_xercesInitialised = true;
    } catch (const xercesc::XMLException&) {
        // Recognition then refuses every file with the parser's reason.
    }
}

__attribute__((destructor)) void DetachPrevane()
{
    if (g_xercesInitialised)
        xercesc::XMLPlatformUtils::Terminate();
}

} // namespace

ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Prevane::CGEMuseECGManager>(
        kernel, "PrevaneECGManager Registration", ZEVO::Prevane::PrevaneReaderSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    return "$Revision: 1.31 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "GE Muse XML plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is the GE reader for MUSE XML.";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
