/*
 * Recognises an ISHNE file by its first eight bytes and makes its documents, either with the
 * header read at once or as a stub that waits for LoadECGs.
 */
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Beltrane/BeltraneModule.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/IshneHeader.h"

#include <cstring>

namespace ZEVO::Beltrane {

bool CBeltraneECGManager::CanOpenFile(const std::string& path)
{
    try {
        std::ifstream file;
        if (!OpenRegularFile(path, file))
            return false;
        char magic[MagicSize];
        file.read(magic, MagicSize);
        // The count is compared first, so a file of 7 bytes is refused before memcmp looks at a
        // byte the read did not fill.
        return file.gcount() == static_cast<std::streamsize>(MagicSize) &&
               std::memcmp(magic, IshneMagic, MagicSize) == 0;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<CECGDocument> CBeltraneECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    return std::make_unique<CBeltraneECGDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CBeltraneECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CBeltraneECGDocument>(path, ecgCount);
}

} // namespace ZEVO::Beltrane
