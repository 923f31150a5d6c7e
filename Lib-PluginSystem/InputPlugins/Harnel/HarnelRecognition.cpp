#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelRecognition.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTessark_IO.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace ZEVO::Harnel {

using InputPlugins::PluginLog;

namespace {

const char* const DocumentElement = "AnnotatedECG";

// Whether an XML text names an annotated ECG as its document element (with or without a prefix)
// within its first bytes, in UTF-8 or UTF-16: a file that fails before the parser reaches that
// element (a bad encoding, a refused declaration) still shows whose it is.
bool NamesAnnotatedEcg(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(SniffedBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t first = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0) {
        // UTF-16: every ASCII character becomes one byte, every other character a stand-in.
        const bool little = head[0] == '\xFF';
        std::string narrow;
        for (std::size_t i = 2; i + 1 < head.size(); i += 2) {
            const char low = little ? head[i] : head[i + 1];
            const char high = little ? head[i + 1] : head[i];
            narrow += high == '\0' ? low : '\x01';
        }
        head = std::move(narrow);
        first = 0;
    }
    if (first >= head.size() || head[first] != '<')
        return false;
    const std::string name = DocumentElement;
    for (std::size_t at = head.find(name, first); at != std::string::npos; at = head.find(name, at + 1)) {
        const char before = at > 0 ? head[at - 1] : '\0';
        const char after = at + name.size() < head.size() ? head[at + name.size()] : '\0';
        if ((before == '<' || before == ':') &&
            (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '>' || after == '/'))
            return true;
    }
    return false;
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the parser, having read a declaration of this encoding from a text that starts in
// ASCII, reads every ASCII character of the rest as that one byte.
bool KeepsAsciiBytes(std::string_view encoding)
{
    std::string name(encoding);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    static const char* const Known[] = {"UTF-8", "UTF8", "US-ASCII", "ASCII", "ISO-8859-1", "ISO8859-1",
                                        "LATIN1", "WINDOWS-1252", "CP1252"};
    return std::any_of(std::begin(Known), std::end(Known), [&name](const char* known) { return name == known; });
}

// The encoding an XML declaration at the start of text names: empty when there is no declaration
// or it names none, "?" when the declaration cannot be read here.
std::string DeclaredEncoding(std::string_view text)
{
    if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !IsXmlSpace(text[5]))
        return {};
    const std::size_t end = text.find("?>");
    if (end == std::string_view::npos)
        return "?";
    const std::string_view declaration = text.substr(0, end);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t i = at + 8;
    while (i < declaration.size() && IsXmlSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return "?";
    ++i;
    while (i < declaration.size() && IsXmlSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return "?";
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos || close == i + 1)
        return "?";
    return std::string(declaration.substr(i + 1, close - i - 1));
}

} // namespace

bool CannotHoldAnnotatedEcg(const std::string& path, std::uint64_t size)
{
    if (size < 2 || size > SniffedBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    // The file is looked through in pieces, each after the last bytes of the one before, so that
    // the look costs no memory of the file's size.
    constexpr std::size_t Piece = 16 * 1024;
    const std::string_view name = DocumentElement;
    char buffer[Piece];
    std::size_t kept = 0;
    std::uint64_t read = 0;
    bool head = true;
    while (in) {
        in.read(buffer + kept, static_cast<std::streamsize>(Piece - kept));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        read += got;
        const std::string_view text(buffer, kept + got);
        if (head) {
            head = false;
            // The parser takes a text starting with '<' and a byte other than 0 (after a UTF-8 byte
            // order mark, if any) for UTF-8 until its declaration names another encoding; UTF-16,
            // UCS-4 and EBCDIC start otherwise.
            const std::size_t first = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
            if (text.size() < first + 2 || text[first] != '<' || text[first + 1] == '\0')
                return false;
            const std::string encoding = DeclaredEncoding(text.substr(first));
            if (!encoding.empty() && !KeepsAsciiBytes(encoding))
                return false;
        }
        // Element names are written out in full (no reference stands for one), so an element of
        // that name, or the name where a damaged file is looked through for it, is in the bytes.
        if (text.find(name) != std::string_view::npos)
            return false;
        kept = std::min(text.size(), name.size() - 1);
        std::memmove(buffer, text.data() + text.size() - kept, kept);
    }
    // A file that is not the size it was a moment ago is left to the parser.
    return read == size;
}

bool ReadsAsAnnotatedEcg(const std::string& path)
{
    CAnnotatedECG annotatedECG;
    CTessark_IO reader(&annotatedECG, nullptr);
    std::vector<std::string> paths = {"/AnnotatedECG", "/AnnotatedECG/id", "/AnnotatedECG/effectiveTime/low"};
    // The first value found settles the answer: the rest of the file is not read.
    CTessark_IO::BriefReadControl control;
    control.settled = [](CAnnotatedECG& read) { return !read.empty(); };
    if (!reader.BriefReadXML(path.c_str(), paths, control)) {
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, reader.GetLastError());
        // An annotated ECG that breaks off or goes wrong is still this reader's file: opening
        // it tells the user why it cannot be read, where no reader at all would only say
        // that the file is not supported.
        return control.rootName == DocumentElement || (control.rootName.empty() && NamesAnnotatedEcg(path));
    }
    if (annotatedECG.empty()) {
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, "File NOT supported or NOT valid");
        return false;
    }
    PluginLog(Logging::INFO, FdaReaderSource, __LINE__, "File " + path + " supported by FDA HL7 reader");
    return true;
}

} // namespace ZEVO::Harnel
