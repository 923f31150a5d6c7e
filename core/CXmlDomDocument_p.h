#pragma once

#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

namespace ZEVO::Core {

// What every node handle of one parsed document shares: the libxml2 tree (freed with the last
// handle) and the prefixes registered for XPath.
struct XmlDomDocumentState {
    XmlDomDocumentState() = default;
    XmlDomDocumentState(const XmlDomDocumentState&) = delete;
    XmlDomDocumentState& operator=(const XmlDomDocumentState&) = delete;
    ~XmlDomDocumentState()
    {
        if (doc)
            xmlFreeDoc(doc);
    }

    xmlDocPtr doc = nullptr;
    std::vector<std::pair<std::string, std::string>> namespaces; // prefix, uri
};

} // namespace ZEVO::Core
