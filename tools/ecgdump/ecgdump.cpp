// ecgdump FILE...: loads the input plugins of the run folder (its Plugins folder), opens each file through the
// document pool and prints what the suite reads from it; the warnings and errors of the reader that reads a file go
// to standard error, and for a file that no reader takes, why each reader refused it.
// Exits with 1 when any file gave ERROR. --help (or -h) anywhere prints the usage and the help and nothing else; a
// line without a file, and any other argument that starts with "-", is refused with the reason before any file is
// read (exit code 2).
#include "tools/ecgdump/EcgDump.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* Usage = "usage: ecgdump FILE...\n";

// What the tool prints, its one option and its exit codes, after the usage.
const char* Help =
    "Prints what the suite reads from each file, one item a line: its format, header, ECGs, leads,\n"
    "median beats and annotations. The warnings and errors of the reader that reads a file go to\n"
    "standard error, and for a file that no reader takes, why each reader refused it.\n"
    "A file whose name starts with \"-\" is given as ./-name.\n"
    "  -h, --help  print this help and nothing else\n"
    "Exit code: 0 every file read, 1 a file not read, 2 a command line refused or the plugins not\n"
    "loaded.\n";

// Refuses the command line: the reason, then the usage, on standard error; the exit code.
int Refuse(const std::string& why)
{
    std::cerr << "ecgdump: " << why << "\n" << Usage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << Usage << Help;
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            return Refuse(std::string("unknown option '") + argv[i] + "'");
    }
    if (argc < 2)
        return Refuse("no FILE");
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
