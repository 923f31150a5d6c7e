#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"

#include "core/CReadOnlyFile.h"
#include "core/FileSystem.h"
#include "hl7model/CAnnotatedECG.h"

#include <cstdint>
#include <stdexcept>

namespace ZEVO::InputPlugins {

namespace {

// The same file in the same state: the number of its names is left out, as adding or taking one
// sets the time of the last change of anything anyway, and an open file that lost its last name
// has its time of change set too.
bool IsSameFileState(const Core::FileStamp& a, const Core::FileStamp& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds &&
           a.statusChangedSeconds == b.statusChangedSeconds && a.statusChangedNanoseconds == b.statusChangedNanoseconds;
}

} // namespace

std::string ChangedFileText(const std::string& path)
{
    return "The file '" + path + "' has changed since it was opened; open it again.";
}

void LoadFromSameFile(CECGDocument& document, const std::function<void()>& load)
{
    if (document.size() == document.m_expectedECGs)
        return;
    const std::string& path = document.m_path;
    // Held open while the reader reads, so that its state afterwards tells whether it was written
    // meanwhile, wherever its name then leads.
    Core::CReadOnlyFile opened;
    if (opened.OpenRegular(path)) {
        const Core::FileStamp now = opened.Stamp();
        if (!document.m_fileStamp.exists)
            document.m_fileStamp = now;
        else if (!IsSameFileState(now, document.m_fileStamp))
            throw std::runtime_error(ChangedFileText(path));
    } else if (document.m_fileStamp.exists) {
        // Something else where the file was (a named pipe, a folder, a file this user may not
        // read) is not handed to the reader, whose open might wait on it.
        const Core::FileStamp now = Core::StampOf(path);
        if (now.exists && !IsSameFileState(now, document.m_fileStamp))
            throw std::runtime_error(ChangedFileText(path));
    }

    const CAnnotatedECG header(document.m_annotatedECG);
    const std::uint16_t expectedECGs = document.m_expectedECGs;
    // After a failed load, a path that leads nowhere and did not open before either keeps the
    // reader's reason: nothing of another file was read.
    auto changed = [&](bool failed) {
        const Core::FileStamp& stamp = document.m_fileStamp;
        if (!stamp.exists)
            return false;
        if (opened.IsOpen() && !IsSameFileState(opened.Stamp(), stamp))
            return true;
        const Core::FileStamp now = Core::StampOf(path);
        if (!now.exists && !opened.IsOpen() && failed)
            return false;
        return !IsSameFileState(now, stamp);
    };
    auto refuse = [&] {
        // The ECGs work on series of the header: they go first.
        document.clear();
        document.m_annotatedECG = header;
        document.m_expectedECGs = expectedECGs;
        throw std::runtime_error(ChangedFileText(path));
    };
    try {
        load();
    } catch (...) {
        // A reader that failed on another file says so as a changed file.
        if (changed(true))
            refuse();
        throw;
    }
    if (changed(false))
        refuse();
}

} // namespace ZEVO::InputPlugins
