// A tool as small as a tool gets: OpenThroughKernel PLUGINS (header|loaded) FILE... loads the plugins
// of the folder PLUGINS through the kernel, opens each file through the document pool (its header
// only, or whole), writes "opened", "loaded" or "refused" for it on a line of its own, and returns 0.
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: OpenThroughKernel PLUGINS (header|loaded) FILE...\n";
        return 2;
    }
    ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(std::string(argv[1]), ".so", false);
    ZEVO::PluginSystem::CDocumentPool* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    const bool whole = std::string(argv[2]) == "loaded";
    for (int i = 3; i < argc; ++i) {
        try {
            if (whole)
                pool->GetLoadedDocument(argv[i], false);
            else
                pool->GetDocument(argv[i], false);
            std::cout << (whole ? "loaded" : "opened") << std::endl;
        } catch (const std::exception&) {
            std::cout << "refused" << std::endl;
        }
    }
    return 0;
}
