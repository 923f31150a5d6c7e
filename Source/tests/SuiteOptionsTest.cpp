/*
 * Checks how CSuiteOptions keeps its values in a file: what Save writes, what Load takes back, and
 * what both do when they fail. Most tests save one object into a temporary folder and load the
 * file into a second one, so nothing can pass just because it was still in memory. Some read the
 * file's text with Contents in between, search it or write a changed copy back, and load that.
 * They rely on the archive's form for a text: its length, a blank, then its characters.
 */
#include "Source/CSuiteOptions.h"

#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/SavedFileAccess.h"
#include "download/tests/UrlPasswordCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using Suite::Options::CSuiteOptions;

namespace {

// Binary mode keeps the bytes as they are, so a test can write the text back changed only where it
// means to. A file that cannot be opened gives an empty string and no error.
std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(CSuiteOptions, DefaultsSurviveASaveAndLoad)
{
    ZEVO::Core::CTempFolder folder;
    const CSuiteOptions defaults;
    EXPECT_EQ(defaults.PluginsDirectories, std::list<std::string>{"Plugins"});
    // Only the last part of the path is compared, so the folder in front of it may differ from one
    // machine to another.
    EXPECT_EQ(std::filesystem::path(defaults.LastDataFolder).filename(), "Examples");
    EXPECT_EQ(defaults.iTimeOut, 60);
    EXPECT_TRUE(defaults.bShowLimitedDialog);
    defaults.Save(folder.File("Vireltra.txt"));

    CSuiteOptions loaded;
    loaded.PluginsDirectories = {"elsewhere"};
    loaded.LastUrl = "http://old";
    loaded.Load(folder.File("Vireltra.txt"));
    EXPECT_EQ(loaded.PluginsDirectories, defaults.PluginsDirectories);
    EXPECT_EQ(loaded.LastUrl, "");
    EXPECT_EQ(loaded.LastDataFolder, defaults.LastDataFolder);
}

TEST(CSuiteOptions, EveryFieldKeepsItsValueWithBlanksAndBackslashes)
{
    ZEVO::Core::CTempFolder folder;
    CSuiteOptions options;
    // A blank also separates the archive's items, so a text with blanks comes back whole only
    // because its length is read first. The two entries have different flags, to show that each
    // flag stays with its path.
    options.SpecificPlugins = {{"/opt/my plugins/Harnel.so", true}, {"C:\\Old\\Vandry.dll", false}};
    options.PluginsDirectories = {"Plugins", "more plugins\\x"};
    options.LastDataFolder = "/data/ecg studies";
    options.LastFormatName = "FDA HL7 aECG";
    options.LastStateFileFolder = "/states";
    options.LastPluginFolder = "/plugins";
    options.LastUrl = "https://example.org/a b.xml";
    // 15 and false differ from the defaults 60 and true. A field that Save or Load left out would
    // come back as its default and fail below.
    options.iTimeOut = 15;
    options.bShowLimitedDialog = false;
    options.Save(folder.File("Vireltra.txt"));

    CSuiteOptions loaded;
    loaded.Load(folder.File("Vireltra.txt"));
    EXPECT_EQ(loaded.SpecificPlugins, options.SpecificPlugins);
    EXPECT_EQ(loaded.PluginsDirectories, options.PluginsDirectories);
    EXPECT_EQ(loaded.LastDataFolder, options.LastDataFolder);
    EXPECT_EQ(loaded.LastFormatName, options.LastFormatName);
    EXPECT_EQ(loaded.LastStateFileFolder, options.LastStateFileFolder);
    EXPECT_EQ(loaded.LastPluginFolder, options.LastPluginFolder);
    EXPECT_EQ(loaded.LastUrl, options.LastUrl);
    EXPECT_EQ(loaded.iTimeOut, 15);
    EXPECT_FALSE(loaded.bShowLimitedDialog);
}

TEST(CSuiteOptions, ArchiveHoldsTheMapAndListFirst)
{
    ZEVO::Core::CTempFolder folder;
    CSuiteOptions options;
    options.SpecificPlugins = {{"P", true}};
    options.LastDataFolder = "D";
    options.LastUrl = "U";
    options.Save(folder.File("o.txt"));
    const std::string text = Contents(folder.File("o.txt"));
    // " 1 P 1 " is the map's entry: length 1, the text P, and 1 for true. " 7 Plugins " is the
    // default directory list, " 1 D " the data folder, and " 1 U 60 1" the URL followed by the
    // default time-out and the dialog flag. Moving a field in the archive breaks this order, and
    // files saved before would then be read into the wrong fields.
    EXPECT_LT(text.find(" 1 P 1 "), text.find(" 7 Plugins ")) << text;
    EXPECT_LT(text.find(" 7 Plugins "), text.find(" 1 D ")) << text;
    EXPECT_LT(text.find(" 1 D "), text.find(" 1 U 60 1")) << text;
}

// The last URL never reaches the file with its password, and a file of an earlier run that holds
// one gives the URL without it.
TEST(CSuiteOptions, KeepsTheLastUrlWithoutAnyPassword)
{
    ZEVO::Core::CTempFolder folder;
    const std::string path = folder.File("Vireltra.txt");
    for (const UrlPasswordCase& c : URL_PASSWORD_CASES) {
        SCOPED_TRACE(c.url);
        CSuiteOptions options;
        options.LastUrl = c.url;
        options.Save(path);
        std::string text = Contents(path);
        // The whole file is searched, not just the URL's place in it, so the password may not turn
        // up in another field either.
        EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
        CSuiteOptions loaded;
        loaded.Load(path);
        EXPECT_EQ(loaded.LastUrl, c.kept);

        // A file of an earlier run that holds the URL as typed.
        options.LastUrl = "earlier";
        // Save would leave the password out, so a harmless text is saved first and then exchanged
        // in the file itself.
        options.Save(path);
        text = Contents(path);
        const std::string earlier = "7 earlier";
        ASSERT_NE(text.find(earlier), std::string::npos) << text;
        // The length is replaced together with the text, because Load reads as many characters as
        // the number says: "7 earlier" becomes the URL's own length, a blank and the URL.
        text.replace(text.find(earlier), earlier.size(), std::to_string(std::string(c.url).size()) + " " + c.url);
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before Load opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        loaded.Load(path);
        EXPECT_EQ(loaded.LastUrl, c.kept);
    }
}

TEST(CSuiteOptions, LoadFailuresHaveTheirTexts)
{
    ZEVO::Core::CTempFolder folder;
    CSuiteOptions options;
    try {
        options.Load(folder.File("missing.txt"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot open input file");
    }
    // The text begins with the archive's signature, with its length 22 in front, but breaks off
    // after a few numbers.
    std::ofstream(folder.File("broken.txt")) << "22 serialization::archive 19 0 0 5 0 0";
    try {
        options.Load(folder.File("broken.txt"));
        ADD_FAILURE() << "a broken file loaded";
    } catch (const std::runtime_error& error) {
        // rfind from position 0 can match only at the start, so this tests the prefix. The rest of
        // the text is the archive library's own and is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Error in deserialization: ", 0), 0u) << error.what();
    }
}

// A corrupted text length or list count fails with the archive's text before anything is
// allocated: the load runs in a child that may take 64 MB more.
TEST(CSuiteOptions, ForgedLengthsFailWithoutTakingMemory)
{
    ZEVO::Core::CTempFolder folder;
    const std::string path = folder.File("Vireltra.txt");
    CSuiteOptions options;
    options.LastUrl = "http://example.org/ecg.xml";
    options.Save(path);
    const std::string text = Contents(path);
    const std::string url = std::to_string(options.LastUrl.size()) + " " + options.LastUrl;
    // The 1 is the number of directories in the list and the 7 the length of "Plugins". The third
    // forgery below changes only that first number.
    const std::string plugins = " 1 0 7 Plugins";
    ASSERT_NE(text.find(url), std::string::npos) << text;
    ASSERT_NE(text.find(plugins), std::string::npos) << text;
    // The URL has 26 characters; its length is forged to a number beyond 32 bits and to one that
    // still fits 32 bits unsigned. The last pair claims four billion directories where one
    // follows.
    for (const auto& [from, to] : {std::pair{url, "1000000000000 " + options.LastUrl},
                                   std::pair{url, "3000000000 " + options.LastUrl},
                                   std::pair{plugins, std::string(" 4000000000 0 7 Plugins")}}) {
        // Each forgery starts again from the good text, so just one number is wrong at a time.
        std::string forged = text;
        forged.replace(forged.find(from), from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << forged;
        // 64 << 20 is 67108864 bytes. The expected text names the exception thrown in the child; a
        // load that went through would give "loaded", and one that failed for want of memory would
        // not carry the archive's message.
        EXPECT_EQ(ZEVO::Testing::RunUnderMemoryLimit(64 << 20,
                                                     [&] {
                                                         CSuiteOptions loaded;
                                                         loaded.Load(path);
                                                         return std::string("loaded");
                                                     }),
                  "child threw: Error in deserialization: input stream error")
            << to;
    }
}

TEST(CSuiteOptions, FailedSaveKeepsTheOldFile)
{
    ZEVO::Core::CTempFolder folder;
    const std::string path = folder.File("Vireltra.txt");
    CSuiteOptions options;
    options.LastUrl = "kept";
    options.Save(path);
    const std::string before = Contents(path);
    // A folder in the way of the temporary file's rename target cannot be replaced.
    options.LastUrl = "lost";
    EXPECT_THROW(options.Save(folder.File("no such folder/Vireltra.txt")), std::runtime_error);
    // Without the owner's write permission no new file can be made in the folder, though the one
    // already there can still be read for the comparison.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read
                                                    | std::filesystem::perms::owner_exec);
    // A user who may write anyway (root) has nothing to check here.
    const bool mayWrite = std::ofstream(folder.File("probe")).good();
    std::filesystem::remove(folder.File("probe"));
    if (!mayWrite) {
        EXPECT_THROW(options.Save(path), std::runtime_error);
        EXPECT_EQ(Contents(path), before);
    }
    // The permission must come back, or the files in the folder could not be deleted. The checks
    // above are EXPECT and not ASSERT, so this line is reached even when one of them fails.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
}

// The options file, which can hold a download password, is private when it is made, also in a
// folder that shares new files; saved over, it keeps who may read it and whose it is. One the
// saver may not write is refused and stays as it was.
TEST(CSuiteOptions, ASavedOptionsFileKeepsWhoMayReadIt)
{
    // The shared checks know nothing of options: save writes a default object to the path they
    // choose, and refusal gives the exact error text they must see for that path.
    const auto save = [](const std::string& path) { CSuiteOptions().Save(path); };
    ZEVO::Testing::ExpectSavesKeepTheFileAccess(save, true);
    const auto refusal = [](const std::string& path) { return "Cannot open file '" + path + "': Permission denied"; };
    ZEVO::Testing::ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(save, refusal);
    ZEVO::Testing::ExpectASaveNeverTakesAFileFromItsOwner(save, refusal);
}
