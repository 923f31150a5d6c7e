#pragma once

#include <xercesc/sax2/ContentHandler.hpp>

namespace ZEVO::Core {
class CXmlDomDocument;
}

// Hands a loaded tree to a SAX2 content handler as the parser, with namespaces off, would have
// handed the text it was loaded from, so that a handler written for a pass over a file judges the
// tree a reader took from that file.
namespace ZEVO::InputPlugins {

// In document order: startElement (empty uri and local name, the name as written, the element's
// attributes by their names as written), characters for its text and CDATA sections (in pieces,
// each whole characters), endElement. Comments and processing instructions are left out, as the
// content handler of a pass does not see them either. What the handler throws passes to the caller.
void ReplayAsSax(const Core::CXmlDomDocument& document, xercesc::ContentHandler& handler);

} // namespace ZEVO::InputPlugins
