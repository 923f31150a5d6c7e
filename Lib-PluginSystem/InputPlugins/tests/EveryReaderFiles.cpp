/*
 * Builds three files per reader format in a given folder from one good source recording each. The
 * source bytes are read from test data, or packed on the spot for the one format without a source
 * path, then written twice unchanged and once cut short. A failed read or write throws, so a
 * caller that gets the list back has the full set on disk.
 */
#include "Lib-PluginSystem/InputPlugins/tests/EveryReaderFiles.h"

#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ZEVO::InputPlugins::Tests {

namespace {

std::string EveryReaderFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteEveryReaderFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Output may sit in the stream's buffer, so the flush brings a late write failure out here,
    // before the destructor could swallow it. A folder that doesn't exist ends here too, since
    // opening the stream doesn't create it.
    if (!out.flush())
        throw std::runtime_error("cannot write the fixture " + path);
}

} // namespace

std::vector<ReaderFiles> WriteEveryReaderFiles(const std::string& folder)
{
    struct Source
    {
        const char* format;
        std::string path; // empty: the zip container written here
        // Bytes of the file the refused one keeps: half of it, or for the binary recording whose
        // header is read leniently, less than its signature.
        bool keepsHalf;
    };
    const std::string plugins = EVERY_READER_PLUGINS_DIR;
    const std::vector<Source> sources{
        {"Harnel", plugins + "/Harnel/tests/data/one_series_500hz.xml", true},
        {"Vandry_103_104", plugins + "/Vandry/tests/data/sierra_104_base64.xml", true},
        {"Prevane", EVERY_READER_MUSE_FILE, true},
        {"Corthane", plugins + "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml", true},
        {"Xorlan", plugins + "/Xorlan/tests/data/text_two_leads.xml", true},
        {"Tolveen", plugins + "/Tolveen/tests/data/resting_12lead_500hz.xml", true},
        {"Beltrane", plugins + "/Beltrane/tests/data/two_leads_250hz.ecg", false},
        {"Kulvane", "", true},
    };
    std::vector<ReaderFiles> files;
    for (const Source& source : sources) {
        std::string bytes;
        // Stays in use only for the container written here; the others take their source's
        // extension, as in Harnel_header.xml.
        std::string extension = ".zevo";
        if (source.path.empty()) {
            const std::string written = folder + "/container.tmp";
            Kulvane::Tests::WriteArchive(written, {{"ecg.bin", Kulvane::Tests::RecordingBytes({})}});
            bytes = EveryReaderFileText(written);
            // The bytes are in memory by now, and removing the scratch archive leaves only the
            // listed files in the folder.
            std::filesystem::remove(written);
        } else {
            bytes = EveryReaderFileText(source.path);
            extension = std::filesystem::path(source.path).extension().string();
        }
        const std::string stem = folder + "/" + source.format;
        ReaderFiles reader{source.format, stem + "_header" + extension, stem + "_loaded" + extension,
                           stem + "_refused" + extension};
        WriteEveryReaderFile(reader.header, bytes);
        WriteEveryReaderFile(reader.loaded, bytes);
        // A 1001-byte source keeps its first 500 bytes, while the Beltrane one keeps 4 whatever
        // its size.
        WriteEveryReaderFile(reader.refused, bytes.substr(0, source.keepsHalf ? bytes.size() / 2 : 4));
        files.push_back(reader);
    }
    return files;
}

} // namespace ZEVO::InputPlugins::Tests
