#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "core/CXmlDomDocument.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/RecognitionNotes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace ZEVO::InputPlugins;

namespace {

std::string VendorData(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

const VendorXmlRecognition TestReader = {"CTestManager::CanOpenFile\nOut Of Memory Exception\n", ".\\TestReader", 42, "export",
                                         nullptr, {"export", "archive"}};

// Accepts a file holding an "export" element, a "formatversion" element with the text "2.0" and
// a "recording" element; an element "refuse" throws out of the callback.
class CTestVerifier final : public CVendorXmlVerifier
{
public:
    bool IsValid() const override { return m_root && m_version && m_recording; }
    std::string Lacking() const override
    {
        return HasNo({{m_root, "export element"}, {m_version, "formatversion 2.0"}, {m_recording, "recording element"}});
    }

    void startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes&) override
    {
        const std::string name = LocalName(localname, qname);
        m_root = m_root || SameText(name, "export");
        m_recording = m_recording || SameText(name, "recording");
        m_collecting = SameText(name, "formatversion");
        if (SameText(name, "refuse"))
            throw std::invalid_argument("refused");
    }
    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        if (m_collecting)
            AppendCharacters(m_text, chars, length);
    }
    void endElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname) override
    {
        m_collecting = false;
        if (SameText(LocalName(localname, qname), "formatversion") && m_text == "2.0")
            m_version = true;
        m_text.clear();
    }

private:
    bool m_root = false, m_version = false, m_recording = false, m_collecting = false;
    std::string m_text;
};

struct Outcome
{
    bool recognised;
    std::size_t records = 0;
    std::string warning;
};

Outcome Recognise(const std::string& path)
{
    CPluginRecordCapture capture;
    CTestVerifier verifier;
    Outcome outcome;
    outcome.recognised = RecogniseVendorXml(path, verifier, TestReader);
    for (const auto& record : capture.Records()) {
        EXPECT_EQ(record.level, ZEVO::Logging::WARNING);
        EXPECT_EQ(record.source, ".\\TestReader");
        outcome.warning = record.message;
    }
    outcome.records = capture.Records().size();
    return outcome;
}

std::string ParseError(const std::string& path)
{
    return "Error during parsing: '" + path + "'\n Exception message is:\n";
}

} // namespace

TEST(VendorXmlRecognition, AnswersTheVerifierAndLogsWhyNot)
{
    struct Case {
        const char* file;
        bool recognised;
        const char* warning; // null: no record at all
    };
    const Case cases[] = {
        {"vendor_good.xml", true, nullptr},
        // Names are compared by their local part, whatever the prefix.
        {"vendor_prefixed.xml", true, nullptr},
        // Well-formed but not the reader's: a WARNING record with an empty message.
        {"vendor_wrong_version.xml", false, ""},
        {"vendor_padded_version.xml", false, ""},
        {"vendor_throwing.xml", false, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome outcome = Recognise(VendorData(c.file));
        EXPECT_EQ(outcome.recognised, c.recognised);
        if (!c.warning) {
            EXPECT_EQ(outcome.records, 0u);
        } else {
            EXPECT_EQ(outcome.records, 1u);
            EXPECT_EQ(outcome.warning, c.warning);
        }
    }
}

TEST(VendorXmlRecognition, ParserFailuresNameThePathAndCarryTheParsersMessage)
{
    // An external entity is refused although its text would complete the file.
    const std::pair<const char*, const char*> cases[] = {
        {"vendor_not_well_formed.xml", "expected end of tag 'recording'"},
        {"no_such_file.xml", "unable to open primary document entity"},
        {"vendor_external_entity.xml", "External entities are not read: vendor_entity_part.xml"},
        {"vendor_entity_expansion.xml", "entity expansions"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        const std::string path = VendorData(file);
        const Outcome outcome = Recognise(path);
        EXPECT_FALSE(outcome.recognised);
        ASSERT_EQ(outcome.records, 1u);
        const std::string opening = ParseError(path);
        ASSERT_GT(outcome.warning.size(), opening.size());
        EXPECT_EQ(outcome.warning.substr(0, opening.size()), opening);
        EXPECT_NE(outcome.warning.find(reason, opening.size()), std::string::npos) << outcome.warning;
        EXPECT_EQ(outcome.warning.back(), '\n');
    }
}

TEST(VendorXmlRecognition, RefusesWhatIsNotARegularFileWithoutOpeningIt)
{
    const ZEVO::Core::CTempFolder folder("vendorxml");
    const std::string pipe = folder.File("pipe.xml");
    ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(pipe));
    // Opening the pipe would wait for a writer for ever.
    for (const std::string& path : {pipe, folder.Path()}) {
        const Outcome outcome = Recognise(path);
        EXPECT_FALSE(outcome.recognised);
        EXPECT_EQ(outcome.warning, "'" + path + "' is not a regular file");
    }
}

namespace {

// A path for a new file in a folder of this test program's own, which goes with everything in it
// when the program ends, however its tests end.
std::string ScratchPath()
{
    static const ZEVO::Core::CTempFolder folder("vendorxml");
    static int made = 0;
    return folder.File("scratch" + std::to_string(++made) + ".xml");
}

// Writes text to a new file and answers its path.
std::string WriteScratch(const std::string& text)
{
    const std::string path = ScratchPath();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// What reading the whole file as the reader does says: its refusal, or nothing when it reads.
std::string WholeFileRefusal(const std::string& path, const VendorXmlRecognition& reader)
{
    try {
        ZEVO::Core::CXmlDomDocument document;
        EXPECT_TRUE(LoadVendorFile(document, path, reader));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(VendorXmlRecognition, ReadsUtf16WithByteOrderMark)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><export><formatversion>2.0</formatversion>"
                             "<recording/></export>";
    const std::string path = ScratchPath();
    {
        std::ofstream out(path, std::ios::binary);
        out.put('\xff').put('\xfe');
        for (char c : text)
            out.put(c).put('\0');
    }
    EXPECT_TRUE(Recognise(path).recognised);
    std::remove(path.c_str());
}

// A file that cannot hold the element the verifier needs is refused without a parse, as a
// well-formed file that lacks it would be; what may hold it is parsed as before.
TEST(VendorXmlRecognition, FilesThatCannotHoldTheRequiredNameAreRefusedUnparsed)
{
    const std::string good = "<formatversion>2.0</formatversion><recording/>";
    struct Case {
        const char* what;
        std::string text;
        bool recognised;
    };
    const Case cases[] = {
        {"no such element", "<other>" + good + "</other>", false},
        // Not parsed, so its error is not looked for: the same record as any file not ours.
        {"no such element, not well-formed", "<other><recording></other>", false},
        {"the name as text only", "<other>export" + good + "<exported/><x:exports/></other>", false},
        {"prefixed", "<x:export xmlns:x=\"urn:x\">" + good + "</x:export>", true},
        {"letter case", "<EXPORT>" + good + "</EXPORT>", true},
        {"after a byte-order mark", "\xEF\xBB\xBF<export>" + good + "</export>", true},
        // An entity may build the name from character references: the declaration is parsed.
        {"name from character references",
         "<!DOCTYPE r [<!ENTITY e \"&#60;exp&#111;rt>" + good + "&#60;/exp&#111;rt>\">]><r>&e;</r>", true},
        // A declaration that only names an external DTD adds no element: the DTD is never loaded.
        {"a declaration naming its DTD, no such element", "<!DOCTYPE other SYSTEM \"o.dtd\"><other>" + good + "</other>",
         false},
        {"a declaration naming its DTD", "<!DOCTYPE export SYSTEM 'e[1]>.dtd'><export>" + good + "</export>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteScratch(c.text);
        const Outcome outcome = Recognise(path);
        EXPECT_EQ(outcome.recognised, c.recognised);
        if (!c.recognised) {
            ASSERT_EQ(outcome.records, 1u);
            EXPECT_EQ(outcome.warning, "");
        }
        std::remove(path.c_str());
    }

    // The name is found wherever it stands, across the pieces the file is read in too.
    for (std::size_t padding = (1 << 16) - 24; padding < (1 << 16) + 8; ++padding) {
        const std::string path = WriteScratch("<r><!--" + std::string(padding, ' ') + "--><export>" + good + "</export></r>");
        ASSERT_TRUE(MayHoldElementNamed(path, "Export")) << padding;
        std::remove(path.c_str());
    }
    const std::string absent = WriteScratch("<r>" + std::string(200000, 'x') + "</r>");
    EXPECT_FALSE(MayHoldElementNamed(absent, "export"));
    std::remove(absent.c_str());
}

namespace {

// Bytes this process has read from files so far, as the system counts them.
std::uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    throw std::runtime_error("no read count in /proc/self/io");
}

} // namespace

// A long file is refused from its head unless the head names a root element of the format: a
// day-long recording of another format is not read to its end by every reader that does not take
// it. A file no longer than the head is judged whole, as before.
TEST(VendorXmlRecognition, LongFilesAreRefusedFromTheirHead)
{
    const std::string good = "<formatversion>2.0</formatversion><recording/>";
    const std::uint64_t large = std::uint64_t{1} << 30;
    const auto late = [&](std::size_t padding) {
        return "<r><!--" + std::string(padding, ' ') + "--><export>" + good + "</export></r>";
    };
    struct Case {
        const char* what;
        std::string head;
        std::uint64_t size; // 0: as long as the head
        bool recognised;
        bool parsed; // else refused unparsed, with an empty WARNING
    };
    const Case cases[] = {
        {"another format's root, then a gigabyte", "<HOLTER_ECG><SOURCE/>", large, false, false},
        {"the root at the end of a gigabyte", "<HOLTER_ECG>", large, false, false},
        {"the root first, then a gigabyte that does not parse", "<export>" + good, large, false, true},
        {"another root of the format first", "<?xml version='1.0'?><Archive>" + good, large, false, true},
        {"the root late in a file no longer than the head", late(HeadBytes - 100), 0, true, true},
        {"the root beyond the head", late(HeadBytes), 0, false, false},
        {"another format's root after a declaration naming its DTD",
         "<?xml version='1.0'?><!DOCTYPE RestingECG SYSTEM \"restecg.dtd\"><RestingECG>", large, false, false},
        {"a DTD named with '[' and '>' in its quotes", "<!DOCTYPE r PUBLIC \"-//a[b]>//\" 'c>[.dtd'><HOLTER_ECG>", large,
         false, false},
        // An internal subset may declare an entity that builds the root's name: the file is parsed.
        {"an internal subset", "<!DOCTYPE r [<!ENTITY e 'x'>]><HOLTER_ECG>", large, false, true},
        {"the root after a declaration naming its DTD", "<!DOCTYPE export SYSTEM \"e.dtd\"><export>" + good, large, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteScratch(c.head);
        if (c.size) {
            // Zeros up to the size, the root element at the end.
            std::filesystem::resize_file(path, c.size - 100);
            std::ofstream(path, std::ios::binary | std::ios::app) << std::string(50, ' ') << "<export>" << good;
        }
        const std::uint64_t before = BytesReadSoFar();
        const Outcome outcome = Recognise(path);
        const std::uint64_t read = BytesReadSoFar() - before;
        EXPECT_EQ(outcome.recognised, c.recognised);
        if (!c.parsed) {
            ASSERT_EQ(outcome.records, 1u);
            EXPECT_EQ(outcome.warning, "");
        } else if (!c.recognised) {
            EXPECT_EQ(outcome.warning.rfind(ParseError(path), 0), 0u) << outcome.warning;
        }
        EXPECT_LE(read, 2 * HeadBytes + (std::uint64_t{1} << 20)) << "bytes read";
        std::remove(path.c_str());
    }
}

// A file the reader takes is read once for its markup: its header and recording load from what
// recognition read, as long as the file is as it was then.
TEST(VendorXmlRecognition, TheMarkupOfATakenFileIsReadOnce)
{
    const std::vector<WaveformPlace> places = {{{"CHANNEL"}, "DATA", WaveformPlace::EText::Base64}};
    VendorXmlRecognition reader = TestReader;
    reader.waveforms = &places;
    const auto text = [](const std::string& samples) {
        return "<export><formatversion>2.0</formatversion><recording/><CHANNEL DATA='" + samples + "'/></export>";
    };
    // Samples 1, 2 and 3 over and over; then 2, 2 and 3.
    std::string first, second;
    for (int k = 0; k < 1 << 16; ++k) {
        first += "AQACAAMA";
        second += "AgACAAMA";
    }
    const std::string path = WriteScratch(text(first));
    CPluginRecordCapture capture;
    CTestVerifier verifier;
    ASSERT_TRUE(RecogniseVendorXml(path, verifier, reader));

    ZEVO::Core::CXmlDomDocument document;
    std::uint64_t before = BytesReadSoFar();
    CWaveformFile file(path, places);
    ASSERT_TRUE(file.LoadMarkup(document));
    EXPECT_LT(BytesReadSoFar() - before, 4096u) << "the markup came from the file again";
    std::vector<std::int16_t> samples;
    ASSERT_NE(file.Filter().Find(0, 0), nullptr);
    ASSERT_TRUE(file.Base64Samples(*file.Filter().Find(0, 0), samples));
    ASSERT_EQ(samples.size(), 3u << 16);
    EXPECT_EQ(samples[0], 1);

    // Written again, the file is read again: its samples are the new ones.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text(second) << "\n";
    before = BytesReadSoFar();
    CWaveformFile changed(path, places);
    ASSERT_TRUE(changed.LoadMarkup(document));
    EXPECT_GT(BytesReadSoFar() - before, first.size());
    ASSERT_TRUE(changed.Base64Samples(*changed.Filter().Find(0, 0), samples));
    EXPECT_EQ(samples[0], 2);
    std::remove(path.c_str());
}

// A read of a file (one that took the recognised file's name since) refuses what recognition
// refuses and takes what it takes, on both roads a read loads a file: whole, and its markup
// without the samples. Its refusal names what the file lacks, or the head that names no root.
TEST(VendorXmlRecognition, AReadRefusesWhatRecognitionRefuses)
{
    const std::vector<WaveformPlace> places = {{{"CHANNEL"}, "DATA", WaveformPlace::EText::Base64}};
    VendorXmlRecognition reader = TestReader;
    reader.formatText = "test export";
    reader.newVerifier = [] { return std::unique_ptr<CVendorXmlVerifier>(new CTestVerifier); };
    const std::string good = "<formatversion>2.0</formatversion><recording/><CHANNEL DATA='AQACAAMA'/>";
    const auto wrapped = [&](std::size_t padding, const std::string& content) {
        return "<batch><!--" + std::string(padding, ' ') + "--><meta/><export>" + content + "</export></batch>";
    };
    struct Case {
        const char* what;
        std::string text;
        const char* refusal; // after "'<path>' is not a test export file: "; null: read
    };
    const Case cases[] = {
        {"a file of the format", "<export>" + good + "</export>", nullptr},
        {"its root wrapped", wrapped(0, good), nullptr},
        {"its root wrapped, starting late in the head", wrapped(HeadBytes - 200, good), nullptr},
        {"its root wrapped, starting beyond the head", wrapped(HeadBytes, good),
         "its first 65536 bytes name no export or archive element"},
        {"a long file, its root first", "<export>" + good + "<!--" + std::string(HeadBytes, ' ') + "--></export>",
         nullptr},
        {"no formatversion", "<export><recording/></export>", "it has no formatversion 2.0"},
        {"another version, no recording", "<export><formatversion>1.0</formatversion></export>",
         "it has no formatversion 2.0 and no recording element"},
        {"another format's file", "<HOLTER_ECG><SOURCE/></HOLTER_ECG>",
         "it has no export element, no formatversion 2.0 and no recording element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteScratch(c.text);
        EXPECT_EQ(Recognise(path).recognised, c.refusal == nullptr);
        const std::string refusal = c.refusal ? "'" + path + "' is not a test export file: " + c.refusal : "";
        EXPECT_EQ(WholeFileRefusal(path, reader), refusal) << "the whole file";
        std::string said;
        try {
            ZEVO::Core::CXmlDomDocument document;
            CWaveformFile file(path, places);
            ASSERT_TRUE(file.LoadMarkup(document));
            ASSERT_NE(file.Head(), nullptr);
            RequireRecognised(document, path, reader, file.Head());
        } catch (const std::runtime_error& e) {
            said = e.what();
        }
        EXPECT_EQ(said, refusal) << "the markup";
        std::remove(path.c_str());
    }
}

// A file that holds a second element of a root name beside its recording is refused by recognition
// and by a read alike, whatever the second one's letter case or prefix and whichever root name it
// has; an element whose name only begins or ends like a root name does not count.
TEST(VendorXmlRecognition, ASecondElementOfARootNameRefusesTheFile)
{
    VendorXmlRecognition reader = TestReader;
    reader.formatText = "test export";
    reader.newVerifier = [] { return std::unique_ptr<CVendorXmlVerifier>(new CTestVerifier); };
    const std::string good = "<export><formatversion>2.0</formatversion><recording/></export>";
    const std::pair<const char*, bool> seconds[] = {
        {"<export/>", true},      {"<EXPORT></EXPORT>", true}, {"<p:Export/>", true},
        {"<archive/>", true},     {"<exports/>", false},       {"<p:exportdata/>", false},
        {"<ex:port/>", false},
    };
    for (const auto& [second, counted] : seconds) {
        SCOPED_TRACE(second);
        const std::string path = WriteScratch("<batch xmlns:p='urn:p' xmlns:ex='urn:ex'>" + good + second + "</batch>");
        const std::string refusal =
            counted ? "'" + path + "' holds 2 export or archive elements; a file is read when it holds one" : "";
        ZEVO::RecognitionNotes::ClearRefusals();
        const Outcome outcome = Recognise(path);
        EXPECT_EQ(outcome.recognised, !counted);
        EXPECT_EQ(outcome.warning, refusal);
        EXPECT_EQ(ZEVO::RecognitionNotes::TakeRefusal(path).value_or(""), refusal);
        EXPECT_EQ(WholeFileRefusal(path, reader), refusal);
        std::remove(path.c_str());
    }
}
