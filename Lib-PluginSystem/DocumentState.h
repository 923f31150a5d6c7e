#pragma once

#include <memory>
#include <string>

namespace ZEVO {
class CECGDocument;
class CECGManager;
}
namespace ZEVO::Core {
struct FileStamp;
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

// shown, found of the same recording as the file's header read in the state stamp (IsSameRecording),
// shows the file in that state: it takes the stamp, and the header's recording shape where it had
// none.
void TakeFileState(ZEVO::CECGDocument& shown, const ZEVO::Core::FileStamp& stamp, const std::string& shape);

// The header of the file at shown's path as it is now, read by reader, the reader of shown's format:
// the reader first recognises the file, as when it opened it, so that a file of another format at
// the path is not read as one of its own; then it reads the header (CECGManager::ReadHeaderAgain),
// a new document whose ECGs are not read. Throws std::runtime_error when the reader does not take
// the file, and what its header pass throws. Whoever compares a document with its file as it is now
// reads the header through here: the pool for any reader, a document's own load for its reader.
std::unique_ptr<ZEVO::CECGDocument> RecogniseAndReadHeaderAgain(ZEVO::CECGManager& reader,
                                                                const ZEVO::CECGDocument& shown);

} // namespace ZEVO::PluginSystem
