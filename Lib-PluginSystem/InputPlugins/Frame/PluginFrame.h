#pragma once

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/LogLevel.h"

#include <memory>
#include <string>

// Marks the five C entry points of an input plugin; everything else of a plugin stays hidden.
#define ZEVO_INPUT_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace ZEVO::InputPlugins {

// The revision of the input-file manager a plugin is built for.
inline constexpr const char* InputFileManagerRevision = "1.10";

// When a plugin takes the kernel's logger during registration.
enum class ELoggerTaken { FirstStep, LastStep };

// What RegisterPlugin does for every input plugin: take the kernel's logger, log the
// registration record (when source is null it goes to the debug trace instead), check the
// input-file manager's revision, create the manager and hand it over. False, with nothing
// created, for any other revision than "1.10". Never throws.
template <class TManager>
bool RegisterInputPlugin(PluginSystem::CKernel& kernel, const std::string& registrationText, const char* source,
                         ELoggerTaken loggerTaken)
{
    try {
        if (loggerTaken == ELoggerTaken::FirstStep)
            SetPluginLogger(kernel.GetLogger());
        PluginLog(Logging::INFO, source, __LINE__, registrationText);
        PluginSystem::CInputFileManager* files = kernel.GetInputFileManager();
        if (!files || files->GetRevision() != InputFileManagerRevision)
            return false;
        auto manager = std::make_unique<TManager>();
        files->RegisterManager(manager.release());
        if (loggerTaken == ELoggerTaken::LastStep)
            SetPluginLogger(kernel.GetLogger());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ZEVO::InputPlugins
