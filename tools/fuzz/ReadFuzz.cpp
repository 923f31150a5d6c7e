// Opens arbitrary bytes as a file the way ecgdump does: the kernel with every plugin of the run folder's
// Plugins folder, the document pool, LoadECGs and the dump; the pool is cleared after each input so that
// every input starts from an empty pool. The file lies in a private temporary folder under a new name per
// input, so no reader can answer from what it kept of an earlier input.
#include "tools/ecgdump/EcgDump.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/FileSystem.h"
#include "core/Folders.h"
#include "core/TempFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::unique_ptr<ZEVO::Core::CTempFolder> g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    try {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel* kernel = ZEVO::PluginSystem::CKernel::Instance();
        kernel->LoadPlugins(folder + "/Plugins", ".so", false);
        std::list<std::string> formats;
        kernel->GetInputFileManager()->GetFormatNames(formats);
        if (formats.empty())
            throw std::runtime_error("no reader registered from " + folder + "/Plugins");
        std::fprintf(stderr, "ecgread_fuzz: %zu readers\n", formats.size());
        g_folder = std::make_unique<ZEVO::Core::CTempFolder>("ecgread_fuzz");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ecgread_fuzz: cannot start: %s\n", e.what());
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static unsigned long long counter = 0;
    const std::string path = g_folder->File("input" + std::to_string(++counter));
    if (ZEVO::Core::WriteNewPrivateFile(path, std::string(reinterpret_cast<const char*>(data), size))) {
        std::ostringstream dump;
        ZEVO::Tools::DumpFile(path, dump);
        ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
    }
    std::remove(path.c_str());
    return 0;
}
