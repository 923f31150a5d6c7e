#pragma once

#include "Lib-PluginSystem/DocumentState.h"
#include "ecgmodel/CECGDocument.h"

#include <functional>
#include <memory>
#include <string>

namespace ZEVO::InputPlugins {

// The reader's header pass on the file at a document's path as it is now: a new document of the
// same reader, its ECGs not read. Throws when the file is not one the reader reads.
using HeaderPass = std::function<std::unique_ptr<CECGDocument>()>;

// The header pass of the reader TReader (a CECGManager) on the file of its document
// (PluginSystem::RecogniseAndReadHeaderAgain).
template <class TReader>
HeaderPass HeaderPassOf(const CECGDocument& document)
{
    return [&document] {
        TReader reader;
        return PluginSystem::RecogniseAndReadHeaderAgain(reader, document);
    };
}

// The lazy load of a document, kept to the recording whose header the document shows: load () is
// the reader's own lazy load. Before it, the file at the document's path is opened. Where it is the
// file as it was stamped (m_fileStamp), it loads. Where it is not (its rights, its names, a copy
// restored over it, a share mounted again, or a stub that kept no stamp), readHeader reads the
// file's header again: the same recording (PluginSystem::IsSameRecording) loads, and the document
// takes the file's state first (PluginSystem::TakeFileState: the header as the file has it now, so
// that a load that reads no header shows the file as it is, its stamp and its recording's shape);
// another one, or a file the
// reader no longer reads (one of another format among them), is refused with
// PluginSystem::ChangedFileText (Lib-PluginSystem/DocumentFileTexts.h, with the other texts). The
// file stays open while load () runs, and afterwards both it and what the path leads to then must
// still be that file, unchanged; otherwise the load throws ChangedFileText too. A refused document,
// and one whose load () failed, is as it was before: its header, its expected count, its stamp, no
// ECGs. Nothing is checked for a loaded document. A path that leads nowhere throws MissingFileText;
// a regular file the user may not open throws UnreadableFileText with the system's reason; anything
// else than a regular file (a named pipe too) is refused before the reader opens it. A load that
// starts notes what the document's ECGs take when it ends (CECGDocument::ECGsChanged).
void LoadFromSameFile(CECGDocument& document, const HeaderPass& readHeader, const std::function<void()>& load);

} // namespace ZEVO::InputPlugins
