#pragma once

#include <memory>
#include <string>

namespace ZEVO {
class CECGDocument;
class CECGManager;
}

namespace ZEVO::PluginSystem {

// Loaded: the document holds as many ECGs as it expects (a document expecting none is loaded).
bool IsDocumentLoaded(const ZEVO::CECGDocument& document);

// The header a document shows and the header its file gives now (a new document of the same reader,
// made by its header pass) are of the same recording: the same shape of leads, counts and rates
// where the reader reads one, and every brief value both hold alike (the subject, the trial, the
// times of the recording and of its series, which follow from its sample counts and rates). A value
// only one of them holds tells nothing: a stub of an earlier build may hold none, and a document
// loaded once keeps what only the full read adds. The expected ECG count tells nothing either: a
// stub's is what its state file says, and a load builds what the file holds.
bool IsSameRecording(ZEVO::CECGDocument& shown, ZEVO::CECGDocument& now);

// shown, not loaded and found of the same recording as header (IsSameRecording), the file's header
// read in the file's state now, shows the file in that state, as a document opened on it now shows
// it until its load: it takes header's annotated ECG (a load that reads no header keeps it), the
// ECGs it expects, its stamp, and its recording shape where it has one. The ECGs shown holds of its earlier header go
// first, as they work on its series.
void TakeFileState(ZEVO::CECGDocument& shown, const ZEVO::CECGDocument& header);

// The header of the file at shown's path as it is now, read by reader, the reader of shown's format:
// the reader first recognises the file, as when it opened it, so that a file of another format at
// the path is not read as one of its own; then it reads the header (CECGManager::ReadHeaderAgain),
// a new document whose ECGs are not read. Throws std::runtime_error when the reader does not take
// the file, and what its header pass throws. A document's own load compares it with its file as it
// is now through here.
std::unique_ptr<ZEVO::CECGDocument> RecogniseAndReadHeaderAgain(ZEVO::CECGManager& reader,
                                                                const ZEVO::CECGDocument& shown);

} // namespace ZEVO::PluginSystem
