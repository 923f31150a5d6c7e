#pragma once

#include "ecgmodel/CECGDocument.h"

#include <functional>
#include <string>

namespace ZEVO::InputPlugins {

// "The file '<path>' has changed since it was opened; open it again."
std::string ChangedFileText(const std::string& path);

// The lazy load of a document, kept to the file whose header the document shows (m_fileStamp):
// load () is the reader's own lazy load. Before it, the file at the document's path is opened and
// must be that file as it was stamped; it stays open while load () runs, and afterwards both it and
// what the path leads to then must still be that file, unchanged. Otherwise the load throws
// std::runtime_error with ChangedFileText and the document is as it was before: its header, its
// expected count, no ECGs. Nothing is checked for a loaded document. A path that leads nowhere is
// left to load (), which fails with the reader's own reason; one that leads to anything else than
// the file (a named pipe too) is refused before the reader opens it. A document without a stamp (a stub of
// an earlier state file) takes the stamp of the file opened here.
void LoadFromSameFile(CECGDocument& document, const std::function<void()>& load);

} // namespace ZEVO::InputPlugins
