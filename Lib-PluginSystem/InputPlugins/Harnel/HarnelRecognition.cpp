#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelRecognition.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/CReadOnlyFile.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagElement.h"
#include "hl7model/CTessark_IO.h"
#include "hl7model/XmlMarkupBytes.h"

#include <string>
#include <string_view>
#include <vector>

namespace ZEVO::Harnel {

using InputPlugins::PluginLog;

namespace {

// Whether an XML text names an annotated ECG as its document element (with or without a prefix)
// within its first bytes, in UTF-8 or UTF-16: a file that fails before the parser reaches that
// element (a bad encoding, a refused declaration) still shows whose it is.
bool NamesAnnotatedEcg(const std::string& path)
{
    std::string head;
    Core::CReadOnlyFile in;
    if (!in.Open(path))
        return false;
    Core::CReadOnlyFile::PieceSizes sizes;
    sizes.first = static_cast<std::size_t>(SniffedBytes);
    sizes.most = SniffedBytes;
    in.LookThrough(sizes, [&head](std::string_view text, const Core::CReadOnlyFile::Piece&, std::size_t&) {
        head.assign(text);
        return true;
    });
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

} // namespace

bool CannotHoldAnnotatedEcg(const std::string& path, std::uint64_t size)
{
    if (size < 2 || size > SniffedBytes)
        return false;
    // The caller has just seen a regular file there, and a look at a file of the reader's own ends
    // after its first piece, so the look should cost no more calls to the system than that piece.
    Core::CReadOnlyFile in;
    if (!in.Open(path))
        return false;
    // The first piece is small: an annotated ECG names its document element within its first
    // lines, which settles the look.
    const std::string_view name = DocumentElement;
    Core::CReadOnlyFile::PieceSizes sizes;
    sizes.first = 4 * 1024;
    sizes.piece = 16 * 1024;
    sizes.mostKept = name.size() - 1;
    const Core::CReadOnlyFile::Looked looked =
        in.LookThrough(sizes, [name](std::string_view text, const Core::CReadOnlyFile::Piece& piece, std::size_t& kept) {
            if (piece.first) {
                // The parser takes a text starting with '<' and a byte other than 0 (after a UTF-8
                // byte order mark, if any) for UTF-8 until its declaration names another encoding;
                // UTF-16, UCS-4 and EBCDIC start otherwise.
                std::string_view start = text;
                if (start.substr(0, XmlMarkupBytes::Utf8ByteOrderMark.size()) == XmlMarkupBytes::Utf8ByteOrderMark)
                    start.remove_prefix(XmlMarkupBytes::Utf8ByteOrderMark.size());
                if (start.size() < 2 || !XmlMarkupBytes::OpensAsAscii(static_cast<XMLByte>(start[0]), start[1]))
                    return true;
                if (start.substr(0, 2) == "<?") {
                    const std::size_t end = start.find("?>");
                    if (end == std::string_view::npos)
                        return true; // a declaration this long is left to the parser
                    if (!XmlMarkupBytes::IsAsciiByteForByte(
                            XmlMarkupBytes::DeclaredEncoding(start.substr(2, end - 2))))
                        return true;
                }
            }
            // Element names are written out in full (no reference stands for one), so an element
            // of that name, or the name where a damaged file is looked through for it, is in the
            // bytes.
            if (text.find(name) != std::string_view::npos)
                return true;
            kept = name.size() - 1;
            return false;
        });
    // A look that found what may be an annotated ECG settled it, and a file that is not the size it
    // was a moment ago is left to the parser.
    return !looked.failed && !looked.settled && looked.read == size;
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
    if (!LacksWhatRecognitionAsks(annotatedECG, path).empty()) {
        PluginLog(Logging::WARNING, FdaReaderSource, __LINE__, "File NOT supported or NOT valid");
        return false;
    }
    PluginLog(Logging::INFO, FdaReaderSource, __LINE__, "File " + path + " supported by FDA HL7 reader");
    return true;
}

std::string LacksWhatRecognitionAsks(CAnnotatedECG& read, const std::string& path)
{
    // What CTag::empty answers for the tree of those three paths: the element's own text and
    // attributes that are not fixed, then the two children.
    const bool own = !CTagElement(&read).Get_Text_Value().empty() || CTagAttributes(&read).ConstructXMLAttributes(nullptr);
    if (own || !read.id.empty() || !read.effectiveTime.low.empty())
        return {};
    return "'" + path + "' is not an FDA HL7 annotated ECG file: its " + DocumentElement +
           " element has no id and no effectiveTime low";
}

} // namespace ZEVO::Harnel
