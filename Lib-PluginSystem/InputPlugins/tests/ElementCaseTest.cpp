// A vendor file whose format element is written in another letter case than the format writes it:
// recognition takes it (it compares names without regard to letter case), but the reader finds its
// items by their names as written, so no recording is read. The reader says why, and the dump tool
// shows it.

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/InputPlugins/tests/CFilesOfTheReadersTest.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "tools/ecgdump/EcgDump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// The text with its root element's name, in its start and end tags, written as to.
std::string RootRenamed(const std::string& text, const std::string& from, const std::string& to)
{
    const std::string renamed = ReaderTests::Replaced(text, "<" + from, "<" + to);
    const std::size_t end = renamed.rfind("</" + from + ">");
    if (end == std::string::npos)
        throw std::logic_error("no end tag of " + from);
    return renamed.substr(0, end) + "</" + to + ">" + renamed.substr(end + from.size() + 3);
}

class ElementCase : public ZEVO::InputPlugins::Tests::CFilesOfTheReadersTest
{
};

} // namespace

TEST_F(ElementCase, AFormatElementWrittenInUpperCaseReadsNoRecordingAndSaysWhy)
{
    const std::string plugins = INPUT_PLUGINS_DIR;
    struct Case
    {
        std::string format;
        std::string file;
        std::string element; // as the format writes it
    };
    const Case cases[] = {
        {"Vandry_103_104", plugins + "/Vandry/tests/data/sierra_104_base64.xml", "restingecgdata"},
        {"Corthane", plugins + "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml", "CardiologyXML"},
        {"Prevane", MUSE_MEDIAN_FILE, "RestingECG"},
    };
    int made = 0;
    for (const Case& c : cases) {
        std::string upper = c.element;
        for (char& letter : upper)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        const std::string path = m_files.Write("upper" + std::to_string(++made) + ".xml",
                                               RootRenamed(ReaderTests::ReadText(c.file), c.element, upper));
        SCOPED_TRACE(c.format + ": " + path);
        std::ostringstream dump, diagnostics;
        EXPECT_TRUE(ZEVO::Tools::DumpFile(path, dump, &diagnostics)) << dump.str();
        EXPECT_NE(dump.str().find("\nFORMAT " + c.format + "\n"), std::string::npos) << dump.str();
        EXPECT_EQ(dump.str().find("\nECG "), std::string::npos) << dump.str();
        const std::string why = "No rhythm recording is read from '" + path + "': the reader reads the element " +
                                c.element + ", which the file writes " + upper + "\n";
        EXPECT_NE(diagnostics.str().find(why), std::string::npos) << diagnostics.str();
    }
}
