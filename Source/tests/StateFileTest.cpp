// Suite state files, driven through the application as the commands and the command line use them,
// with the documents of a test reader plugin and test modules on the bus.
#include "Source/tests/ShellTestApp.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/CLogCapture.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "Source/CDataFilter.h"
#include "Source/CStubsStateBlob.h"
#include "Source/tests/ProgressSteps.h"
#include "core/CBoundedTextIArchive.h"
#include "core/LargeMemory.h"
#include "core/tests/FileSystemSeam.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/SavedFileAccess.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/tests/DialogTestSupport.h"
#include "lib-mostrel/tests/RecordingModule.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ZEVO::Framework::Testing::CRecordingModule;
using ZEVO::PluginSystem::CDocumentPool;

namespace {

const char* const NotValid = "This is not a valid Suite State File";
const char* const NotSupported = "The format of State File is not supported by the current version of the Suite";
const char* const Incomplete = "This is an incomplete Suite State File";

std::string Mismatch(const std::string& folder)
{
    return "Source ECG file mismatch.\nThe ECG files that were used to generate this state file do not EXACTLY "
           "match the ECG files in folder.\n"
           + folder + "\nUnable to reload the state file.";
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::int32_t Int32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

void SetInt32At(std::string& bytes, std::size_t offset, std::int32_t value)
{
    std::string encoded;
    for (int i = 0; i < 4; ++i)
        encoded.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
    bytes.replace(offset, 4, encoded);
}

// The module records of a file: name -> (offset of the length field, body).
std::map<std::string, std::pair<std::size_t, std::string>> Records(const std::string& bytes)
{
    std::map<std::string, std::pair<std::size_t, std::string>> records;
    const std::size_t end = static_cast<std::size_t>(Int32At(bytes, 20));
    for (std::size_t position = static_cast<std::size_t>(Int32At(bytes, 16)); position < end;) {
        const std::string name(bytes.c_str() + position);
        const auto length = static_cast<std::size_t>(Int32At(bytes, position + 20));
        records[name] = {position + 20, bytes.substr(position + 24, length)};
        position += 24 + length;
    }
    return records;
}

// A module whose state is one text; it refuses the record "refuse" after having begun to read
// it, and fails to save the state "fail".
class CStateModule : public ZEVO::Framework::CModule
{
public:
    explicit CStateModule(const char* name) : CModule(name) {}

    void OnRegister() override {}
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream* stream) override
    {
        if (m_whileSaving)
            m_whileSaving();
        if (m_state == "fail")
            throw std::runtime_error("The module cannot write its state");
        *stream << m_state;
    }
    void OnLoadState(std::istream* stream, long length) override
    {
        std::string body(static_cast<std::size_t>(length), '\0');
        stream->read(body.data(), length);
        m_state = "half-read";
        if (body == "refuse")
            throw std::runtime_error("The module refuses its record");
        m_state = body;
    }

    std::string m_state;
    // Called as the module writes its state.
    std::function<void()> m_whileSaving;
};

// The progress dialog when one is up and shown.
QWidget* ShownProgressDialog()
{
    QWidget* dialog = QApplication::activeModalWidget();
    return dialog != nullptr && dialog->objectName() == "ProgressDialog" && dialog->isVisible() ? dialog : nullptr;
}

// Runs what on each hiding of a progress dialog, while it watches.
class CProgressClosingWatch : public QObject
{
public:
    explicit CProgressClosingWatch(std::function<void()> what) : m_what(std::move(what))
    {
        qApp->installEventFilter(this);
    }
    ~CProgressClosingWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() && watched->objectName() == "ProgressDialog")
            m_what();
        return false;
    }

private:
    std::function<void()> m_what;
};

class StateFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(STATE_TEST_PLUGIN, nullptr, false);
    }

    StateFileTest()
    {
        for (ZEVO::Framework::CModule* module :
             std::initializer_list<ZEVO::Framework::CModule*>{&m_alpha, &m_zulu, &m_recorder})
            TestApp().GetBus().RegisterModule(module);
        m_cleared = Pool()->PoolCleared.connect([this] { m_journal.push_back("Pool.cleared"); });
        m_opened = Pool()->DocumentOpened.connect(
            [this](const std::string& path, ZEVO::CECGDocument*) { m_journal.push_back("Pool.opened " + path); });

        fs::create_directory(Study());
        Write("a.sst", "ecgs 1\nid A-ROOT\n");
        Write("b.sst", "ecgs 2\nid B-ROOT\n");
        fs::create_directory(Study() + "/deeper");
        Write("deeper/c.sst", "ecgs 3\n");
        m_studyFiles = {File("a.sst"), File("b.sst"), File("deeper/c.sst")};
    }

    ~StateFileTest() override
    {
        for (ZEVO::Framework::CModule* module :
             std::initializer_list<ZEVO::Framework::CModule*>{&m_alpha, &m_zulu, &m_recorder})
            TestApp().GetBus().UnRegisterModule(module);
        Pool()->CloseAllDocuments(true);
        TestApp().m_messages.clear();
    }

    static CDocumentPool* Pool() { return CDocumentPool::Instance(); }

    std::string Study() const { return m_temp.File("study"); }
    std::string File(const std::string& name) const { return Study() + "/" + name; }
    void Write(const std::string& name, const std::string& content) const { WriteBytes(File(name), content); }

    // Loads the study folder with its sub-folder, as the command line does.
    void LoadStudy() { ASSERT_TRUE(TestApp().ParseCommandLine({"-r", Study()})); }

    // The pool's documents by path: the very objects, so a reopened file would show.
    static std::map<std::string, ZEVO::CECGDocument*> Documents()
    {
        std::map<std::string, ZEVO::CECGDocument*> documents;
        for (const auto& [path, entry] : *Pool())
            documents[path] = entry.document.get();
        return documents;
    }

    // A saved state of the study, then another state loaded in its place: the file, with Alpha's
    // state "saved" and Zulu's zulu.
    std::string SavedThenReplaced(const std::string& zulu = "")
    {
        LoadStudy();
        m_alpha.m_state = "saved";
        m_zulu.m_state = zulu;
        const std::string path = m_temp.File("state.ssf");
        EXPECT_TRUE(TestApp().SaveStateToFile(path.c_str()));
        EXPECT_TRUE(TestApp().ParseCommandLine({File("a.sst")}));
        m_alpha.m_state = "current";
        m_zulu.m_state = "current";
        TestApp().m_messages.clear();
        m_journal.clear();
        return path;
    }

    // A failed load: its one message, and nothing changed.
    void ExpectRefused(const std::string& path, const std::function<bool(const std::string&)>& isExpectedMessage,
                       const std::string& label)
    {
        const auto before = Documents();
        TestApp().m_messages.clear();
        EXPECT_FALSE(TestApp().LoadStateFromFile(path.c_str())) << label;
        ASSERT_EQ(TestApp().m_messages.size(), 1u) << label;
        EXPECT_TRUE(isExpectedMessage(TestApp().m_messages.front())) << label << ": " << TestApp().m_messages.front();
        EXPECT_EQ(Documents(), before) << label;
        EXPECT_EQ(m_alpha.m_state, "current") << label;
        EXPECT_EQ(m_zulu.m_state, "current") << label;
        EXPECT_FALSE(TestApp().GetBus().IsModuleRegistered("StateFileManager")) << label;
    }

    // The journal without the study tree's own messages.
    std::vector<std::string> Journal() const
    {
        std::vector<std::string> journal;
        for (const std::string& call : m_journal)
            if (call.rfind("Recorder.OnData(TREECTRL,", 0) != 0)
                journal.push_back(call);
        return journal;
    }

    ZEVO::Core::CTempFolder m_temp;
    std::vector<std::string> m_studyFiles;
    std::vector<std::string> m_journal;
    CStateModule m_alpha{"Alpha"};
    CStateModule m_zulu{"Zulu"};
    CRecordingModule m_recorder{"Recorder", m_journal};
    boost::signals2::scoped_connection m_cleared;
    boost::signals2::scoped_connection m_opened;
};

} // namespace

TEST_F(StateFileTest, RoundTripGivesBackTheDocumentsAsStubsAndEveryModuleItsState)
{
    LoadStudy();
    ASSERT_EQ(Documents().size(), 3u);
    m_alpha.m_state = std::string("Alpha's state\0with a zero byte", 30);
    m_zulu.m_state.clear();
    const std::string path = m_temp.File("state.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(path.c_str()));

    // The layout, field by field.
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("SUITE\0", 6));
    EXPECT_EQ(bytes[6], 1);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(Int32At(bytes, 8), 24);
    const std::int32_t stubsLength = Int32At(bytes, 12);
    EXPECT_EQ(Int32At(bytes, 16), 24 + stubsLength);
    EXPECT_EQ(static_cast<std::size_t>(Int32At(bytes, 20)) + 6, bytes.size());
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("SUITE\0", 6));
    EXPECT_NE(bytes.substr(24, stubsLength).find("serialization::archive"), std::string::npos);
    const auto records = Records(bytes);
    for (const char* name : {"Alpha", "Zulu", "Recorder", "CPlenvorSuite2App", "MainFrame"})
        EXPECT_EQ(records.count(name), 1u) << name;
    EXPECT_EQ(records.count("StateFileManager"), 0u);
    EXPECT_EQ(records.at("Alpha").second, m_alpha.m_state);
    EXPECT_EQ(records.at("Zulu").second, "");

    // Something else is loaded and the modules move on; the file brings the saved state back.
    ASSERT_TRUE(TestApp().ParseCommandLine({File("a.sst")}));
    const std::string saved = m_alpha.m_state;
    m_alpha.m_state = "moved on";
    m_zulu.m_state = "moved on";
    m_journal.clear();
    TestApp().m_messages.clear();
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    EXPECT_TRUE(TestApp().m_messages.empty());

    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 3u);
    std::vector<std::string> paths;
    for (const auto& [documentPath, document] : documents) {
        paths.push_back(documentPath);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->m_formatName, "StateTest");
        EXPECT_TRUE(document->empty()) << "a stub holds no ECG until it is shown";
    }
    EXPECT_EQ(paths, m_studyFiles);
    EXPECT_EQ(documents.at(File("a.sst"))->m_expectedECGs, 1);
    EXPECT_EQ(documents.at(File("b.sst"))->m_expectedECGs, 2);
    EXPECT_EQ(documents.at(File("deeper/c.sst"))->m_expectedECGs, 3);
    std::string root;
    documents.at(File("b.sst"))->m_annotatedECG.GetTag("/AnnotatedECG/id/@root", &root, nullptr);
    EXPECT_EQ(root, "B-ROOT");
    EXPECT_EQ(m_alpha.m_state, saved);
    EXPECT_EQ(m_zulu.m_state, "");

    // What the other modules see, in this order.
    const std::vector<std::string> expected{"Recorder.OnSaveState()",
                                            "Recorder.OnData(StateFileManager,StartOfParsingInputFiles)",
                                            "Pool.cleared",
                                            "Pool.opened " + m_studyFiles[0],
                                            "Pool.opened " + m_studyFiles[1],
                                            "Pool.opened " + m_studyFiles[2],
                                            "Recorder.OnLoadState(0)",
                                            "Recorder.OnData(StateFileManager,EndOfParsingInputFiles)"};
    EXPECT_EQ(Journal(), expected);
}

TEST_F(StateFileTest, MovedStudyIsAMismatchUntilItsFilesAreBack)
{
    const std::string path = SavedThenReplaced();
    CDataFilter* filter = CDataFilter::Instance(nullptr);
    filter->ClearSelection();
    filter->SetFirstLevel(CDataFilter::Trial, {"NOT AVAILABLE"});
    filter->ApplyFilter();
    m_journal.clear();
    const std::string moved = Study() + "-moved";
    fs::rename(Study(), moved);
    ExpectRefused(path, [&](const std::string& text) { return text == Mismatch(Study()); }, "moved");
    // The pages see a load begin and end that gives them back what they had: the same
    // documents, their states, and the filter that was on.
    const std::vector<std::string> journal = Journal();
    const auto start = std::find(journal.begin(), journal.end(),
                                 "Recorder.OnData(StateFileManager,StartOfParsingInputFiles)");
    const auto end = std::find(journal.begin(), journal.end(),
                               "Recorder.OnData(StateFileManager,EndOfParsingInputFiles)");
    ASSERT_NE(start, journal.end());
    ASSERT_NE(end, journal.end());
    EXPECT_LT(start, end);
    EXPECT_NE(std::find(start, journal.end(), "Recorder.OnLoadState(0)"), journal.end());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Recorder.OnData(DataFilter,FilterOff)"), 0);
    EXPECT_TRUE(filter->IsFilterActive());
    std::vector<std::string> trials;
    filter->GetLabels(CDataFilter::Trial, trials);
    EXPECT_EQ(trials, std::vector<std::string>{"NOT AVAILABLE"});

    fs::rename(moved, Study());
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    EXPECT_EQ(Documents().size(), 3u);
    EXPECT_EQ(m_alpha.m_state, "saved");
}

TEST_F(StateFileTest, TouchedFileIsAMismatchAndAnAddedFileIsNot)
{
    const std::string path = SavedThenReplaced();
    const fs::file_time_type written = fs::last_write_time(File("b.sst"));
    fs::last_write_time(File("b.sst"), written + std::chrono::seconds(10));
    ExpectRefused(path, [&](const std::string& text) { return text == Mismatch(Study()); }, "touched");

    fs::last_write_time(File("b.sst"), written);
    Write("added.sst", "ecgs 1\n");
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    EXPECT_EQ(Documents().size(), 3u);
}

TEST_F(StateFileTest, BrokenFilesLeaveTheDocumentsAndModulesAsTheyWere)
{
    const std::string refusing = SavedThenReplaced("refuse");
    const std::string good = m_temp.File("good.ssf");
    fs::rename(refusing, good);
    // The same state with a module that takes its record.
    std::string bytes = ReadBytes(good);
    const auto records = Records(bytes);
    const std::size_t zuluBody = records.at("Zulu").first + 4;
    const std::int32_t modulesEnd = Int32At(bytes, 20);

    struct Case
    {
        const char* name;
        std::function<std::string(std::string)> damage;
        std::function<bool(const std::string&)> isExpected;
    };
    const auto is = [](const std::string& expected) {
        return [expected](const std::string& text) { return text == expected; };
    };
    const std::vector<Case> cases{
        {"empty file", [](std::string) { return std::string(); }, is(NotValid)},
        {"wrong magic", [](std::string b) { b[0] = 'X'; return b; }, is(NotValid)},
        {"version 2", [](std::string b) { b[6] = 2; return b; }, is(NotSupported)},
        {"header cut", [](std::string b) { return b.substr(0, 20); }, is(Incomplete)},
        {"trailer cut", [](std::string b) { return b.substr(0, b.size() - 3); }, is(Incomplete)},
        {"trailer damaged", [](std::string b) { b[b.size() - 2] = 'x'; return b; }, is(Incomplete)},
        {"modules end past the file", [](std::string b) { SetInt32At(b, 20, static_cast<std::int32_t>(b.size())); return b; },
         is(Incomplete)},
        {"modules end before the header", [](std::string b) { SetInt32At(b, 20, 3); return b; }, is(Incomplete)},
        {"stubs past the modules' end", [=](std::string b) { SetInt32At(b, 12, modulesEnd); return b; }, is(Incomplete)},
        {"negative stubs length", [](std::string b) { SetInt32At(b, 12, -5); return b; }, is(NotValid)},
        {"stubs inside the header", [](std::string b) { SetInt32At(b, 8, 4); return b; }, is(NotValid)},
        {"modules offset past the end", [=](std::string b) { SetInt32At(b, 16, modulesEnd + 1); return b; },
         is(Incomplete)},
        {"module record past its section",
         [&](std::string b) { SetInt32At(b, records.at("Alpha").first, 1 << 30); return b; }, is(Incomplete)},
        {"module record of negative length",
         [&](std::string b) { SetInt32At(b, records.at("Alpha").first, -1); return b; }, is(Incomplete)},
        {"damaged stubs archive", [](std::string b) { b.replace(24, 10, 10, 'x'); return b; },
         [](const std::string& text) { return text.rfind("Error in deserialization: ", 0) == 0; }},
        {"a module refuses its record", [](std::string b) { return b; }, is("The module refuses its record")},
    };
    for (const Case& test : cases) {
        const std::string broken = m_temp.File("broken.ssf");
        WriteBytes(broken, test.damage(bytes));
        ExpectRefused(broken, test.isExpected, test.name);
    }
    ExpectRefused(m_temp.File("missing.ssf"), is("Cannot open input file"), "missing file");
    ExpectRefused(m_temp.Path(), is("Cannot open input file"), "a folder");

    // The refusal above undid what the modules before it had taken; the file loads once the
    // module takes its record.
    bytes.replace(zuluBody, 6, "accept");
    WriteBytes(good, bytes);
    ASSERT_TRUE(TestApp().LoadStateFromFile(good.c_str()));
    EXPECT_EQ(m_alpha.m_state, "saved");
    EXPECT_EQ(m_zulu.m_state, "accept");
}

namespace {

// The applied data filter as text: each level's kind and labels, or "no filter".
std::string FilterText()
{
    CDataFilter* filter = CDataFilter::Instance(nullptr);
    if (!filter->IsFilterActive())
        return "no filter";
    const char* const kinds[] = {"Trial", "Site", "Subject", "Visit"};
    std::string text;
    int kind = CDataFilter::NoLevel;
    std::vector<std::string> labels;
    for (int level = 0; level < 3; ++level) {
        std::invoke(level == 0   ? &CDataFilter::GetFirstLevel
                    : level == 1 ? &CDataFilter::GetSecondLevel
                                 : &CDataFilter::GetThirdLevel,
                    *filter, kind, labels);
        if (kind < 0 || kind > 3)
            continue;
        text += std::string(text.empty() ? "" : ", ") + kinds[kind];
        for (const std::string& label : labels)
            text += " '" + label + "'";
    }
    return text;
}

} // namespace

// A damaged data filter record (a forged list count or text length, or a record cut short) costs
// the state file only the filter's damaged part: the file's recordings and the other modules'
// states load, the filter keeps the levels read whole, and a warning names the file. A forged
// count or length takes no memory: each load runs in a child that may take 128 MB more.
TEST_F(StateFileTest, ADamagedDataFilterRecordCostsOnlyTheFilter)
{
    LoadStudy();
    CDataFilter* filter = CDataFilter::Instance(nullptr);
    filter->ClearSelection();
    filter->SetFirstLevel(CDataFilter::Trial, {"NOT AVAILABLE"});
    filter->SetSecondLevel(CDataFilter::Site, {"NOT AVAILABLE"});
    filter->ApplyFilter();
    m_alpha.m_state = "saved";
    const std::string path = m_temp.File("state.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(path.c_str()));
    ASSERT_TRUE(TestApp().ParseCommandLine({File("a.sst")}));
    m_alpha.m_state = "current";

    const std::string bytes = ReadBytes(path);
    const auto records = Records(bytes);
    ASSERT_EQ(records.count("DataFilter"), 1u);
    const auto [lengthField, body] = records.at("DataFilter");
    // Two levels: kinds 0, 1 and -1, then the lists' class header and each label list (count,
    // item version, texts).
    const std::string levels = "0 1 -1 0 0 1 0 13 NOT AVAILABLE 1 0 13 NOT AVAILABLE 0 0 3 0 ";
    ASSERT_NE(body.find(levels), std::string::npos) << body;
    const auto withBody = [&, lengthField = lengthField, body = body](const std::string& damaged) {
        std::string file = bytes;
        file.replace(lengthField + 4, body.size(), damaged);
        SetInt32At(file, lengthField, static_cast<std::int32_t>(damaged.size()));
        SetInt32At(file, 20, Int32At(file, 20) + static_cast<std::int32_t>(damaged.size() - body.size()));
        return file;
    };
    const auto replaced = [&, body = body](const std::string& from, const std::string& to) {
        std::string damaged = body;
        return damaged.replace(damaged.find(from), from.size(), to);
    };
    const std::size_t secondLevel = body.find(levels) + std::string("0 1 -1 0 0 1 0 13 NOT AVAILABLE ").size();
    const std::size_t secondFile = body.find(m_studyFiles[1]);
    ASSERT_NE(secondFile, std::string::npos) << body;

    struct Case
    {
        const char* name;
        std::string body;
        std::string filter;
    };
    const std::vector<Case> cases{
        {"a label count of 4e9", replaced("0 1 -1 0 0 1 0 13", "0 1 -1 0 0 4000000000 0 13"), "no filter"},
        {"a label of 1 TB", replaced("0 1 -1 0 0 1 0 13", "0 1 -1 0 0 1 0 1000000000000"), "no filter"},
        {"cut in the second level", body.substr(0, secondLevel + 6), "Trial 'NOT AVAILABLE'"},
        {"cut in the file names", body.substr(0, secondFile + 4), "Trial 'NOT AVAILABLE', Site 'NOT AVAILABLE'"},
        {"no archive", "garbage", "no filter"},
    };
    const std::string damaged = m_temp.File("damaged filter.ssf");
    for (const Case& test : cases) {
        WriteBytes(damaged, withBody(test.body));
        const std::string outcome = ZEVO::Testing::RunUnderMemoryLimit(128 << 20, [&] {
            TestApp().m_messages.clear();
            CLogCapture log(*TestApp().GetBus().GetLogger());
            std::string text = TestApp().LoadStateFromFile(damaged.c_str()) ? "loaded" : "refused";
            for (const std::string& message : TestApp().m_messages)
                text += ": " + message;
            text += "; " + std::to_string(Documents().size()) + " recordings";
            if (Documents().count(m_studyFiles[2]) == 0 || m_alpha.m_state != "saved")
                text += " (not the file's)";
            text += "; " + FilterText();
            for (const std::string& warning : log.Messages(ZEVO::Logging::WARNING))
                if (warning.find("data filter") != std::string::npos && warning.find(damaged) != std::string::npos)
                    text += "; warned";
            return text;
        });
        EXPECT_EQ(outcome, "loaded; 3 recordings; " + test.filter + "; warned") << test.name;
    }
}

TEST_F(StateFileTest, EveryCutOfAGoodFileIsRefused)
{
    const std::string path = SavedThenReplaced();
    const std::string bytes = ReadBytes(path);
    const std::string cut = m_temp.File("cut.ssf");
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        WriteBytes(cut, bytes.substr(0, size));
        ExpectRefused(cut, [](const std::string& text) { return text == NotValid || text == Incomplete; },
                      "cut at " + std::to_string(size));
        if (HasFailure())
            break;
    }
}

TEST_F(StateFileTest, StubOfAFormatWithoutReaderIsLeftOut)
{
    const std::string path = SavedThenReplaced();
    std::string bytes = ReadBytes(path);
    // The first stub's format: same length, so every length in the file still holds.
    const std::size_t format = bytes.find("StateTest");
    ASSERT_NE(format, std::string::npos);
    bytes.replace(format, 9, "NoReader1");
    WriteBytes(path, bytes);
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    EXPECT_EQ(Documents().size(), 2u);
    EXPECT_EQ(Documents().count(m_studyFiles[0]), 0u);
}

TEST_F(StateFileTest, FailedSaveKeepsTheOldFile)
{
    LoadStudy();
    const std::string path = m_temp.File("state.ssf");
    WriteBytes(path, "the old state file");
    m_zulu.m_state = "fail";
    EXPECT_FALSE(TestApp().SaveStateToFile(path.c_str()));
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"The module cannot write its state"});
    EXPECT_EQ(ReadBytes(path), "the old state file");

    m_zulu.m_state.clear();
    TestApp().m_messages.clear();
    EXPECT_FALSE(TestApp().SaveStateToFile(m_temp.File("no such folder/state.ssf").c_str()));
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Cannot open output file " +
                                                             m_temp.File("no such folder/state.ssf") +
                                                             ": No such file or directory"});
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_temp.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"state.ssf", "study"})) << "no temporary file is left behind";
}

TEST_F(StateFileTest, RefusedWhileTheBusDelivers)
{
    LoadStudy();
    const std::string path = m_temp.File("state.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(path.c_str()));
    m_recorder.m_onData = [&](const char*, const char* name, boost::any*) {
        if (std::string(name) != "Trigger")
            return;
        TestApp().SaveStateToFile(path.c_str());
        TestApp().LoadStateFromFile(path.c_str());
    };
    CRecordingModule sender("Sender", m_journal);
    TestApp().GetBus().RegisterModule(&sender);
    sender.SendNullData("Trigger");
    TestApp().GetBus().UnRegisterModule(&sender);
    m_recorder.m_onData = nullptr;
    EXPECT_EQ(TestApp().m_messages, (std::vector<std::string>{"Cannot save state file. Please try later.",
                                                              "Cannot load state file. Please try later."}));
}

TEST_F(StateFileTest, CommandLineWritesTheStateAfterItsInput)
{
    const std::string path = m_temp.File("from the command line.ssf");
    m_alpha.m_state = "from the command line";
    ASSERT_TRUE(TestApp().ParseCommandLine({"--recurse", Study(), "--statefile", path}));
    Pool()->CloseAllDocuments(true);
    m_alpha.m_state.clear();
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    EXPECT_EQ(Documents().size(), 3u);
    EXPECT_EQ(m_alpha.m_state, "from the command line");
}

// The state file of a command line goes where its path means, as an editor saves: through a
// link to the file it names; a folder or a named pipe at the path is refused with the reason on
// the standard error stream and in the box, and stays as it was.
TEST_F(StateFileTest, CommandLineWritesTheStateOnlyWhereItsPathMeans)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path, const std::string& real)> make;
        // The error, or empty when the state is written to the file the path means.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"link to a file in another folder",
         [](const std::string& path, const std::string& real) {
             WriteBytes(real, "old state");
             fs::create_symlink(real, path);
         },
         ""},
        {"link that leads nowhere", [](const std::string& path, const std::string& real) { fs::create_symlink(real, path); },
         ""},
        {"folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }, "Is a directory"},
        {"named pipe",
         [](const std::string& path, const std::string&) { ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(path)); },
         "Is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZEVO::Core::CTempFolder where("state-path");
        fs::create_directory(where.File("kept"));
        const std::string path = where.File("out.ssf");
        const std::string real = where.File("kept/real.ssf");
        c.make(path, real);
        const fs::file_type before = fs::symlink_status(path).type();
        TestApp().m_messages.clear();
        m_alpha.m_state = "from the command line";

        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(TestApp().ParseCommandLine({File("a.sst"), "-f", path}));
        const std::string error = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(fs::symlink_status(path).type(), before);
        if (c.reason.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{});
            m_alpha.m_state.clear();
            ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
            EXPECT_EQ(m_alpha.m_state, "from the command line");
            EXPECT_EQ(Documents().count(File("a.sst")), 1u);
        } else {
            const std::string text = "Cannot open output file " + path + ": " + c.reason;
            EXPECT_EQ(error, text + "\n");
            EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{text});
        }
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(where.Path()))
            names.push_back(entry.path().lexically_relative(where.Path()).string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected = c.reason.empty()
            ? std::vector<std::string>{"kept", "kept/real.ssf", "out.ssf"}
            : std::vector<std::string>{"kept", "out.ssf"};
        EXPECT_EQ(names, expected) << "no temporary file, nothing in a link's place";
    }
}

// A file named on the command line, with the last data folder somewhere else: the state file
// checks the file itself, so once it is gone the state is refused, not shown from its stub.
TEST_F(StateFileTest, CommandLineFileIsCheckedAtLoadWhereverTheLastFolderWas)
{
    const std::string elsewhere = m_temp.File("elsewhere");
    fs::create_directory(elsewhere);
    TestApp().GetOptions().LastDataFolder = elsewhere;
    const std::string path = m_temp.File("one file.ssf");
    m_alpha.m_state = "saved";
    ASSERT_TRUE(TestApp().ParseCommandLine({File("b.sst"), "-f", path}));
    EXPECT_EQ(TestApp().GetOptions().LastDataFolder, elsewhere);
    m_alpha.m_state = "current";
    m_zulu.m_state = "current";
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(m_alpha.m_state, "saved");

    m_alpha.m_state = "current";
    m_zulu.m_state = "current";
    fs::remove(File("b.sst"));
    ExpectRefused(path, [&](const std::string& text) { return text == Mismatch(Study()); }, "deleted");
}

// A state file is private when it is made, also in a folder that shares new files; saved over a
// file shared with a group (0664 in a set-group-ID folder), it stays the group's and its owner's,
// so they can still load it. A state file the saver may not write (0444, another user's) is
// refused and stays as it was.
TEST_F(StateFileTest, ASavedStateFileKeepsWhoMayReadIt)
{
    LoadStudy();
    const auto save = [](const std::string& path) {
        std::string failure;
        if (!TestApp().SaveStateToFile(path.c_str(), {}, &failure))
            throw std::runtime_error(failure);
    };
    ZEVO::Testing::ExpectSavesKeepTheFileAccess(save, true);
    const auto refusal = [](const std::string& path) {
        return "Cannot open output file " + path + ": Permission denied";
    };
    ZEVO::Testing::ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(save, refusal);
    ZEVO::Testing::ExpectASaveNeverTakesAFileFromItsOwner(save, refusal);
}

// A state file names each file with the count of ECGs it had: the stubs' counts are not trusted.
// A count beyond what the file's bytes can hold leaves its stub out, which the Load State File box
// names; a count the bytes allow still builds only the ECGs of the series the file holds.
TEST_F(StateFileTest, AStubsCountIsCheckedAndTheECGsAreThoseItsFileHolds)
{
    const std::string example = File("example.xml");
    const std::string small = File("small.xml");
    fs::copy_file(std::string(TESTDATA_DIR) + "/hl7-example-aecg.xml", example);
    fs::copy_file(std::string(SHELL_TEST_DATA_DIR) + "/one_series_500hz.xml", small);
    ASSERT_TRUE(TestApp().ParseCommandLine({example, small}));
    ASSERT_EQ(Documents().size(), 2u);
    for (const auto& [path, document] : Documents()) {
        ASSERT_EQ(document->m_formatName, "Harnel") << path;
        ASSERT_EQ(document->m_expectedECGs, 1) << path;
    }
    // The state the suite writes for stubs that say the files hold 65535 ECGs each.
    Pool()->CloseAllDocuments(true);
    for (const std::string& path : {example, small})
        Pool()->AddDocument(ZEVO::PluginSystem::CKernel::Instance()
                                ->GetInputFileManager()
                                ->CreateDocumentStub("Harnel", path, 65535)
                                .release(),
                            true);
    const std::string state = m_temp.File("counted.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(state.c_str(), Study()));
    Pool()->CloseAllDocuments(true);

    TestApp().m_messages.clear();
    WhenModal("CFileBrowser", [state](QWidget* browser) {
        auto* dialog = static_cast<QFileDialog*>(browser);
        dialog->selectFile(QString::fromStdString(state));
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    TestApp().GetOptions().LastDataFolder = Study();
    TestApp().OnLoadStateFile();
    EXPECT_EQ(TestApp().m_messages,
              std::vector<std::string>{"State file loaded!\n\nThese files were left out:\n" + small +
                                       ": Error in deserialization: ECG count 65535 out of range: " + small +
                                       " holds " + std::to_string(fs::file_size(small)) + " bytes"});
    ASSERT_EQ(Documents().size(), 1u);
    ZEVO::CECGDocument* document = Pool()->GetLoadedDocument(example, false);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->size(), 1u);
    EXPECT_EQ(document->m_expectedECGs, 1);
    EXPECT_EQ(document->at(0)->size(), 12u) << "the one series of the file with its leads";
}

// A load that leaves out more files than the Load State File box lists: the box's details give
// every file with its reason, where the reviewer can read them.
TEST_F(StateFileTest, FilesLeftOutBeyondTheBoxsListAreInItsDetails)
{
    std::vector<std::string> files;
    for (int n = 10; n < 23; ++n) {
        files.push_back(File("series" + std::to_string(n) + ".xml"));
        fs::copy_file(std::string(SHELL_TEST_DATA_DIR) + "/one_series_500hz.xml", files.back());
    }
    // Stubs that say the files hold an ECG more than they have bytes: every one is left out.
    const auto count = static_cast<int>(fs::file_size(files[0])) + 1;
    for (const std::string& path : files)
        Pool()->AddDocument(ZEVO::PluginSystem::CKernel::Instance()
                                ->GetInputFileManager()
                                ->CreateDocumentStub("Harnel", path, count)
                                .release(),
                            true);
    const std::string state = m_temp.File("many.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(state.c_str(), Study()));
    Pool()->CloseAllDocuments(true);

    std::string reasons;
    for (const std::string& path : files)
        reasons += path + ": Error in deserialization: ECG count " + std::to_string(count) + " out of range: " + path +
                   " holds " + std::to_string(fs::file_size(path)) + " bytes\n";
    WhenModal("CFileBrowser", [state](QWidget* browser) {
        auto* dialog = static_cast<QFileDialog*>(browser);
        dialog->selectFile(QString::fromStdString(state));
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    std::string text, details;
    WhenModal(QString(), [&text, &details](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text().toStdString();
        details = box->detailedText().toStdString();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click(); // unfolds the details
        QApplication::processEvents();
        SaveScreenshot(box, "load_state_files_left_out");
        box->accept();
    });
    TestApp().GetOptions().LastDataFolder = Study();
    TestApp().m_realBoxes = true;
    TestApp().OnLoadStateFile();
    TestApp().m_realBoxes = false;
    EXPECT_EQ(text.rfind("State file loaded!\n\nThese files were left out:\n" + files[0] + ": ", 0), 0u) << text;
    EXPECT_NE(text.find("\n... and 3 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("see the log"), std::string::npos) << text;
    EXPECT_EQ(details, reasons);
    EXPECT_TRUE(Documents().empty());
}

TEST_F(StateFileTest, SaveAndLoadCommandsConfirmOnlyWhatSucceeded)
{
    TestApp().OnSaveStateFile();
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Nothing to save!"});

    LoadStudy();
    TestApp().m_messages.clear();
    const std::string path = m_temp.File("chosen.ssf");
    const auto choose = [](const std::string& file) {
        WhenModal("CFileBrowser", [file](QWidget* browser) {
            auto* dialog = static_cast<QFileDialog*>(browser);
            dialog->selectFile(QString::fromStdString(file));
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        });
    };
    choose(path);
    TestApp().OnSaveStateFile();
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"State file saved!"});
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(TestApp().GetOptions().LastStateFileFolder, m_temp.Path());

    TestApp().m_messages.clear();
    choose(path);
    TestApp().OnLoadStateFile();
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"State file loaded!"});

    const std::string broken = m_temp.File("broken.ssf");
    WriteBytes(broken, "SUITE");
    TestApp().m_messages.clear();
    choose(broken);
    TestApp().OnLoadStateFile();
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{NotValid});
}

// The documents of a state file go into the pool in the progress dialog, one step a file, so the
// window repaints while the pages group thousands of them (a few at a time); Cancel there ends the load as a
// failure and puts back what the pool held.
TEST_F(StateFileTest, DocumentsAreAddedInTheProgressDialogAndCancelPutsThePoolBack)
{
    const std::string path = SavedThenReplaced();
    TestApp().m_realJobs = true;
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    // What the progress dialog showed as each document went into the pool.
    std::vector<std::string> seen;
    bool cancel = false;
    boost::signals2::scoped_connection watching =
        Pool()->DocumentOpened.connect([&seen, &cancel](const std::string& opened, ZEVO::CECGDocument*) {
            auto* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || dialog->objectName() != "ProgressDialog" || !dialog->isVisible()) {
                seen.push_back("(no dialog) " + opened);
                return;
            }
            if (seen.empty() && !cancel) {
                QDir().mkpath(SCREENSHOT_DIR);
                dialog->grab().save(SCREENSHOT_DIR "/state_load_adding_documents.png");
            }
            if (auto* button = dialog->findChild<QAbstractButton*>("ctl528"); button && cancel)
                button->click();
            auto* line = dialog->findChild<QLabel*>("ctl1018");
            auto* bar = dialog->findChild<QProgressBar*>("ctl1017");
            seen.push_back(dialog->windowTitle().toStdString() + " | "
                           + (line ? line->text().toStdString() : "(no line)") + " | "
                           + (bar ? bar->text().toStdString() : "(no bar)"));
        });
    ASSERT_TRUE(TestApp().LoadStateFromFile(path.c_str()));
    ASSERT_EQ(seen.size(), m_studyFiles.size());
    for (const std::string& shown : seen) {
        EXPECT_EQ(shown.rfind("Loading Files Info...please wait! | ", 0), 0u) << shown;
        EXPECT_NE(shown.find(".sst | "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" of 3"), std::string::npos) << shown;
    }

    // Cancel once the documents are being added: the load fails and the pool holds what it held.
    ASSERT_TRUE(TestApp().ParseCommandLine({File("a.sst")}));
    const auto current = Documents();
    TestApp().m_messages.clear();
    m_alpha.m_state = "current";
    seen.clear();
    cancel = true;
    EXPECT_FALSE(TestApp().LoadStateFromFile(path.c_str()));
    ASSERT_EQ(TestApp().m_messages.size(), 1u);
    EXPECT_EQ(TestApp().m_messages.front(), "Operation cancelled");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().rfind("Loading Files Info...please wait! | ", 0), 0u) << seen.front();
    EXPECT_EQ(Documents(), current);
    EXPECT_EQ(m_alpha.m_state, "current");
}

// Watches the event loop while a load replaces the documents given: whether, with some of them
// freed and some not, the progress dialog took a click on its Cancel (when the watch clicks it) and
// showed it taken, how many were left when the last progress dialog closed, and how many are left.
class CFreeingWatch : public QObject
{
public:
    CFreeingWatch(std::vector<std::weak_ptr<ZEVO::CECGDocument>> documents, bool clickCancel)
        : m_documents(std::move(documents))
        , m_clickCancel(clickCancel)
    {
        qApp->installEventFilter(this);
    }
    ~CFreeingWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType() && watched->objectName() == "ProgressDialog")
            m_leftAtClose = Left();
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "ProgressDialog" || !dialog->isVisible())
            return false;
        const std::size_t left = Left();
        if (left == 0 || left == m_documents.size())
            return false;
        m_seenFreeing = true;
        auto* cancel = dialog->findChild<QPushButton*>("ctl528");
        if (cancel == nullptr || !m_clickCancel)
            return false;
        if (!m_clicked) {
            m_clicked = true;
            QDir().mkpath(SCREENSHOT_DIR);
            dialog->grab().save(SCREENSHOT_DIR "/loading_progress_while_the_documents_before_are_freed.png");
            QMetaObject::invokeMethod(cancel, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (!cancel->isEnabled()) {
            m_answered = true;
        }
        return false;
    }

    std::size_t Left() const
    {
        return static_cast<std::size_t>(std::count_if(m_documents.begin(), m_documents.end(),
                                                       [](const auto& document) { return !document.expired(); }));
    }

    bool m_seenFreeing = false;
    bool m_clicked = false;
    bool m_answered = false;
    std::size_t m_leftAtClose = 0;

private:
    std::vector<std::weak_ptr<ZEVO::CECGDocument>> m_documents;
    bool m_clickCancel = false;
};

// Freeing the documents of a study of thousands takes the GUI thread a second: the documents a
// load replaces are freed under its progress dialog, a few at a time, and none is left when the
// dialog closes. The dialog answers in between: a Cancel pressed then is shown taken at once, and
// the dialog closes after the slice that runs, the documents left freed afterwards a slice at each
// turn of the event loop. Load State takes the Cancel too late to stop it (its documents and the
// modules' records stay loaded), the folder's load stops after its first file.
TEST_F(StateFileTest, TheDocumentsALoadReplacesAreFreedUnderItsDialogWhichAnswersMeanwhile)
{
    constexpr int Added = 300; // several slices of documents
    for (int i = 0; i < Added; ++i)
        Write("many" + std::to_string(i) + ".sst", "ecgs 1\n");
    const std::size_t files = m_studyFiles.size() + Added;
    LoadStudy();
    m_alpha.m_state = "saved";
    const std::string state = m_temp.File("many.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(state.c_str()));
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    const struct
    {
        const char* road;
        std::function<void()> load;
        std::size_t loadedWhenCancelled;
    } roads[] = {
        {"Load State", [&state] { EXPECT_TRUE(TestApp().LoadStateFromFile(state.c_str())); }, files},
        {"a folder load", [this] { ASSERT_TRUE(TestApp().ParseCommandLine({"-r", Study()})); }, 0},
    };
    for (const auto& [road, load, loadedWhenCancelled] : roads) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(road) + (cancel ? ", cancelled while the documents are freed" : ""));
            TestApp().m_realJobs = false;
            LoadStudy();
            ASSERT_EQ(Pool()->GetDocumentCount(false), files);
            m_alpha.m_state = "before";
            std::vector<std::weak_ptr<ZEVO::CECGDocument>> before;
            for (const auto& [path, entry] : *Pool())
                before.push_back(entry.document);
            TestApp().m_messages.clear();
            TestApp().m_realJobs = true;
            CFreeingWatch watch(std::move(before), cancel);
            load();
            EXPECT_TRUE(watch.m_seenFreeing);
            EXPECT_EQ(watch.m_clicked, cancel);
            EXPECT_EQ(watch.m_answered, cancel);
            if (cancel) {
                EXPECT_GT(watch.m_leftAtClose, 0u) << "the dialog went only after the last document";
            } else {
                EXPECT_EQ(watch.m_leftAtClose, 0u);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (watch.Left() > 0 && std::chrono::steady_clock::now() < deadline)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(watch.Left(), 0u);
            const std::size_t loaded = cancel ? loadedWhenCancelled : files;
            EXPECT_EQ(Pool()->GetDocumentCount(false), loaded);
            if (road == std::string("Load State")) {
                EXPECT_EQ(m_alpha.m_state, "saved") << "the load stands whole";
            }
            EXPECT_TRUE(TestApp().m_messages.empty());
        }
    }
}

// The memory of a study that a load replaced goes back to the system on the heap's own threads
// (the program's heap, jemalloc with its background threads), within seconds of the load's end,
// whether the load ran in the progress dialog or at once.
TEST_F(StateFileTest, TheMemoryOfTheStudyALoadReplacedGoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator, which holds freed blocks back, stands in for jemalloc";
#endif
    ASSERT_TRUE(ZEVO::Core::FreedMemoryGoesBackOnItsOwn()) << "the program's heap gives nothing back on its own";
    constexpr int Count = 160;
    constexpr int SamplesEach = 1 << 18; // half a mebibyte of samples
    for (int i = 0; i < Count; ++i)
        Write("large" + std::to_string(i) + ".sst", "ecgs 1\nsamples " + std::to_string(SamplesEach) + "\n");
    LoadStudy();
    const std::string state = m_temp.File("large.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(state.c_str()));
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    const std::pair<const char*, std::function<bool()>> roads[] = {
        {"Load State", [&state] { return TestApp().LoadStateFromFile(state.c_str()); }},
        {"a folder load", [this] { return TestApp().ParseCommandLine({"-r", Study()}); }},
    };
    for (const auto& [road, load] : roads) {
        for (const bool realJobs : {false, true}) {
            SCOPED_TRACE(std::string(road) + (realJobs ? " in the progress dialog" : ", jobs run at once"));
            TestApp().m_realJobs = false;
            LoadStudy();
            for (const auto& [path, entry] : CDocumentPool::Entries(Pool()->begin(), Pool()->end()))
                Pool()->GetLoadedDocument(path, false);
            const std::uint64_t samples = Pool()->GetMemoryUsage();
            ASSERT_GE(samples, std::uint64_t{Count} * SamplesEach * 2);
            QApplication::processEvents();
            ASSERT_TRUE(ZEVO::Core::WaitForFreedMemoryGivenBack(std::chrono::seconds(30)));
            const std::uint64_t loaded = ZEVO::Testing::ResidentBytes();
            TestApp().m_realJobs = realJobs;
            TestApp().m_messages.clear();
            EXPECT_TRUE(load());
            EXPECT_TRUE(TestApp().m_messages.empty());
            // The new study holds its headers alone; the documents left go a slice at a turn of
            // the event loop.
            EXPECT_LT(Pool()->GetMemoryUsage(), samples / 4);
            std::uint64_t resident = ZEVO::Testing::ResidentBytes();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (resident + samples / 2 > loaded && std::chrono::steady_clock::now() < deadline) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
                resident = ZEVO::Testing::ResidentBytes();
            }
            EXPECT_LE(resident + samples / 2, loaded)
                << "resident " << (loaded >> 20) << " MiB with the study read, " << (resident >> 20)
                << " MiB after the load, " << (samples >> 20) << " MiB of samples";
        }
    }
}

// The stubs of a study of thousands take seconds to write: Save State writes them in the progress
// dialog, one job a document, and the file is the one the same state always gives. Stopped there,
// the save fails and leaves the file as it was.
TEST_F(StateFileTest, SaveStateWritesTheStubsInTheProgressDialog)
{
    LoadStudy();
    m_alpha.m_state = "saved";
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) {
        TestApp().m_realJobs = false;
        TestApp().m_stopJobs = false;
    });
    TestApp().m_jobTitles.clear();
    TestApp().m_jobsRun = 0;
    const std::string atOnce = m_temp.File("at_once.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(atOnce.c_str()));
    EXPECT_EQ(TestApp().m_jobTitles, std::vector<std::string>{"Saving Files Info...please wait!"});
    EXPECT_EQ(TestApp().m_jobsRun, static_cast<int>(m_studyFiles.size()));

    TestApp().m_realJobs = true;
    const std::string inTheDialog = m_temp.File("in_the_dialog.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(inTheDialog.c_str()));
    EXPECT_EQ(ReadBytes(inTheDialog), ReadBytes(atOnce));
    TestApp().m_realJobs = false;

    TestApp().m_stopJobs = true;
    TestApp().m_messages.clear();
    m_alpha.m_state = "changed";
    EXPECT_FALSE(TestApp().SaveStateToFile(inTheDialog.c_str()));
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Operation cancelled"});
    EXPECT_EQ(ReadBytes(inTheDialog), ReadBytes(atOnce));
}

// The state file of a study of thousands takes a second to read, parse and check against the
// study's files: that runs on the progress dialog's worker, never on the window's thread, and the
// dialog answers meanwhile. Held open by the file system until the test lets it go, the file is
// read behind the dialog, which takes a Cancel posted to it then: the load ends as a failure that
// changed and announced nothing.
TEST_F(StateFileTest, TheStateFileIsReadBehindTheProgressDialogWhichAnswersMeanwhile)
{
    const std::string path = SavedThenReplaced();
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    TestApp().m_realJobs = true;
    const std::thread::id windowThread = std::this_thread::get_id();
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel while the file is read" : "the file read");
        // Who opened the state file; an open elsewhere than on the window's thread is held until
        // released (or for a minute, should the test never get there).
        struct
        {
            std::mutex lock;
            std::condition_variable changed;
            int onTheWindowsThread = 0;
            int elsewhere = 0;
            bool held = false;
            bool released = false;
        } opening;
        const auto release = [&opening] {
            {
                const std::lock_guard<std::mutex> lock(opening.lock);
                opening.released = true;
            }
            opening.changed.notify_all();
        };
        ZEVO::Testing::CFileSystemSeam::Faults faults;
        faults.reservationUnsupported = false;
        faults.atOpen = [&opening, windowThread] {
            std::unique_lock<std::mutex> lock(opening.lock);
            if (std::this_thread::get_id() == windowThread) {
                ++opening.onTheWindowsThread;
                return;
            }
            ++opening.elsewhere;
            opening.held = true;
            opening.changed.wait_for(lock, std::chrono::minutes(1), [&opening] { return opening.released; });
        };
        const ZEVO::Testing::CFileSystemSeam seam(path, faults);

        // While the file is held: the dialog up, and the Cancel posted to it taken.
        bool dialogUp = false;
        bool cancelPosted = false;
        bool cancelTaken = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            {
                const std::lock_guard<std::mutex> lock(opening.lock);
                if (!opening.held || opening.released)
                    return;
            }
            QWidget* dialog = ShownProgressDialog();
            if (dialog == nullptr)
                return;
            dialogUp = true;
            if (cancel && !cancelPosted) {
                SaveScreenshot(dialog, "state_load_reading_the_state_file");
                cancelPosted = true;
                QMetaObject::invokeMethod(dialog->findChild<QAbstractButton*>("ctl528"), &QAbstractButton::click,
                                          Qt::QueuedConnection);
                return;
            }
            if (cancel) {
                auto* bar = dialog->findChild<QProgressBar*>("ctl1017");
                cancelTaken = bar != nullptr && bar->text() == "Stopping process...please wait";
                if (!cancelTaken)
                    return;
            }
            release();
        });
        watch.start(5);
        TestApp().m_messages.clear();
        m_journal.clear();
        const auto replaced = Documents();
        const bool loaded = TestApp().LoadStateFromFile(path.c_str());
        watch.stop();
        release();

        EXPECT_EQ(opening.onTheWindowsThread, 0);
        EXPECT_EQ(opening.elsewhere, 1);
        EXPECT_TRUE(dialogUp);
        if (!cancel) {
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(TestApp().m_messages.empty());
            std::vector<std::string> paths;
            for (const auto& [loaded, document] : Documents())
                paths.push_back(loaded);
            EXPECT_EQ(paths, m_studyFiles);
            EXPECT_EQ(m_alpha.m_state, "saved");
            ASSERT_TRUE(TestApp().ParseCommandLine({File("a.sst")}));
            m_alpha.m_state = "current";
            continue;
        }
        EXPECT_TRUE(cancelTaken);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Operation cancelled"});
        EXPECT_EQ(Documents(), replaced);
        EXPECT_EQ(m_alpha.m_state, "current");
        EXPECT_EQ(Journal(), std::vector<std::string>{});
    }
}

// Save State's file for a study of thousands (tens of megabytes, put on disk) is written in the
// progress dialog too: the modules write their states while it is up, and when it closes the new
// file is whole beside the old one, which it then replaces. Cancel pressed while the file is
// written still leaves the old file as it was, and nothing beside it.
TEST_F(StateFileTest, SaveStateWritesItsWholeFileInTheProgressDialog)
{
    LoadStudy();
    const std::string path = m_temp.File("state.ssf");
    WriteBytes(path, "the old state file");
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    const std::shared_ptr<void> quiet(nullptr, [this](void*) { m_alpha.m_whileSaving = nullptr; });
    TestApp().m_realJobs = true;
    // The files beside the state file, with their sizes.
    const auto beside = [this] {
        std::map<std::string, std::uintmax_t> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_temp.Path()))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("state.ssf.", 0) == 0)
                files[entry.path().filename().string()] = entry.file_size();
        return files;
    };
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel while the file is written" : "the file written");
        m_alpha.m_state = cancel ? "cancelled" : "saved";
        bool dialogUpForTheStates = false;
        m_alpha.m_whileSaving = [&dialogUpForTheStates, cancel] {
            QWidget* dialog = ShownProgressDialog();
            dialogUpForTheStates = dialog != nullptr;
            if (dialog == nullptr)
                return;
            SaveScreenshot(dialog, "state_save_writing_the_state_file");
            if (cancel)
                dialog->findChild<QAbstractButton*>("ctl528")->click();
        };
        std::map<std::string, std::uintmax_t> besideAtClose;
        std::string atClose;
        const CProgressClosingWatch closing([&] {
            besideAtClose = beside();
            atClose = ReadBytes(path);
        });
        TestApp().m_messages.clear();
        const bool saved = TestApp().SaveStateToFile(path.c_str());

        EXPECT_TRUE(dialogUpForTheStates);
        ASSERT_EQ(besideAtClose.size(), 1u) << "the new file whole beside the old one when the dialog closes";
        EXPECT_EQ(atClose, "the old state file");
        EXPECT_TRUE(beside().empty());
        if (cancel) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Operation cancelled"});
            EXPECT_EQ(ReadBytes(path), "the old state file");
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_TRUE(TestApp().m_messages.empty());
        EXPECT_EQ(besideAtClose.begin()->second, fs::file_size(path));
        EXPECT_EQ(Records(ReadBytes(path)).at("Alpha").second, "saved");
        WriteBytes(path, "the old state file");
    }
}

// A large recording file is shown behind the progress dialog when it is selected: its ECGs, when
// they are not read yet, and the pages' first showing of it take a while. A small one is selected
// at once after its load.
TEST_F(StateFileTest, ALargeRecordingIsSelectedBehindTheProgressDialog)
{
    Write("large.sst", "ecgs 1\nsamples 10\npad " + std::string(std::size_t{32} << 20, 'x') + "\n");
    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    for (const bool realJobs : {false, true}) {
        for (const auto& [name, jobLists] : {std::pair{"a.sst", 1u}, std::pair{"large.sst", 2u}}) {
            SCOPED_TRACE(std::string(name) + (realJobs ? " in the real dialog" : ""));
            TestApp().m_jobTitles.clear();
            TestApp().m_realJobs = realJobs;
            m_journal.clear();
            ASSERT_TRUE(TestApp().ParseCommandLine({File(name)}));
            EXPECT_EQ(TestApp().m_jobTitles,
                      std::vector<std::string>(jobLists, "Loading Selected Files...please wait!"));
            EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(),
                                 "Recorder.OnData(CPlenvorSuite2App,OnSelectTimeSession)"),
                      1);
        }
    }
}

// The process's resident bytes once the heap has given back on its own what was freed before, less
// the few megabytes of freed pages it may still hold for the next allocations, and once the figure
// has settled (what the load's threads still map or free as they end, a few seconds at most).
std::uint64_t ResidentBytesOnceTheHeapGaveBack()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uint64_t last = 0;
    for (;;) {
        QApplication::processEvents();
        EXPECT_TRUE(ZEVO::Core::WaitForFreedMemoryGivenBack(std::chrono::seconds(30)));
        const std::uint64_t resident = ZEVO::Testing::ResidentBytes();
        const std::uint64_t now = resident - std::min(resident, ZEVO::Core::GetFreedHeapBytesHeld());
        if ((now > last ? now - last : last - now) < (1u << 20) || std::chrono::steady_clock::now() > deadline)
            return now;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A Load State stopped in its first or second dialog (the state file read, the recordings' summaries
// made again) leaves the memory as it found it: what the read took, the file's text and the stubs of
// a study of thousands in small blocks, most of them made by the dialog's worker, goes back to the
// system.
TEST_F(StateFileTest, ALoadStoppedBeforeThePagesGivesBackTheMemoryItRead)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator, which holds freed blocks back, stands in for the C library's";
#endif
    const std::string path = SavedThenReplaced();
    // The state file of a study of thousands: stubs of files no longer in the folder, which the
    // folder check passes over, 32 MiB of them.
    constexpr int Added = 512;
    constexpr std::size_t StubBytes = std::size_t{64} << 10;
    const std::string bytes = ReadBytes(path);
    const auto stubsLength = static_cast<std::size_t>(Int32At(bytes, 12));
    const auto modulesOffset = static_cast<std::size_t>(Int32At(bytes, 16));
    const auto modulesEnd = static_cast<std::size_t>(Int32At(bytes, 20));
    std::string stubs;
    {
        CStubsStateBlob blob;
        std::istringstream in(bytes.substr(24, stubsLength));
        ZEVO::Core::CBoundedTextIArchive archive(in, stubsLength);
        archive >> boost::serialization::make_nvp("StubsState", blob);
        for (int i = 0; i < Added; ++i)
            blob.stubs["gone/" + std::to_string(i) + ".sst"] = std::string(StubBytes, 'x');
        std::ostringstream out;
        {
            boost::archive::text_oarchive written(out);
            written << boost::serialization::make_nvp("StubsState", static_cast<const CStubsStateBlob&>(blob));
        }
        stubs = std::move(out).str();
    }
    std::string grown = bytes.substr(0, 24) + stubs + bytes.substr(modulesOffset, modulesEnd - modulesOffset);
    SetInt32At(grown, 12, static_cast<std::int32_t>(stubs.size()));
    SetInt32At(grown, 16, static_cast<std::int32_t>(24 + stubs.size()));
    SetInt32At(grown, 20, static_cast<std::int32_t>(grown.size()));
    grown += std::string("SUITE\0", 6);
    WriteBytes(path, grown);
    std::string().swap(grown);
    std::string().swap(stubs);

    const std::shared_ptr<void> fakeJobsAgain(nullptr, [](void*) { TestApp().m_realJobs = false; });
    const auto current = Documents();
    for (const int cancelIn : {1, 2}) {
        SCOPED_TRACE("Cancel in dialog " + std::to_string(cancelIn));
        const std::uint64_t before = ResidentBytesOnceTheHeapGaveBack();
        TestApp().m_realJobs = true;
        TestApp().m_messages.clear();
        {
            CProgressSteps steps(cancelIn, "state_load_memory_cancelled_in_" + std::to_string(cancelIn));
            EXPECT_FALSE(TestApp().LoadStateFromFile(path.c_str()));
            EXPECT_EQ(static_cast<int>(steps.m_shown.size()), cancelIn);
        }
        TestApp().m_realJobs = false;
        EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Operation cancelled"});
        EXPECT_EQ(Documents(), current);
        const std::uint64_t after = ResidentBytesOnceTheHeapGaveBack();
        // A quarter of what was read, for what the window and the libraries took meanwhile.
        EXPECT_LT(after, before + Added * StubBytes / 4)
            << "resident before " << (before >> 20) << " MiB, after " << (after >> 20) << " MiB";
    }
}

namespace {

// The stubs section of a state file holding blob, as a save writes it.
std::string StubsText(const CStubsStateBlob& blob)
{
    std::ostringstream out;
    {
        boost::archive::text_oarchive written(out);
        written << boost::serialization::make_nvp("StubsState", blob);
    }
    return std::move(out).str();
}

// A stop request that says stop at its call number stopAt (0 for the first) and counts its calls.
struct CountedStop {
    std::size_t stopAt;
    std::size_t asked = 0;
    bool operator()() { return asked++ == stopAt; }
};

} // namespace

// A study of thousands gives a stubs section of megabytes, which a Cancel must not have to wait
// out: its text is parsed a slice at a time, the stop request asked before each, and a stop ends
// the read wherever it comes without another slice parsed. Without one the whole blob is read.
TEST(StubsStateBlob, AStopEndsTheReadOfTheStubsWithinASlice)
{
    CStubsStateBlob written;
    written.folder = "/studies/trial 7";
    written.TotalSize = 123456789;
    written.mostRecentFileTime = 133000000000000000LL;
    for (int i = 0; i < 2000; ++i)
        written.stubs["site " + std::to_string(i % 7) + "/ecg" + std::to_string(i) + ".xml"] =
            std::string(900 + i % 200, static_cast<char>('a' + i % 26));
    const std::string text = StubsText(written);
    const std::size_t slices = (text.size() + CStubsStateBlob::SliceBytes - 1) / CStubsStateBlob::SliceBytes;
    ASSERT_GE(slices, 20u);

    CStubsStateBlob whole;
    CountedStop never{std::numeric_limits<std::size_t>::max()};
    EXPECT_TRUE(whole.Load(text, std::ref(never)));
    EXPECT_EQ(whole.stubs, written.stubs);
    EXPECT_EQ(whole.folder, written.folder);
    EXPECT_EQ(whole.TotalSize, written.TotalSize);
    EXPECT_EQ(whole.mostRecentFileTime, written.mostRecentFileTime);
    EXPECT_EQ(never.asked, slices);

    for (const std::size_t stopAt : {std::size_t{0}, std::size_t{1}, slices / 2, slices - 1}) {
        SCOPED_TRACE("stop before slice " + std::to_string(stopAt));
        CStubsStateBlob part;
        CountedStop stop{stopAt};
        EXPECT_FALSE(part.Load(text, std::ref(stop)));
        EXPECT_EQ(stop.asked, stopAt + 1);
        EXPECT_LT(part.stubs.size(), written.stubs.size());
    }
    // A damaged text is refused as before, stop request or not.
    CStubsStateBlob damaged;
    EXPECT_THROW(damaged.Load(text.substr(0, text.size() / 2), std::ref(never)), std::runtime_error);
}

// The look at every stub's file (thousands for a study of thousands) asks the stop request before
// each file; a stop leaves the check values as they were.
TEST(StubsStateBlob, AStopEndsTheFolderCheckWithinAFile)
{
    const ZEVO::Core::CTempFolder folder("stubs_check.");
    CStubsStateBlob blob;
    blob.folder = folder.Path();
    for (int i = 0; i < 12; ++i) {
        const std::string key = "ecg" + std::to_string(i) + ".xml";
        blob.stubs[key] = "stub";
        // Two stubs whose files are gone.
        if (i < 10)
            std::ofstream(folder.File(key)) << std::string(100 + i, 'x');
    }
    std::int32_t size = 0;
    std::int64_t latest = 0;
    ASSERT_TRUE(blob.ComputeCheckValues(size, latest));
    EXPECT_EQ(size, 10 * 100 + 45);
    EXPECT_GT(latest, 0);

    std::int32_t checkedSize = -1;
    std::int64_t checkedLatest = -1;
    CountedStop never{std::numeric_limits<std::size_t>::max()};
    EXPECT_TRUE(blob.ComputeCheckValues(checkedSize, checkedLatest, std::ref(never)));
    EXPECT_EQ(checkedSize, size);
    EXPECT_EQ(checkedLatest, latest);
    EXPECT_EQ(never.asked, blob.stubs.size());

    for (const std::size_t stopAt : {0u, 5u, 11u}) {
        SCOPED_TRACE("stop before file " + std::to_string(stopAt));
        std::int32_t stoppedSize = -1;
        std::int64_t stoppedLatest = -1;
        CountedStop stop{stopAt};
        EXPECT_FALSE(blob.ComputeCheckValues(stoppedSize, stoppedLatest, std::ref(stop)));
        EXPECT_EQ(stop.asked, stopAt + 1);
        EXPECT_EQ(stoppedSize, -1);
        EXPECT_EQ(stoppedLatest, -1);
    }
}
