// ecgdump FILE...: loads the input plugins of the run folder (its Plugins folder), opens each file through the
// document pool and prints what the suite reads from it; the warnings and errors of the reader that reads a file go
// to standard error, and for a file that no reader takes, why each reader refused it.
// Exits with 1 when any file gave ERROR.
#include "tools/ecgdump/EcgDump.h"

#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: ecgdump FILE...\n";
        return 2;
    }
    try {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
    } catch (const std::exception& e) {
        std::cerr << "ecgdump: cannot load the plugins: " << e.what() << "\n";
        return 2;
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i)
        ok = ZEVO::Tools::DumpFile(argv[i], std::cout, &std::cerr) && ok;
    std::cout.flush();
    return ok ? 0 : 1;
}
