/*
 * Decides whether a file is a container this reader can open, and makes the documents for it.
 * Recognition goes from cheap to costly: file type, archive check, password, then full extraction
 * and a layout check. The entry extracted for a recognised file is kept, so the document built
 * next need not decrypt it again. Failures are logged and answered with false rather than thrown.
 */
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "core/LogLevel.h"
#include "ecgmodel/RecognitionNotes.h"

#include <filesystem>
#include <optional>

namespace ZEVO::Kulvane {

bool CKulvaneECGManager::CanOpenFile(const std::string& path)
{
    // The error_code overload reports a failed lookup as false instead of throwing, since this
    // test stands outside the try block.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, __LINE__, "'" + path + "' is not a regular file");
        return false;
    }
    try {
        // Most files are no archive at all, which their end shows before the password is looked up.
        if (const std::optional<std::string> refusal = NotAnArchive(path)) {
            InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, __LINE__, *refusal);
            return false;
        }
        const std::string password = GetContainerPassword();
        if (password.empty()) {
            InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, __LINE__,
                                    "No container password is set (CONTAINER PASSWORD in Kulvane.ini)");
            return false;
        }
        auto entry = std::make_unique<KulvaneEntry>(ExtractEntry(path, password));
        if (HasContainerLayout(*entry)) {
            KeepEntry(path, password, std::move(entry));
            return true;
        }
        // Caught by the std::exception handler below, so this reason is noted for the user as
        // well.
        throw std::runtime_error("The recording of '" + path + "' does not have the container's layout");
    } catch (const CNotAContainer& e) {
        // Only logged: no refusal is noted for a file that is no container.
        InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, __LINE__, e.what());
    } catch (const std::exception& e) {
        // A zip archive of one entry is a container this reader cannot read: its reason is the one
        // the user sees.
        InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, __LINE__, e.what());
        RecognitionNotes::NoteRefusal(path, e.what());
    } catch (...) {
        InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, __LINE__,
                                "File " + path + " not recognised: Unknown error");
    }
    return false;
}

std::unique_ptr<CECGDocument> CKulvaneECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    // This reads the head and text blocks at once and throws if the container cannot be read; a
    // stub reads nothing.
    return std::make_unique<CKulvaneECGDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CKulvaneECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CKulvaneECGDocument>(path, ecgCount);
}

} // namespace ZEVO::Kulvane
