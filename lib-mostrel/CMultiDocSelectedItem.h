#pragma once

#include <string>
#include <vector>

namespace ZEVO {
class CECGDocument;
}

namespace ZEVO::Framework {

// A study-tree node that stands for several recordings (trial, site, subject, visit). The
// documents belong to the document pool and outlive the message that carries the record.
class CMultiDocSelectedItem
{
public:
    // Every document under the selected node, in the order of the tree.
    std::vector<ZEVO::CECGDocument*> m_documents;
    // The node's caption as the tree shows it.
    std::string m_label;
};

} // namespace ZEVO::Framework
