#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct _xmlNode;

namespace ZEVO::Core {

class CXmlDomNodeList;
struct XmlDomDocumentState;

// Raised for an XPath that the DOM refuses (syntax error, unknown prefix, unknown function).
class CXmlDomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A node of a parsed document: a light handle that stays valid while its document lives.
// A default-constructed handle is the null node (what a failed selection gives).
class CXmlDomNode {
public:
    CXmlDomNode() = default;
    CXmlDomNode(std::shared_ptr<const XmlDomDocumentState> document, _xmlNode* node);

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    // Qualified name as written in the file ("ns:code", "id"); "#document" for the document node,
    // "#text" for a text node.
    std::string nodeName() const;
    // Local name without any prefix.
    std::string baseName() const;

    // Text as the platform DOM gives it: the concatenated character data of the node and all its
    // descendants (an attribute's value for an attribute), with leading and trailing white space
    // removed. Empty for the null node.
    std::string text() const;

    // Value of the attribute of that name on an element, empty when absent.
    std::string getAttribute(const std::string& name) const;

    // XPath relative to this node. Prefixes are those the document registered; in the
    // namespace-blind mode unprefixed names match elements of any namespace.
    // Raises CXmlDomError for an expression that cannot be evaluated.
    CXmlDomNode selectSingleNode(const std::string& xpath) const;
    CXmlDomNodeList selectNodes(const std::string& xpath) const;

    // Every descendant element with that name (as written, prefix included; "*" for all),
    // in document order.
    CXmlDomNodeList getElementsByTagName(const std::string& name) const;

    _xmlNode* native() const { return m_node; }

private:
    std::shared_ptr<const XmlDomDocumentState> m_document;
    _xmlNode* m_node = nullptr;
};

// A snapshot of selected nodes, in document order.
class CXmlDomNodeList {
public:
    CXmlDomNodeList() = default;
    explicit CXmlDomNodeList(std::vector<CXmlDomNode> nodes) : m_nodes(std::move(nodes)) {}

    std::size_t length() const { return m_nodes.size(); }
    // The null node for an index past the end.
    CXmlDomNode item(std::size_t index) const;

    std::vector<CXmlDomNode>::const_iterator begin() const { return m_nodes.begin(); }
    std::vector<CXmlDomNode>::const_iterator end() const { return m_nodes.end(); }

private:
    std::vector<CXmlDomNode> m_nodes;
};

} // namespace ZEVO::Core
