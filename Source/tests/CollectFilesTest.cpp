// The files a folder load opens, in a tree with symbolic links that loop, lead to a file
// already there, lead nowhere or lead out of the tree.
#include "Source/tests/ShellTest.h"

#include "core/TempFiles.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// study/a.xml, study/b.xml, study/deeper/c.xml, and outside/d.xml beside the study.
class CollectFilesTest : public ShellTest
{
protected:
    CollectFilesTest()
    {
        // The study folder has to exist before MakeStudy fills it. notes.txt is then taken out, so
        // the tree holds just the three recordings the cases count on; fs::remove does not mind if
        // the file is absent.
        fs::create_directory(Study());
        MakeStudy(Study());
        fs::remove(Study() + "/notes.txt");
        fs::create_directory(m_folder.File("outside"));
        fs::copy_file(OtherSample, m_folder.File("outside/d.xml"));
    }

    std::string Study() const { return m_folder.File("study"); }

    // The collected files and the warnings, with the study's path left out, each sorted.
    std::pair<Names, Names> Collect(bool recurse) const
    {
        Names files;
        Names warnings;
        CPlenvorSuite2App::CollectFiles(Study(), recurse, files,
                                        [&warnings](const std::string& text) { warnings.push_back(text); });
        const auto relative = [this](Names names) {
            for (std::string& name : names) {
                // The path is searched for anywhere in the text, as a warning has it in the
                // middle: "Skipped the link <study>/self: ..." becomes "Skipped the link self:
                // ...". The extra character erased is the slash. A text without the path stays
                // whole.
                const std::size_t at = name.find(Study() + "/");
                if (at != std::string::npos)
                    name.erase(at, Study().size() + 1);
            }
            // Directory iteration has no specified order, so both lists are sorted before they are
            // compared.
            std::sort(names.begin(), names.end());
            return names;
        };
        return {relative(files), relative(warnings)};
    }

    ZEVO::Core::CTempFolder m_folder{"shell-collect"};
};

std::string Skipped(const std::string& link, const std::string& why)
{
    return "Skipped the link " + link + ": " + why;
}

const char* const Loop = "it leads into a folder already visited";
const char* const Again = "it leads to a file already collected";
const char* const Nowhere = "it leads nowhere";

} // namespace

TEST_F(CollectFilesTest, EveryRealFileOnceAndOneWarningPerSkippedLink)
{
    struct Case
    {
        // A target is stored in the link as written and resolved from the folder that holds the
        // link: ".." in deeper/up leads to the study, and "../outside" in the study leads to the
        // folder beside it.
        const char* name;
        // link path in the study -> target
        std::vector<std::pair<const char*, const char*>> links;
        bool recurse;
        Names files;
        Names warnings;
    };
    const Names tree{"a.xml", "b.xml", "deeper/c.xml"};
    const Names flat{"a.xml", "b.xml"};
    // The real file is expected to win over a link to it, whichever the directory lists first. A
    // file reached through a folder link keeps the link's path, as outside/d.xml does. Without
    // sub-folders, links to folders are neither followed nor reported, so self and deeper/up give
    // no warning there, while links to files are still checked.
    const Case cases[] = {
        {"loop to the folder itself", {{"self", "."}}, true, tree, {Skipped("self", Loop)}},
        {"loop to the parent from below", {{"deeper/up", ".."}}, true, tree, {Skipped("deeper/up", Loop)}},
        {"link to a file of the tree", {{"again.xml", "a.xml"}}, true, tree, {Skipped("again.xml", Again)}},
        {"dangling link", {{"gone.xml", "missing.xml"}}, true, tree, {Skipped("gone.xml", Nowhere)}},
        {"link to a folder outside", {{"outside", "../outside"}}, true,
         {"a.xml", "b.xml", "deeper/c.xml", "outside/d.xml"}, {}},
        {"link from outside back into the tree",
         {{"outside", "../outside"}, {"../outside/back", "../study"}},
         true,
         {"a.xml", "b.xml", "deeper/c.xml", "outside/d.xml"},
         {Skipped("outside/back", Loop)}},
        {"all of them",
         {{"self", "."}, {"deeper/up", ".."}, {"again.xml", "a.xml"}, {"gone.xml", "missing.xml"}, {"outside", "../outside"}},
         true,
         {"a.xml", "b.xml", "deeper/c.xml", "outside/d.xml"},
         {Skipped("again.xml", Again), Skipped("deeper/up", Loop), Skipped("gone.xml", Nowhere), Skipped("self", Loop)}},
        {"all of them without sub-folders",
         {{"self", "."}, {"deeper/up", ".."}, {"again.xml", "a.xml"}, {"gone.xml", "missing.xml"}, {"outside", "../outside"}},
         false,
         flat,
         {Skipped("again.xml", Again), Skipped("gone.xml", Nowhere)}},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> made;
        for (const auto& [link, target] : c.links) {
            made.push_back(fs::path(Study()) / link);
            // The target need not exist when a symbolic link is created, which is what makes the
            // dangling case possible.
            fs::create_symlink(target, made.back());
        }
        const auto [files, warnings] = Collect(c.recurse);
        EXPECT_EQ(files, c.files) << c.name;
        EXPECT_EQ(warnings, c.warnings) << c.name;
        // Each case must start from the plain tree. fs::remove deletes the link itself and leaves
        // its target alone.
        for (const fs::path& link : made)
            fs::remove(link);
    }
}

TEST_F(CollectFilesTest, FolderLoadWithALoopOpensEveryFile)
{
    fs::create_symlink(".", Study() + "/self");
    ASSERT_TRUE(TestApp().ParseCommandLine({"-r", Study()}));
    EXPECT_EQ(PoolPaths(), (Names{Study() + "/a.xml", Study() + "/b.xml", Study() + "/deeper/c.xml"}));
    // The skipped loop link is not put to the user as a message.
    EXPECT_TRUE(TestApp().m_messages.empty());
}

TEST_F(CollectFilesTest, FolderThatCannotBeListedKeepsWhatWasLoaded)
{
    ASSERT_TRUE(TestApp().ParseCommandLine({OtherSample}));
    // The journal is emptied after the good load, so the last check sees only what the failing one
    // sends.
    m_journal.clear();
    // The listing fails before the pool is touched: the document loaded earlier is still there,
    // and no start of a load was announced.
    EXPECT_THROW(TestApp().LoadFolder(m_folder.File("no-such-folder"), true), fs::filesystem_error);
    EXPECT_EQ(PoolPaths(), Names{OtherSample});
    EXPECT_TRUE(Sent().empty());
}
