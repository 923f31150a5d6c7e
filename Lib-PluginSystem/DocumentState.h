#pragma once

#include <cstdint>
#include <string>

namespace ZEVO {
class CECG;
class CECGDocument;
} // namespace ZEVO

namespace ZEVO::PluginSystem {

// Loaded: the document holds as many ECGs as it expects (a document expecting none is loaded).
bool IsDocumentLoaded(const ZEVO::CECGDocument& document);
bool HoldsNoECG(const ZEVO::CECGDocument& document);
const std::string& DocumentPath(const ZEVO::CECGDocument& document);

// Bytes of 16-bit samples of the ECG's leads and, recursively, of its median beats. 64 bits:
// a day of 12-lead Holter data at 1000 Hz alone is about 2 GB.
std::uint64_t GetSampleMemorySize(const ZEVO::CECG& ecg);
// The same summed over the document's ECGs.
std::uint64_t GetSampleMemorySize(const ZEVO::CECGDocument& document);

// Releases the document's ECGs and keeps only its brief information: the texts and attributes at
// the brief paths (empty attribute values included) survive a clean of the annotated ECG. The
// expected ECG count stays, so the document counts as not loaded until LoadECGs runs again.
void UnloadDocument(ZEVO::CECGDocument& document);

} // namespace ZEVO::PluginSystem
