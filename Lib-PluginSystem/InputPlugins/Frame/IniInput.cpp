/*
 * Fills header values from an INI file through the set and get functions of an IniTarget, so it
 * does not depend on how the header is stored. The public functions get a reader from ReadIni,
 * which keeps one per path for the whole process, and hand it to the helpers that apply the
 * sections. Fixed values go first, then copies, then XPath results, so a later kind overwrites an
 * earlier one on the same target.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"

#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "core/CIniReader.h"
#include "core/CXmlDomDocument.h"
#include "core/FileSystem.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>


namespace ZEVO::InputPlugins {

namespace {

const char* const FixedInput = "FIXED-INPUT";
const char* const SwitchInput = "SWITCH-INPUT";
const char* const SpecialInput = "SPECIAL-INPUT";

// The pieces of a line cut at every "=", empty pieces kept.
std::vector<std::string> CutAtEquals(const std::string& line)
{
    // "a=b=c" gives "a", "b", "c"; "a=" gives "a" and an empty piece, which sets an empty value; a
    // line without "=" gives one piece, which callers skip.
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = line.find('=', begin);
        if (end == std::string::npos) {
            pieces.push_back(line.substr(begin));
            return pieces;
        }
        pieces.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
}

const std::vector<std::string>* Section(Core::CIniReader& reader, const char* name)
{
    return reader.sectionExists(name) ? reader.getSectionData(name) : nullptr;
}

} // namespace

namespace {

void ApplyFixedAndSwitch(Core::CIniReader& reader, const IniTarget& target)
{
    if (const auto* lines = Section(reader, FixedInput)) {
        for (const auto& line : *lines) {
            const auto pieces = CutAtEquals(line);
            if (pieces.size() >= 2)
                target.set(pieces[0], pieces[1]);
        }
    }
    // Runs after the fixed lines so that a copy can take a value they have just set; lines are
    // applied one by one in file order.
    if (const auto* lines = Section(reader, SwitchInput)) {
        for (const auto& line : *lines) {
            const auto pieces = CutAtEquals(line);
            if (pieces.size() >= 2)
                target.set(pieces[0], target.get(pieces[1]));
        }
    }
}

void ApplySpecial(Core::CIniReader& reader, const Core::CXmlDomNode& root, const IniTarget& target)
{
    ApplyFixedAndSwitch(reader, target);
    const auto* lines = Section(reader, SpecialInput);
    if (!lines || root.isNull())
        return;
    for (const auto& line : *lines) {
        // Only the first "=" cuts, because an XPath may hold more: "T=//a[@k='v']" gives target
        // "T" and path "//a[@k='v']".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Fresh for each line, so a path that finds nothing cannot pass on the previous line's
        // text.
        std::string text;
        GetNodeText(root, line.substr(equals + 1).c_str(), text);
        target.set(line.substr(0, equals), text);
    }
}

// The INI file at path as last read, read again only when its stamp changed: most documents of
// a study open with the same file.
Core::CIniReader ReadIni(const char* iniPath)
{
    const std::string path = iniPath ? iniPath : "";
    // Taken before the file is read: if the file changes in between, the older stamp is stored and
    // the next call reads it again.
    const Core::FileStamp stamp = Core::StampOf(path);
    if (!stamp.exists)
        return Core::CIniReader(path);
    static std::mutex mutex;
    static std::map<std::string, std::pair<Core::FileStamp, Core::CIniReader>> cache;
    // Held during the read as well, so threads share one load. Callers get a copy of the reader
    // and use it without the lock.
    const std::lock_guard lock(mutex);
    const auto found = cache.find(path);
    if (found != cache.end() && found->second.first.IsSameState(stamp))
        return found->second.second;
    Core::CIniReader reader(path);
    cache.insert_or_assign(path, std::make_pair(stamp, reader));
    return reader;
}

} // namespace

void ApplyFixedAndSwitchInput(const char* iniPath, const IniTarget& target)
{
    Core::CIniReader reader = ReadIni(iniPath);
    ApplyFixedAndSwitch(reader, target);
}

void ApplySpecialInput(const char* iniPath, const Core::CXmlDomNode& root, const IniTarget& target)
{
    Core::CIniReader reader = ReadIni(iniPath);
    ApplySpecial(reader, root, target);
}

bool HasSpecialInput(const char* iniPath)
{
    Core::CIniReader reader = ReadIni(iniPath);
    const auto* lines = Section(reader, SpecialInput);
    // A section that is present but empty counts as no special input.
    return lines && !lines->empty();
}

void ApplyIniInput(const char* iniPath, const char* sourceFile, const IniTarget& target, bool hl7Namespace)
{
    // The INI file is read once per document.
    Core::CIniReader reader = ReadIni(iniPath);
    ApplyFixedAndSwitch(reader, target);
    const auto* lines = Section(reader, SpecialInput);
    if (!lines || lines->empty())
        return;
    Core::CXmlDomDocument document(Core::CXmlDomDocument::ENamespaceMode::Aware);
    if (hl7Namespace)
        document.setSelectionNamespace("ns", Hl7Namespace);
    if (document.load(sourceFile ? sourceFile : ""))
        ApplySpecial(reader, document.document(), target);
}

} // namespace ZEVO::InputPlugins
