#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"

#include "Lib-PluginSystem/DocumentFileTexts.h"
#include "Lib-PluginSystem/DocumentState.h"
#include "core/CReadOnlyFile.h"
#include "core/FileSystem.h"
#include "hl7model/CAnnotatedECG.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ZEVO::InputPlugins {

using PluginSystem::ChangedFileText;
using PluginSystem::MissingFileText;

namespace {

// The reader's header pass on the file opened as `opened` (in the state `now`), where it holds the
// recording whose header the document shows; null otherwise. The pass must have read that very file.
std::unique_ptr<CECGDocument> ReadHeaderOf(CECGDocument& document, const HeaderPass& readHeader,
                                           const Core::CReadOnlyFile& opened, const Core::FileStamp& now)
{
    std::unique_ptr<CECGDocument> header;
    try {
        header = readHeader();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!header || !header->m_fileStamp.IsSameState(now) || !opened.Stamp().IsSameState(now) ||
        !PluginSystem::IsSameRecording(document, *header))
        return nullptr;
    return header;
}

// Notes what the document's ECGs take once the load ends, however it ends.
class CNoteECGsAtEnd
{
public:
    explicit CNoteECGsAtEnd(CECGDocument& document)
        : m_document(document)
    {
    }
    CNoteECGsAtEnd(const CNoteECGsAtEnd&) = delete;
    CNoteECGsAtEnd& operator=(const CNoteECGsAtEnd&) = delete;
    ~CNoteECGsAtEnd() { m_document.ECGsChanged(); }

private:
    CECGDocument& m_document;
};

std::filesystem::file_type TypeAt(const std::string& path)
{
    std::error_code error;
    return std::filesystem::status(path, error).type();
}

} // namespace

void LoadFromSameFile(CECGDocument& document, const HeaderPass& readHeader, const std::function<void()>& load)
{
    if (document.size() == document.m_expectedECGs)
        return;
    const CNoteECGsAtEnd tell(document);
    const std::string& path = document.m_path;
    const Core::FileStamp shownStamp = document.m_fileStamp;
    const std::string shownShape = document.m_recordingShape;
    const CAnnotatedECG header(document.m_annotatedECG);
    const std::uint16_t expectedECGs = document.m_expectedECGs;
    // Held open while the reader reads, so that its state afterwards tells whether it was written
    // meanwhile, wherever its name then leads.
    Core::CReadOnlyFile opened;
    std::string refusal;
    if (opened.OpenRegular(path, &refusal)) {
        const Core::FileStamp now = opened.Stamp();
        if (!now.IsSameState(shownStamp)) {
            const std::unique_ptr<CECGDocument> nowHeader = ReadHeaderOf(document, readHeader, opened, now);
            if (!nowHeader)
                throw std::runtime_error(ChangedFileText(path));
            // The same recording may come with another header (a demographic given since): the
            // document shows the file as it is now, also where the reader's load reads no header.
            PluginSystem::TakeFileState(document, *nowHeader);
        }
    } else if (TypeAt(path) == std::filesystem::file_type::not_found) {
        throw std::runtime_error(MissingFileText(path));
    } else if (TypeAt(path) == std::filesystem::file_type::regular) {
        // A file this user may not read (its rights taken away) says so, changed or not.
        throw std::runtime_error(PluginSystem::UnreadableFileText(path, refusal));
    } else if (shownStamp.exists && !Core::StampOf(path).IsSameState(shownStamp)) {
        // Something else where the file was (a named pipe, a folder) is not handed to the reader,
        // whose open might wait on it.
        throw std::runtime_error(ChangedFileText(path));
    }

    // After a failed load, a path that did not open and leads nowhere readable now keeps the
    // reader's reason: nothing of another file was read.
    auto changed = [&](bool failed) {
        const Core::FileStamp& stamp = document.m_fileStamp;
        if (!stamp.exists)
            return false;
        if (opened.IsOpen() && !opened.Stamp().IsSameState(stamp))
            return true;
        const Core::FileStamp now = Core::StampOf(path);
        if (!now.exists && !opened.IsOpen() && failed)
            return false;
        return !now.IsSameState(stamp);
    };
    // The document as it was before the load.
    auto putBack = [&] {
        // The ECGs work on series of the header: they go first.
        document.clear();
        document.m_annotatedECG = header;
        document.m_expectedECGs = expectedECGs;
        document.m_fileStamp = shownStamp;
        document.m_recordingShape = shownShape;
    };
    auto refuse = [&] {
        putBack();
        throw std::runtime_error(ChangedFileText(path));
    };
    try {
        load();
    } catch (...) {
        // A reader that failed on another file says so as a changed file.
        if (changed(true))
            refuse();
        // The reader refused the file as it is now: the document keeps the stamp it had, so that
        // the file opened again is read again rather than found as the document stamped it, and
        // the header it had where it took the file's.
        if (!document.m_fileStamp.IsSameState(shownStamp))
            putBack();
        throw;
    }
    if (changed(false))
        refuse();
}

} // namespace ZEVO::InputPlugins
