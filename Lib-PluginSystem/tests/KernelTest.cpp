/*
 * Checks how the kernel loads plugin libraries, what it logs and signals, and which failures reach
 * the caller. LoadPlugins takes either a folder, where a bad file costs a warning and the loop
 * goes on, or one library, where the failure is logged and also thrown. The kernel is a singleton
 * shared by the tests, so plugins from earlier ones stay in its list. For that reason the tests
 * look for their own paths instead of expecting a complete list, and they disconnect their slots
 * before leaving. A log capture on the kernel's logger collects the records to compare.
 */
#include "Lib-PluginSystem/CKernel.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/tests/CLogCapture.h"
#include "core/Folders.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using ZEVO::PluginSystem::CKernel;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Every test works in a folder of its own: the kernel keys plugins by path and keeps them loaded.
class KernelTest : public ::testing::Test
{
protected:
    KernelTest()
        : m_Capture(*CKernel::Instance()->GetLogger())
    {
    }

    // Copies a prebuilt library to a new path, so one plugin can be loaded many times as different
    // ones. copy_file throws if the target exists, so a file name can be used just once per test.
    std::string AddPlugin(const std::string& plugin, const std::string& fileName)
    {
        const std::string target = m_Folder.File(fileName);
        std::filesystem::copy_file(std::string(TEST_PLUGIN_DIR) + "/" + plugin + ".so", target);
        return target;
    }

    // The content cannot be loaded as a library whatever the extension says, so the name alone
    // decides whether a filter lets the file through.
    std::string AddText(const std::string& fileName)
    {
        const std::string target = m_Folder.File(fileName);
        std::ofstream(target) << "not a library\n";
        return target;
    }

    static std::list<std::string> PluginNames()
    {
        std::list<std::string> names;
        CKernel::Instance()->GetPluginNames(names);
        return names;
    }

    // Compares the path text exactly, so the caller must spell it the way the kernel stores it.
    static bool IsLoaded(const std::string& path)
    {
        const auto names = PluginNames();
        return std::find(names.begin(), names.end(), path) != names.end();
    }

    CKernel& m_Kernel = *CKernel::Instance();
    ZEVO::Core::CTempFolder m_Folder{"kerneltest"};
    CLogCapture m_Capture;
};

// "A.SO" must pass the ".so" filter, while the two text files must be skipped before any attempt
// to load them: trying them would leave warnings, and none are allowed.
TEST_F(KernelTest, LoadsFolderFilteringExtensionWithoutRegardToCase)
{
    const std::string upper = AddPlugin("GoodPlugin", "A.SO");
    const std::string lower = AddPlugin("GoodPlugin", "b.so");
    AddText("c.ini");
    AddText("readme");
    std::vector<std::string> signalled;
    auto connection = m_Kernel.PluginLoaded.connect([&](const std::string& path) {
        // Slots run before the plugin's INFO record is written.
        EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::INFO), ::testing::Not(::testing::Contains(path + " has been loaded.")));
        signalled.push_back(path);
    });

    m_Kernel.LoadPlugins(m_Folder.Path(), ".so", false);

    EXPECT_TRUE(IsLoaded(upper));
    EXPECT_TRUE(IsLoaded(lower));
    // Compared without order because a directory listing comes in no fixed order.
    EXPECT_THAT(signalled, UnorderedElementsAre(upper, lower));
    EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::INFO),
                UnorderedElementsAre(upper + " has been loaded.", lower + " has been loaded."));
    EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::WARNING), IsEmpty());
    for (const auto& record : m_Capture.Records)
        EXPECT_EQ(".\\src\\Kernel", record.source);
    // The slot refers to locals of this test while the kernel lives on, so a later load would call
    // it with dangling references if it stayed connected.
    connection.disconnect();
}

TEST_F(KernelTest, SecondLoadOfFolderReportsEveryPluginAsAlreadyLoaded)
{
    const std::string plugin = AddPlugin("GoodPlugin", "again.so");
    m_Kernel.LoadPlugins(m_Folder.Path(), ".so", false);
    // Drops the records of the first load, so that what follows shows the second load alone. The
    // slot is connected after the first load for the same reason.
    m_Capture.Records.clear();
    int signals = 0;
    auto connection = m_Kernel.PluginLoaded.connect([&](const std::string&) { ++signals; });

    m_Kernel.LoadPlugins(m_Folder.Path().c_str(), ".so", false);

    EXPECT_EQ(0, signals);
    // A repeated load is no error: it gives one INFO record, no signal and no warning.
    EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::INFO), ElementsAre(plugin + " was already loaded."));
    connection.disconnect();
}

TEST_F(KernelTest, FolderSkipsBadFilesAndLoadsTheRest)
{
    // Without an extension every file is tried; failures are logged and the loop goes on.
    const std::string good = AddPlugin("GoodPlugin", "good.so");
    const std::string text = AddText("notes.txt");
    const std::string incomplete = AddPlugin("MissingExportPlugin", "incomplete.so");
    const std::string refusing = AddPlugin("RefusingPlugin", "refusing.so");
    const std::string throwing = AddPlugin("ThrowingPlugin", "throwing.so");

    EXPECT_NO_THROW(m_Kernel.LoadPlugins(m_Folder.Path(), nullptr, false));

    EXPECT_TRUE(IsLoaded(good));
    EXPECT_FALSE(IsLoaded(text));
    EXPECT_FALSE(IsLoaded(incomplete));
    EXPECT_FALSE(IsLoaded(refusing));
    EXPECT_FALSE(IsLoaded(throwing));
    const auto warnings = m_Capture.Messages(ZEVO::Logging::WARNING);
    // Four bad files give one warning each, and the good one gives none. This differs from loading
    // the refusing plugin by itself, which warns twice.
    ASSERT_EQ(4u, warnings.size());
    // Matched by its beginning, since the text after the colon is the system loader's own reason
    // and varies.
    EXPECT_THAT(warnings, ::testing::Contains(HasSubstr("Could not load '" + text + "': ")));
    EXPECT_THAT(warnings, ::testing::Contains("'" + incomplete + "' is not a valid plugin"));
    EXPECT_THAT(warnings, ::testing::Contains("Cannot load plugin " + refusing + ". Interface mismatch?\n"));
    EXPECT_THAT(warnings, ::testing::Contains("broken registration"));
}

// For a single file the same text is logged twice and then thrown. The line feed at its end is
// part of the message, so the comparison needs it too.
TEST_F(KernelTest, SingleRefusingFileWarnsTwiceAndThrows)
{
    const std::string refusing = AddPlugin("RefusingPlugin", "refusing.so");
    const std::string text = "Cannot load plugin " + refusing + ". Interface mismatch?\n";
    try {
        m_Kernel.LoadPlugins(refusing, nullptr, false);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(text, e.what());
    }
    EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::WARNING), ElementsAre(text, text));
    EXPECT_FALSE(IsLoaded(refusing));
}

TEST_F(KernelTest, SingleFileErrorsReachTheCaller)
{
    // Here plugin holds the full path of the copied file, and expected is a part of the message.
    struct Case
    {
        std::string plugin;
        std::string expected;
    };
    const std::string incomplete = AddPlugin("MissingExportPlugin", "incomplete.so");
    const std::string throwing = AddPlugin("ThrowingPlugin", "throwing.so");
    const std::string text = AddText("plain.so");
    const Case cases[] = {
        {incomplete, "'" + incomplete + "' is not a valid plugin"},
        {throwing, "broken registration"},
        {text, "Could not load '" + text + "': "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        try {
            m_Kernel.LoadPlugins(c.plugin, nullptr, false);
            // ADD_FAILURE records the problem and lets the loop reach the remaining cases, whereas
            // FAIL would return from the test.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
        }
        EXPECT_FALSE(IsLoaded(c.plugin));
    }
}

TEST_F(KernelTest, PluginMissingAnExportIsUnloadedAgain)
{
    const std::string incomplete = AddPlugin("MissingExportPlugin", "unloaded.so");
    EXPECT_THROW(m_Kernel.LoadPlugins(incomplete, ".so", false), std::runtime_error);
    // IsLoaded would tell only that the kernel does not list the plugin. This check asks whether
    // the library itself is still in the process, which it would be if the kernel forgot to
    // release it after finding the export missing.
    EXPECT_FALSE(ZEVO::Testing::IsLibraryLoaded(incomplete));
}

// A missing path named like a folder gives a warning and no exception, unlike a missing "gone.so"
// in the next test.
TEST_F(KernelTest, MissingFolderIsAWarning)
{
    const std::string missing = m_Folder.File("Plugins");
    EXPECT_NO_THROW(m_Kernel.LoadPlugins(missing, ".so", false));
    EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::WARNING), ElementsAre("Path '" + missing + "' does not exist."));
}

// The plugin information dialog loads one chosen library and shows the error when it fails: a
// library that is not there fails like one that cannot be loaded, with or without the filter.
TEST_F(KernelTest, MissingLibraryFileIsRaised)
{
    // The cast gives both entries the type const char*. With a plain nullptr the list would have
    // two different types and would not compile.
    for (const char* extension : {static_cast<const char*>(nullptr), ".so"}) {
        // Each round must see exactly its own single warning.
        m_Capture.Records.clear();
        const std::string missing = m_Folder.File("gone.so");
        try {
            m_Kernel.LoadPlugins(missing, extension, false);
            ADD_FAILURE() << "no error for a missing library";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(std::string(e.what()).rfind("Could not load '" + missing + "': ", 0), 0u) << e.what();
            EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::WARNING), ElementsAre(std::string(e.what())));
        }
    }
}

TEST_F(KernelTest, RelativePathIsNeverTakenFromTheWorkingFolder)
{
    const std::string planted = AddPlugin("GoodPlugin", "planted.so");
    const auto previous = std::filesystem::current_path();
    // Makes the working folder the one that holds a loadable planted.so, so a search there would
    // succeed and be noticed.
    std::filesystem::current_path(m_Folder.Path());
    std::string error;
    try {
        m_Kernel.LoadPlugins("planted.so", nullptr, false);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    // The working folder belongs to the whole process, and the test folder is temporary, so the
    // old one is restored before the checks.
    std::filesystem::current_path(previous);

    EXPECT_FALSE(IsLoaded(planted));
    std::string programFolder;
    ZEVO::Core::GetModuleDir(nullptr, programFolder);
    // The message shows where the name was looked up: next to the program. Had the load succeeded,
    // error would be empty and this check would fail as well.
    EXPECT_EQ(error.rfind("Could not load '" + programFolder + "/planted.so': ", 0), 0u) << error;
}

TEST_F(KernelTest, TextGettersAnswerThePluginsExports)
{
    const std::string plugin = AddPlugin("GoodPlugin", "texts.so");
    m_Kernel.LoadPlugins(plugin, nullptr, false);

    // The getters return C strings, so the STREQ form is needed to compare the text instead of the
    // pointers.
    EXPECT_STREQ("$Revision: 1.4 $", m_Kernel.GetPluginVersion(plugin));
    EXPECT_STREQ("Good test plugin", m_Kernel.GetPluginName(plugin));
    EXPECT_STREQ("Registers and does nothing else", m_Kernel.GetPluginInfo(plugin));
    EXPECT_STREQ("Kernel tests", m_Kernel.GetPluginAuthor(plugin));
}

TEST_F(KernelTest, TextGettersRefuseUnknownNames)
{
    const std::string unknown = m_Folder.File("never.so");
    // The four getters share one signature, which lets their member pointers stand in one list. If
    // one of them gets another signature or an overload, this no longer compiles.
    for (auto getter : {&CKernel::GetPluginVersion, &CKernel::GetPluginName, &CKernel::GetPluginInfo,
                        &CKernel::GetPluginAuthor}) {
        try {
            (m_Kernel.*getter)(unknown);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ("Plugin '" + unknown + "' not loaded", std::string(e.what()));
        }
    }
}

// The getter appends, so two calls give the same sequence twice. Plugins of other tests may be in
// it too, which is why the halves are compared with each other and not with a fixed list. With
// y.so and z.so alone there would be 4 names, split at 2, with y.so first although z.so was copied
// first.
TEST_F(KernelTest, PluginNamesAreAppendedInKeyOrder)
{
    const std::string second = AddPlugin("GoodPlugin", "z.so");
    const std::string first = AddPlugin("GoodPlugin", "y.so");
    m_Kernel.LoadPlugins(m_Folder.Path(), ".so", false);

    std::list<std::string> names;
    m_Kernel.GetPluginNames(names);
    m_Kernel.GetPluginNames(names);

    EXPECT_EQ(2, std::count(names.begin(), names.end(), first));
    EXPECT_EQ(2, std::count(names.begin(), names.end(), second));
    const std::list<std::string> once(names.begin(), std::next(names.begin(), names.size() / 2));
    EXPECT_TRUE(std::is_sorted(once.begin(), once.end()));
    EXPECT_TRUE(std::equal(once.begin(), once.end(), std::next(names.begin(), names.size() / 2)));
}

TEST_F(KernelTest, LoadsEveryBuiltInputPlugin)
{
    std::vector<std::string> built;
    // With an error code the iterator turns into an end iterator when the folder cannot be read.
    // The list then stays empty and the assertion below fails, where otherwise an exception would
    // be thrown.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TEST_RUN_PLUGIN_DIR, error))
        if (entry.path().extension() == ".so")
            built.push_back(entry.path().lexically_normal().string());
    // The HL7 reader is always built into the run folder's plugin folder.
    ASSERT_THAT(built, Contains(EndsWith("/Harnel.so")));

    m_Kernel.LoadPlugins(TEST_RUN_PLUGIN_DIR, ".so", false);

    EXPECT_THAT(m_Capture.Messages(ZEVO::Logging::WARNING), IsEmpty());
    for (const std::string& plugin : built) {
        SCOPED_TRACE(plugin);
        // Has to stop the test on failure, because the getters below throw for a plugin that is
        // not loaded.
        ASSERT_TRUE(IsLoaded(plugin));
        EXPECT_STRNE("", m_Kernel.GetPluginName(plugin));
        EXPECT_STRNE("", m_Kernel.GetPluginVersion(plugin));
    }
}

// Both libraries stay loaded, but they register a reader for the same format, "Twin", and the file
// manager keeps the later one. Loading order therefore decides which extension is offered.
TEST_F(KernelTest, LaterPluginForTheSameFormatReplacesTheReader)
{
    const std::string first = AddPlugin("TwinPluginA", "twa.so");
    const std::string second = AddPlugin("TwinPluginB", "twb.so");
    ZEVO::PluginSystem::CInputFileManager& files = *m_Kernel.GetInputFileManager();
    int registered = 0;
    auto connection = files.ManagerRegistered.connect([&](ZEVO::CECGManager*) { ++registered; });

    m_Kernel.LoadPlugins(first, nullptr, false);
    m_Kernel.LoadPlugins(second, ".so", false);

    EXPECT_EQ(2, registered);
    EXPECT_TRUE(IsLoaded(first));
    EXPECT_TRUE(IsLoaded(second));
    std::list<std::string> names;
    std::list<std::string> extensions;
    files.GetFormatNames(names);
    files.GetFileExtensions(extensions);
    // The position found in one list is used in the other, so the lists must have the same length
    // before going on.
    ASSERT_EQ(names.size(), extensions.size());
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "Twin"));
    // The shared file manager may also hold formats from plugins of other tests, so the position
    // of "Twin" is searched for instead of assumed.
    const auto twin = std::distance(names.begin(), std::find(names.begin(), names.end(), "Twin"));
    EXPECT_EQ("twb", *std::next(extensions.begin(), twin));
    connection.disconnect();
}

} // namespace
