// ecgbeats: prints the QRS positions the beat detector finds, one "BEAT <index> all" line per
// beat, for a file any input plugin reads or for a raw signal given as text.
#include "tools/ecgbeats/EcgBeats.h"

#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"

#include <algorithm>
#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool text = std::find(arguments.begin(), arguments.end(), "--rate") != arguments.end();
    if (!text) {
        try {
            std::string folder;
            ZEVO::Core::GetModuleDir(nullptr, folder);
            ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
        } catch (const std::exception& e) {
            std::cerr << "ecgbeats: cannot load the plugins: " << e.what() << "\n";
            return 2;
        }
    }
    const int code = ZEVO::Tools::RunEcgBeats(arguments, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
