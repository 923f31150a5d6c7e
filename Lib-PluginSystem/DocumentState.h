#pragma once

#include <string>

namespace ZEVO {
class CECGDocument;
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

} // namespace ZEVO::PluginSystem
