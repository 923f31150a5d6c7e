// ecgdump FILE...: loads the input plugins of the run folder (its Plugins folder), opens each file through the
// document pool and prints what the suite reads from it; the warnings and errors of the reader that reads a file go
// to standard error, and for a file that no reader takes, why each reader refused it.
// Exits with 1 when any file gave ERROR. --help (or -h) anywhere prints the usage and nothing else; any other
// argument that starts with "-" is refused by its name before any file is read (exit code 2).
#include "tools/ecgdump/EcgDump.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"

#include <cstring>
#include <iostream>

namespace {

const char* Usage =
    "usage: ecgdump FILE...\n"
    "Prints what the suite reads from each file, one item a line: its format, header, ECGs, leads,\n"
    "median beats and annotations. The warnings and errors of the reader that reads a file go to\n"
    "standard error, and for a file that no reader takes, why each reader refused it.\n"
    "Exits with 1 when a file could not be read.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << Usage;
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << Usage;
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::cerr << "ecgdump: unknown option '" << argv[i] << "'\n" << Usage;
            return 2;
        }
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
    for (int i = 1; i < argc; ++i) {
        ok = ZEVO::Tools::DumpFile(argv[i], std::cout, &std::cerr) && ok;
        // Nothing of a file is wanted once its dump is written: a study of thousands takes no more
        // memory, and no more time a file, than one file.
        ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
    }
    std::cout.flush();
    return ok ? 0 : 1;
}
