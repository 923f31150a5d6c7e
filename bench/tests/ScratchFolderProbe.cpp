// A program that holds a benchmark's scratch folder as the benchmarks do (a function's static),
// writes a file into it and then ends as its argument says: "wait" waits until a signal ends it,
// "exit" returns from main, "abandon" ends at once without running any destructor.
#include "bench/CScratchFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const BenchScratch::CScratchFolder& Folder()
{
    static const BenchScratch::CScratchFolder folder("benchsupport_scratch_probe.");
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string how = argc == 2 ? argv[1] : "";
    if (how != "wait" && how != "exit" && how != "abandon") {
        std::cerr << "usage: benchsupport_scratch_probe wait|exit|abandon\n";
        return 2;
    }
    std::ofstream(Folder().File("written")) << "a scratch file\n";
    if (how == "abandon")
        std::_Exit(0);
    if (how == "wait") {
        // Ends by its alarm at the latest, should no signal come.
        alarm(300);
        for (;;)
            pause();
    }
    return 0;
}
