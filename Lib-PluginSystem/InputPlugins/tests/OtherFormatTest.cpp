// Every reader handed every other format's file, as a read meets one when the file was replaced
// (renamed over, back and forth) between the readers' recognition and the reader's read: the
// reader refuses it with its reason, on each road its read takes (the header read, the load of a
// stub of the file, the lazy load of a document whose file was replaced after its header was read).
// It never makes a document, let alone one of no ECG or of ECGs without leads.

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fixture and the format of the reader whose file it is (or was made to look like, broken).
struct Fixture
{
    std::string format;
    std::string path;
};

std::vector<Fixture> FilesIn(const std::string& folder, const std::string& format)
{
    std::vector<Fixture> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".xml" || extension == ".ecg"))
            files.push_back({format, entry.path().string()});
    }
    std::sort(files.begin(), files.end(), [](const Fixture& a, const Fixture& b) { return a.path < b.path; });
    for (Fixture& file : files) {
        // The HL7 reader's file of another root is a Sierra file by its root element, one too
        // incomplete for that reader to take.
        if (std::filesystem::path(file.path).filename() == "other_root.xml")
            file.format = "Vandry_103_104";
    }
    return files;
}

// The samples and every reader's test files; the MUSE export and the container, which the readers'
// tests make as they run, are written into folder.
std::vector<Fixture> EveryFixture(const std::string& folder)
{
    const std::string plugins = INPUT_PLUGINS_DIR;
    const std::string samples = SAMPLES_DIR;
    std::vector<Fixture> files{
        {"Harnel", samples + "/hl7-example-aecg.xml"},
        {"Harnel", samples + "/synthetic_12lead_10s.xml"},
        {"Vandry_103_104", samples + "/sierra-1.03-example.xml"},
        {"Beltrane", samples + "/ishne-12lead-1000hz-first10s.ecg"},
        {"Prevane", MUSE_MEDIAN_FILE},
    };
    for (const auto& [name, format] : std::map<std::string, std::string>{{"Harnel", "Harnel"},
                                                                         {"Vandry", "Vandry_103_104"},
                                                                         {"Corthane", "Corthane"},
                                                                         {"Tolveen", "Tolveen"},
                                                                         {"Xorlan", "Xorlan"},
                                                                         {"Beltrane", "Beltrane"}}) {
        const std::vector<Fixture> own = FilesIn(plugins + "/" + name + "/tests/data", format);
        files.insert(files.end(), own.begin(), own.end());
    }
    const std::string muse = folder + "/muse.xml";
    std::ofstream(muse, std::ios::binary) << ZEVO::Prevane::Tests::MuseXml();
    files.push_back({"Prevane", muse});
    const std::string container = folder + "/container.zevo";
    ZEVO::Kulvane::Tests::WriteArchive(container, {{"ecg.bin", ZEVO::Kulvane::Tests::RecordingBytes({})}});
    files.push_back({"Kulvane", container});
    return files;
}

// One good file of each reader, read whole by it.
std::map<std::string, std::string> OwnFiles(const std::vector<Fixture>& fixtures)
{
    const std::map<std::string, std::string> names{
        {"Harnel", "one_series_500hz.xml"},         {"Vandry_103_104", "sierra_104_base64.xml"},
        {"Corthane", "cardiosoft_resting_12lead_500hz.xml"}, {"Tolveen", "resting_12lead_500hz.xml"},
        {"Xorlan", "text_two_leads.xml"},           {"Beltrane", "two_leads_250hz.ecg"},
        {"Prevane", "muse.xml"},                    {"Kulvane", "container.zevo"}};
    std::map<std::string, std::string> own;
    for (const Fixture& fixture : fixtures) {
        const auto name = names.find(fixture.format);
        if (name != names.end() && std::filesystem::path(fixture.path).filename() == name->second)
            own[fixture.format] = fixture.path;
    }
    return own;
}

// What a road of a read gave: the reader's reason, or what it made of the file.
std::string Outcome(const std::function<std::unique_ptr<ZEVO::CECGDocument>()>& read, std::string& reason)
{
    reason.clear();
    try {
        const std::unique_ptr<ZEVO::CECGDocument> document = read();
        if (!document)
            return "no document";
        std::string leads;
        for (const auto& ecg : *document)
            leads += " " + std::to_string(ecg ? ecg->size() : 0);
        return "a document of " + std::to_string(document->size()) + " ECGs (leads:" + leads + "), expecting " +
               std::to_string(document->m_expectedECGs);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "an exception that is no std::exception";
    }
    return {};
}

class OtherFormat : public ::testing::Test
{
protected:
    ReaderTests::CTestFolder m_files;
};

} // namespace

TEST_F(OtherFormat, EveryReaderRefusesEveryOtherFormatsFileWithItsReason)
{
    const std::vector<Fixture> fixtures = EveryFixture(m_files.Path());
    const std::map<std::string, std::string> own = OwnFiles(fixtures);
    const auto& readers = ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->GetReaders();
    ASSERT_EQ(readers.size(), 8u);
    ASSERT_EQ(own.size(), 8u);
    const std::string changed = "has changed since it was opened";
    unsigned pairs = 0;
    std::vector<std::string> read; // the pairs that gave a document
    for (const auto& [format, reader] : readers) {
        for (const Fixture& fixture : fixtures) {
            if (fixture.format == format)
                continue;
            ++pairs;
            const std::string pair = format + " x " + fixture.path;
            SCOPED_TRACE(pair);
            std::string reason;
            // The header read of the file.
            std::string made = Outcome([&] { return reader->CreateDocument(fixture.path, {}); }, reason);
            if (!made.empty())
                read.push_back(pair + " (header read): " + made);
            else
                EXPECT_EQ(reason.find(changed), std::string::npos) << reason;
            // The load of a stub of the file: the file is as the stub stamped it.
            made = Outcome(
                [&] {
                    std::unique_ptr<ZEVO::CECGDocument> stub = reader->CreateDocumentStub(fixture.path, 1);
                    stub->LoadECGs();
                    return stub;
                },
                reason);
            if (!made.empty())
                read.push_back(pair + " (stub load): " + made);
            else
                EXPECT_EQ(reason.find(changed), std::string::npos) << reason;
        }
    }
    EXPECT_GT(pairs, 500u);
    std::string list;
    for (const std::string& line : read)
        list += line + "\n";
    EXPECT_TRUE(read.empty()) << read.size() << " reads made a document of another format's file:\n" << list;
}

// A document whose header was read from the reader's own file, that file then replaced (renamed over)
// by another format's: its load refuses, and the document holds no ECG.
TEST_F(OtherFormat, ALoadOfAFileReplacedByAnotherFormatsAfterItsHeaderRefuses)
{
    const std::vector<Fixture> fixtures = EveryFixture(m_files.Path());
    const std::map<std::string, std::string> own = OwnFiles(fixtures);
    const auto& readers = ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->GetReaders();
    ASSERT_EQ(own.size(), 8u);
    std::vector<std::string> read;
    for (const auto& [format, reader] : readers) {
        for (const auto& [otherFormat, otherFile] : own) {
            if (otherFormat == format)
                continue;
            const std::string pair = format + " x " + otherFile;
            SCOPED_TRACE(pair);
            const std::string path = m_files.Write("replaced" + std::filesystem::path(own.at(format)).extension().string(),
                                                   ReaderTests::ReadText(own.at(format)));
            const std::string replacement = m_files.Write("replacement", ReaderTests::ReadText(otherFile));
            std::string reason;
            const std::string made = Outcome(
                [&] {
                    std::unique_ptr<ZEVO::CECGDocument> document = reader->CreateDocument(path, {});
                    std::filesystem::rename(replacement, path);
                    try {
                        document->LoadECGs();
                    } catch (...) {
                        EXPECT_TRUE(document->empty()) << "a refused load leaves no ECG";
                        throw;
                    }
                    return document;
                },
                reason);
            if (!made.empty())
                read.push_back(pair + ": " + made);
            else
                EXPECT_FALSE(reason.empty());
        }
    }
    std::string list;
    for (const std::string& line : read)
        list += line + "\n";
    EXPECT_TRUE(read.empty()) << read.size() << " loads made ECGs of another format's file:\n" << list;
}
