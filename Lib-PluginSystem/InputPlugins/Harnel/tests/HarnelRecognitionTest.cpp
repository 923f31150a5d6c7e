#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelRecognition.h"
#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ZEVO;

// The test program is built in one unit with the reader's other tests: its helpers have names of
// their own.
namespace RecognitionFiles {

std::string Scratch(const std::string& name)
{
    static const Core::CTempFolder folder("harnelrecognition");
    return folder.File(name);
}

std::string Write(const std::string& name, const std::string& bytes)
{
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

std::uint64_t Size(const std::string& path)
{
    return static_cast<std::uint64_t>(std::filesystem::file_size(path));
}

// The text in UTF-16, little-endian, after its byte order mark.
std::string Utf16(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The ASCII text in EBCDIC (code page 037): letters, digits and the few marks an element needs.
std::string Ebcdic(const std::string& ascii)
{
    std::string bytes;
    for (const char c : ascii) {
        unsigned char e = 0x40; // space
        if (c >= 'a' && c <= 'i')
            e = static_cast<unsigned char>(0x81 + (c - 'a'));
        else if (c >= 'j' && c <= 'r')
            e = static_cast<unsigned char>(0x91 + (c - 'j'));
        else if (c >= 's' && c <= 'z')
            e = static_cast<unsigned char>(0xA2 + (c - 's'));
        else if (c >= 'A' && c <= 'I')
            e = static_cast<unsigned char>(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R')
            e = static_cast<unsigned char>(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z')
            e = static_cast<unsigned char>(0xE2 + (c - 'S'));
        else if (c >= '0' && c <= '9')
            e = static_cast<unsigned char>(0xF0 + (c - '0'));
        else if (c == '<')
            e = 0x4C;
        else if (c == '>')
            e = 0x6E;
        else if (c == '/')
            e = 0x61;
        else if (c == '=')
            e = 0x7E;
        else if (c == '"')
            e = 0x7F;
        else if (c == '\n')
            e = 0x25;
        bytes += static_cast<char>(e);
    }
    return bytes;
}

const std::string Hl7Body = "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><id root=\"1.2.3\"/></AnnotatedECG>\n";

} // namespace RecognitionFiles

// The bytes of a small file settle a refusal only where the brief read of its head refuses it too:
// every file the project's tests and samples hold (each reader's real and made files, all formats),
// and files made to sit on the edges of what the bytes can tell.
TEST(HarnelRecognition, TheBytesRefuseOnlyWhatTheHeadRefuses)
{
    int settledByBytes = 0, read = 0;
    const std::filesystem::path source = SOURCE_DIR;
    for (const auto& folder : {source / "Lib-PluginSystem", source / "samples", source / "hl7model", source / "Source",
                               source / "tools"}) {
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const bool testData = it->path().string().find("/tests/data/") != std::string::npos;
            if (!it->is_regular_file() || !(testData || it->path().parent_path() == source / "samples"))
                continue;
            const std::string path = it->path().string();
            SCOPED_TRACE(path);
            const bool bytesRefuse = Harnel::CannotHoldAnnotatedEcg(path, RecognitionFiles::Size(path));
            settledByBytes += bytesRefuse ? 1 : 0;
            ++read;
            if (bytesRefuse) {
                EXPECT_FALSE(Harnel::ReadsAsAnnotatedEcg(path));
            }
        }
    }
    EXPECT_GT(read, 200);
    EXPECT_GT(settledByBytes, 50) << "other vendors' XML is settled by its bytes";

    struct Case {
        const char* name;
        std::string bytes;
        bool bytesRefuse;
        bool read;
    };
    const std::string big = "<?xml version=\"1.0\"?>\n<restingecgdata><!--" +
                             std::string(static_cast<std::size_t>(Harnel::SniffedBytes), 'x') +
                             "--></restingecgdata>\n";
    const std::vector<Case> cases = {
        {"other_root.xml", "<?xml version=\"1.0\"?>\n<restingecgdata><patient/></restingecgdata>\n", true, false},
        {"bom_other_root.xml", "\xEF\xBB\xBF<CardiologyXML/>", true, false},
        {"latin1_other_root.xml", "<?xml version='1.0' encoding = 'iso-8859-1'?><a>\xE9</a>", true, false},
        {"hl7.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + RecognitionFiles::Hl7Body, false, true},
        {"prefixed.xml", "<v3:AnnotatedECG xmlns:v3=\"urn:hl7-org:v3\"><v3:id root=\"1\"/></v3:AnnotatedECG>", false,
         true},
        {"name_in_comment.xml", "<!-- AnnotatedECG --><other/>", false, false},
        {"utf16.xml", RecognitionFiles::Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + RecognitionFiles::Hl7Body), false, true},
        // A declaration read in ASCII naming an encoding that writes letters otherwise: the name is
        // not in the bytes, yet the parser reads it.
        {"ebcdic.xml", "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + RecognitionFiles::Ebcdic("\n" + RecognitionFiles::Hl7Body), false, true},
        {"unended_declaration.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"", false, false},
        {"big_other_root.xml", big, false, false},
        {"one_byte.xml", "<", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = RecognitionFiles::Write(c.name, c.bytes);
        EXPECT_EQ(Harnel::CannotHoldAnnotatedEcg(path, RecognitionFiles::Size(path)), c.bytesRefuse);
        EXPECT_EQ(Harnel::ReadsAsAnnotatedEcg(path), c.read);
    }
}
