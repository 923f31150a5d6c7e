/*
 * Runs the INI-driven header filling against small data files and checks which values reach the
 * header, in which order, and what remains after a failure. Fixed and switched lines come first,
 * then XPath lookups in an XML source, and each result goes through the callbacks of an IniTarget.
 * FakeHeader supplies those callbacks and keeps both the final values and the full write log, so a
 * test can tell a value that was never written from one written as empty. The last test rewrites
 * an INI file between calls to check that stale content is not reused.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"

#include "core/CXmlDomDocument.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace ZEVO::InputPlugins;

namespace {

std::string Data(const char* name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// A header of plain paths that records every write in order.
struct FakeHeader {
    std::map<std::string, std::string> values;
    // Unlike the map, this list keeps repeated writes to one path, which is what makes order and
    // double passes testable.
    std::vector<std::pair<std::string, std::string>> writes;

    IniTarget Target()
    {
        IniTarget target;
        // Both callbacks capture this, so the FakeHeader must outlive the target and must not be
        // moved while it is in use.
        target.set = [this](const std::string& path, const std::string& value) {
            values[path] = value;
            writes.emplace_back(path, value);
        };
        target.get = [this](const std::string& path) {
            // Looks up with find because operator[] would insert the path, and later count checks
            // would then see a value that was never set.
            const auto it = values.find(path);
            return it == values.end() ? std::string() : it->second;
        };
        return target;
    }
};

} // namespace

TEST(IniInput, FixedAndSwitchLineForms)
{
    FakeHeader header;
    ApplyFixedAndSwitchInput(Data("header_fill.ini").c_str(), header.Target());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/AnnotatedECG/site", "SITE-9"},
        {"three", "b"},            // a=b=c sets a to b
        {"empty", ""},             // a==b sets a to the empty text
        {" spaced ", " value "},   // blanks around "=" stay
        {"copied", "fixed"},
        {"target", "fixed"},       // SWITCH sees what FIXED has just set
        {"nothing", ""},           // a source that holds nothing gives the empty text
    };
    // Compares the log, not the map, so a wrong order or a duplicate write fails too.
    EXPECT_EQ(header.writes, expected);
}

TEST(IniInput, SpecialInputTakesXPathTextsWithTheHl7Prefix)
{
    FakeHeader header;
    ApplyIniInput(Data("header_fill.ini").c_str(), Data("hl7_header.xml").c_str(), header.Target(), true);
    EXPECT_EQ(header.values["uid"], "728989ec-b8ed-4d0a-8bd5-9a3c1b3b2f6e");
    EXPECT_EQ(header.values["second"], "median-1") << "the XPath after the first '=' keeps its own '='";
    // The count must be checked before the next line, since operator[] would create the entry and
    // make the empty comparison pass by itself. An XPath that matches nothing is expected to write
    // an empty text.
    ASSERT_EQ(header.values.count("missing"), 1u);
    EXPECT_EQ(header.values["missing"], "");
    // Fixed and switched lines run twice (once before the special pass, once inside it).
    EXPECT_EQ(header.writes.size(), 7u * 2 + 3);
}

TEST(IniInput, SpecialInputWithoutNamespaceFindsNothingPrefixed)
{
    FakeHeader header;
    EXPECT_THROW(ApplyIniInput(Data("header_fill.ini").c_str(), Data("hl7_header.xml").c_str(), header.Target(), false),
                 ZEVO::Core::CXmlDomError)
        << "the ns prefix is unknown without the HL7 namespace";
    // Writes go straight into the header, so the exception does not undo those made earlier.
    EXPECT_EQ(header.values["target"], "fixed") << "fixed and switched values are in place before";
}

TEST(IniInput, RefusedXPathEndsThePass)
{
    FakeHeader header;
    EXPECT_THROW(ApplyIniInput(Data("bad_xpath.ini").c_str(), Data("hl7_header.xml").c_str(), header.Target(), true),
                 ZEVO::Core::CXmlDomError);
    // Entries are applied one at a time: the one ahead of the refused XPath keeps its value, and
    // the one behind it is never reached.
    EXPECT_EQ(header.values["first"], "728989ec-b8ed-4d0a-8bd5-9a3c1b3b2f6e");
    EXPECT_EQ(header.values.count("after"), 0u);
}

TEST(IniInput, SourceThatDoesNotParseKeepsFixedValues)
{
    FakeHeader header;
    // The INI file doubles as the XML source, which cannot be parsed as XML. Unlike a refused
    // XPath, this does not throw; the XPath entries are just not written.
    ApplyIniInput(Data("header_fill.ini").c_str(), Data("header_fill.ini").c_str(), header.Target(), true);
    EXPECT_EQ(header.values["target"], "fixed");
    EXPECT_EQ(header.values.count("uid"), 0u);
}

TEST(IniInput, EmptySpecialSectionAndMissingFile)
{
    FakeHeader header;
    // The source does not exist: with an empty SPECIAL-INPUT it is never opened.
    ApplyIniInput(Data("fixed_only.ini").c_str(), "/nonexistent/file.xml", header.Target(), true);
    // Exactly one write is expected, so the fixed lines are not run a second time when
    // SPECIAL-INPUT is empty.
    EXPECT_EQ(header.writes, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
    FakeHeader untouched;
    // A missing INI file counts as one without entries: no exception and no write, even though the
    // XML source exists.
    ApplyIniInput(Data("no_such.ini").c_str(), Data("hl7_header.xml").c_str(), untouched.Target(), true);
    EXPECT_TRUE(untouched.writes.empty());
}

TEST(IniInput, SpecialInputOnAGivenNode)
{
    ZEVO::Core::CXmlDomDocument document;
    // On this route the caller owns the document and registers the ns prefix itself, as the XPath
    // texts in the INI file depend on it.
    document.setSelectionNamespace("ns", Hl7Namespace);
    ASSERT_TRUE(document.load(Data("hl7_header.xml")));
    FakeHeader header;
    ApplySpecialInput(Data("header_fill.ini").c_str(), document.document(), header.Target());
    EXPECT_EQ(header.values["uid"], "728989ec-b8ed-4d0a-8bd5-9a3c1b3b2f6e");
    FakeHeader nullRoot;
    // A null node skips the XPath entries but not the fixed and switched lines, which
    // ApplySpecialInput runs itself.
    ApplySpecialInput(Data("header_fill.ini").c_str(), ZEVO::Core::CXmlDomNode(), nullRoot.Target());
    EXPECT_EQ(nullRoot.values.count("uid"), 0u);
    EXPECT_EQ(nullRoot.values["target"], "fixed");
}

// The INI file is read once for many documents, and again as soon as it is changed (even in place
// with its times put back) or replaced.
TEST(IniInput, AChangedOrReplacedFileIsReadAgain)
{
    const ZEVO::Core::CTempFolder folder("ini-input");
    const std::string path = folder.File("ini_input_changes.ini");
    // Each call starts with an empty header, so the returned text can only come from the file as
    // read in that call. With no site written, operator[] yields an empty string.
    const auto apply = [&] {
        FakeHeader header;
        ApplyFixedAndSwitchInput(path.c_str(), header.Target());
        return header.values["site"];
    };
    std::ofstream(path, std::ios::trunc) << "[FIXED-INPUT]\nsite=A\n";
    EXPECT_EQ(apply(), "A");
    // A repeat without any change must give the same answer.
    EXPECT_EQ(apply(), "A");
    std::ofstream(path, std::ios::trunc) << "[FIXED-INPUT]\nsite=BB\n";
    EXPECT_EQ(apply(), "BB");
    // DD is as long as BB and the times are restored, so neither size nor modification time
    // reveals this change.
    ASSERT_TRUE(ZEVO::Testing::RewriteKeepingTimes(path, "[FIXED-INPUT]\nsite=DD\n"));
    EXPECT_EQ(apply(), "DD") << "rewritten in place, its times put back";
    const std::string replacement = folder.File("ini_input_changes.new");
    std::ofstream(replacement, std::ios::trunc) << "[FIXED-INPUT]\nsite=CC\n";
    // The rename puts a different file under the same path. CC again keeps the length, so the size
    // alone cannot show the replacement.
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    EXPECT_EQ(apply(), "CC") << "same size, another file";
    std::remove(path.c_str());
    // Once the file is gone, the values read earlier must not be served any more.
    EXPECT_EQ(apply(), "");
}
