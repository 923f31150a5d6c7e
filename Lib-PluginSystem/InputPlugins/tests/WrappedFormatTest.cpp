// The XML formats whose elements count wherever they stand (the four vendors' and the maker's): a
// file whose format element another element wraps, after elements of its own, is read through the
// kernel and the document pool as the same file unwrapped, and the dump of it is the same.

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/InputPlugins/tests/CFilesOfTheReadersTest.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "tools/ecgdump/EcgDump.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace {

// The text with its root element wrapped in an exportbatch element that holds `before` elements of
// its own ahead of it; the prolog (declaration, document type, comments) stays in front.
std::string Wrapped(const std::string& text, int before)
{
    std::size_t root = text.find('<');
    while (root != std::string::npos && root + 1 < text.size() && (text[root + 1] == '?' || text[root + 1] == '!'))
        root = text.find('<', text.find('>', root));
    if (root == std::string::npos)
        throw std::runtime_error("no root element");
    std::string wrapper = "<exportbatch>";
    for (int k = 0; k < before; ++k)
        wrapper += "<meta item=\"" + std::to_string(k) + "\"/>";
    std::string body = text.substr(root);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
        body.pop_back();
    return text.substr(0, root) + wrapper + body + "</exportbatch>\n";
}

// ecgdump's dump of the file without its FILE line, the identities a maker's XML file gets at each
// opening masked.
std::string DumpOf(const std::string& path)
{
    std::ostringstream out;
    ZEVO::Tools::DumpFile(path, out);
    std::string dump = out.str();
    dump.erase(0, dump.find('\n') + 1);
    static const std::regex identity("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_replace(dump, identity, "<identity>");
}

class WrappedFormat : public ZEVO::InputPlugins::Tests::CFilesOfTheReadersTest
{
};

} // namespace

TEST_F(WrappedFormat, AFileWrappedInAnotherElementReadsAsTheFileUnwrapped)
{
    const std::string plugins = INPUT_PLUGINS_DIR;
    const std::pair<const char*, std::string> files[] = {
        {"Vandry_103_104", std::string(SAMPLES_DIR) + "/sierra-1.03-example.xml"},
        {"Vandry_103_104", plugins + "/Vandry/tests/data/sierra_104_base64.xml"},
        {"Prevane", MUSE_MEDIAN_FILE},
        {"Tolveen", plugins + "/Tolveen/tests/data/resting_12lead_500hz.xml"},
        {"Tolveen", plugins + "/Tolveen/tests/data/holter_3lead_200hz.xml"},
        {"Corthane", plugins + "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml"},
        {"Corthane", plugins + "/Corthane/tests/data/cardiosoft_strip_and_full_disclosure.xml"},
        {"Xorlan", plugins + "/Xorlan/tests/data/text_two_leads.xml"},
    };
    int made = 0;
    for (const auto& [format, file] : files) {
        const std::string text = ReaderTests::ReadText(file);
        ASSERT_FALSE(text.empty()) << file;
        const std::string name = std::to_string(++made);
        const std::string plain = DumpOf(m_files.Write(name + ".xml", text));
        ASSERT_EQ(plain.rfind("FORMAT " + std::string(format) + "\n", 0), 0u) << file << "\n" << plain;
        ASSERT_NE(plain.find("\nLEAD "), std::string::npos) << file;
        // After 15 elements and more, the format element is no longer among the first 16.
        for (const int before : {0, 15, 20}) {
            SCOPED_TRACE(file + " wrapped after " + std::to_string(before) + " elements");
            const std::string path = m_files.Write(name + "_wrapped" + std::to_string(before) + ".xml", Wrapped(text, before));
            EXPECT_EQ(DumpOf(path), plain);
        }
    }
}
