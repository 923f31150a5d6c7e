#pragma once

namespace ZEVO {
class CECGDocument;
}

namespace ZEVO::PluginSystem {

// Loaded: the document holds as many ECGs as it expects (a document expecting none is loaded).
bool IsDocumentLoaded(const ZEVO::CECGDocument& document);

} // namespace ZEVO::PluginSystem
