#pragma once

namespace ZEVO {
class CECGDocument;
}

namespace ZEVO::PluginSystem {

// Loaded: the document holds as many ECGs as it expects (a document expecting none is loaded).
bool IsDocumentLoaded(const ZEVO::CECGDocument& document);

// Releases the document's ECGs and keeps only its brief information: the texts and attributes at
// the brief paths (empty attribute values included) survive a clean of the annotated ECG. The
// expected ECG count stays, so the document counts as not loaded until LoadECGs runs again.
void UnloadDocument(ZEVO::CECGDocument& document);

} // namespace ZEVO::PluginSystem
