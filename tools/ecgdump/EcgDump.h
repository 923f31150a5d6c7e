#pragma once

#include <ostream>
#include <string>

namespace ZEVO {
class CECGDocument;
}

// The canonical text dump of what the suite reads from a file, one line per item:
//   FILE, FORMAT, HEADER (brief values sorted by key), ECG, LEAD, MEDIAN, ANNSET, ANN, ERROR.
// Annotation sets of an ECG are numbered "n.s", those of its k-th median beat "n.Mk.s".
namespace ZEVO::Tools {

// Dumps a loaded document (everything after the FILE line).
void DumpDocument(const CECGDocument& document, std::ostream& out);

// Opens the file through the kernel's document pool, loads it and dumps it, FILE line first.
// False, after an ERROR line with the reader's or the pool's text, when it could not be read.
// With diagnostics, the warnings and errors the readers log while they read it go there, one line
// each ("WARNING <source>: <message>"); when no reader takes the file, each reader's reasons
// instead ("WARNING <format name>: <message>", or "not this format" when it gives none).
bool DumpFile(const std::string& path, std::ostream& out, std::ostream* diagnostics = nullptr);

} // namespace ZEVO::Tools
