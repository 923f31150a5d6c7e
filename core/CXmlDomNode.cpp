/*
 * Reads names, text and attributes from libxml2 nodes and selects further nodes by XPath or tag
 * name. Each handle pairs a raw node pointer with the shared document state, and passing that
 * state on to every node it returns keeps the tree alive. XPath calls go through Evaluate, whose
 * result is freed by its holder on return or throw; text and tag searches share one iterative
 * walk. A null handle answers with empty values, while an XPath that fails or yields no node set
 * throws CXmlDomError.
 */
#include "core/CXmlDomNode.h"

#include "core/CXmlDomDocument_p.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>

namespace ZEVO::Core {

namespace {

std::string Trimmed(std::string text)
{
    // The cast matters: bytes of UTF-8 text can be negative as char, and isspace is undefined for
    // such values.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0;
    while (begin < text.size() && isSpace(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

const char* Chars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

// Next node of a pre-order walk below root, or null when the walk is done.
xmlNodePtr NextInWalk(xmlNodePtr node, xmlNodePtr root, bool descend)
{
    // The children of an entity reference belong to the entity's declaration, so climbing back
    // from them would not lead to root.
    if (descend && node->children && node->type != XML_ENTITY_REF_NODE && node->type != XML_ATTRIBUTE_NODE)
        return node->children;
    // Climbs to the nearest ancestor with a next sibling but not past root, so the walk never
    // leaves the subtree.
    while (node && node != root && !node->next)
        node = node->parent;
    if (!node || node == root)
        return nullptr;
    return node->next;
}

// With a handler set, libxml2 does not print XPath errors itself; Evaluate still finds the message
// in the context's lastError.
void SilentXPathError(void*, xmlErrorPtr) {}

// Owned by the caller of Evaluate, so that both parts are freed even when Evaluate throws halfway.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult()
    {
        if (object)
            xmlXPathFreeObject(object);
        if (context)
            xmlXPathFreeContext(context);
    }
};

void Evaluate(const XmlDomDocumentState& state, xmlNodePtr node, const std::string& xpath, XPathResult& result)
{
    result.context = xmlXPathNewContext(state.doc);
    if (!result.context)
        throw CXmlDomError("Out of memory while evaluating '" + xpath + "'");
    result.context->error = SilentXPathError;
    // Relative expressions start from this node; absolute ones start from the document it belongs
    // to.
    result.context->node = node;
    // The context is new for each evaluation, so prefixes are entered every time, and one
    // registered after this node was handed out still counts.
    for (const auto& [prefix, uri] : state.namespaces) {
        xmlXPathRegisterNs(result.context, reinterpret_cast<const xmlChar*>(prefix.c_str()),
                           reinterpret_cast<const xmlChar*>(uri.c_str()));
    }
    result.object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), result.context);
    if (!result.object) {
        std::string reason = "invalid expression";
        if (result.context->lastError.message) {
            reason = Chars(reinterpret_cast<const xmlChar*>(result.context->lastError.message));
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
                reason.pop_back();
        }
        throw CXmlDomError("Cannot evaluate XPath '" + xpath + "': " + reason);
    }
    // An expression such as count(//a) gives a number and is rejected here. One that matches
    // nothing still gives a node set, an empty one, and passes.
    if (result.object->type != XPATH_NODESET)
        throw CXmlDomError("XPath '" + xpath + "' does not select nodes");
}

} // namespace

CXmlDomNode::CXmlDomNode(std::shared_ptr<const XmlDomDocumentState> document, xmlNodePtr node)
    : m_document(std::move(document)), m_node(node)
{
}

std::string CXmlDomNode::nodeName() const
{
    if (!m_node)
        return {};
    switch (m_node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    default:
        break;
    }
    std::string name = m_node->name ? Chars(m_node->name) : "";
    // An element whose namespace link was dropped after parsing has no ns and gets its bare name,
    // even if the file wrote a prefix.
    if ((m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns &&
        m_node->ns->prefix)
        name = std::string(Chars(m_node->ns->prefix)) + ":" + name;
    return name;
}

std::string CXmlDomNode::baseName() const
{
    if (!m_node || !m_node->name)
        return {};
    // libxml2 gives other nodes names too, "text" for a text node for example; those are not
    // reported as base names.
    if (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE)
        return {};
    return Chars(m_node->name);
}

std::string CXmlDomNode::text() const
{
    if (!m_node)
        return {};
    if (m_node->type == XML_TEXT_NODE || m_node->type == XML_CDATA_SECTION_NODE ||
        m_node->type == XML_COMMENT_NODE || m_node->type == XML_PI_NODE)
        return Trimmed(m_node->content ? Chars(m_node->content) : "");
    // Character data of every descendant; entity references that the parser left unexpanded
    // contribute nothing, so a file cannot multiply its size through them.
    std::string out;
    // Goes down into elements only, so comments and DTD content add nothing. The pieces are joined
    // first and trimmed once: <a> x<b>y</b> z </a> gives "xy z".
    for (xmlNodePtr node = m_node->children; node; node = NextInWalk(node, m_node, node->type == XML_ELEMENT_NODE)) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content)
            out += Chars(node->content);
    }
    return Trimmed(std::move(out));
}

std::string CXmlDomNode::getAttribute(const std::string& name) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return {};
    // The name is compared in its prefixed form, "p:id" rather than "id" for a prefixed attribute.
    // A missing attribute and an empty one both answer with an empty string.
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next) {
        std::string qualified = attribute->name ? Chars(attribute->name) : "";
        if (attribute->ns && attribute->ns->prefix)
            qualified = std::string(Chars(attribute->ns->prefix)) + ":" + qualified;
        // An attribute's value lies in its child text nodes, so text() can collect it; the value
        // therefore comes back trimmed.
        if (qualified == name)
            return CXmlDomNode(m_document, reinterpret_cast<xmlNodePtr>(attribute)).text();
    }
    return {};
}

CXmlDomNode CXmlDomNode::selectSingleNode(const std::string& xpath) const
{
    if (!m_node || !m_document)
        return {};
    XPathResult result;
    Evaluate(*m_document, m_node, xpath, result);
    const xmlNodeSetPtr set = result.object->nodesetval;
    // The set may be null when nothing matched. Namespace declarations are passed over because
    // they are not real nodes: the set holds its own copies, which end with the result, so a
    // handle to one would dangle.
    for (int i = 0; set && i < set->nodeNr; ++i) {
        if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL)
            return CXmlDomNode(m_document, set->nodeTab[i]);
    }
    return {};
}

CXmlDomNodeList CXmlDomNode::selectNodes(const std::string& xpath) const
{
    if (!m_node || !m_document)
        return {};
    XPathResult result;
    Evaluate(*m_document, m_node, xpath, result);
    std::vector<CXmlDomNode> nodes;
    const xmlNodeSetPtr set = result.object->nodesetval;
    for (int i = 0; set && i < set->nodeNr; ++i) {
        if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL)
            nodes.emplace_back(m_document, set->nodeTab[i]);
    }
    return CXmlDomNodeList(std::move(nodes));
}

// Compares qualified names, so "item" does not find <p:item> unless namespaces were dropped. The
// node itself is not among the results, but from the document node the root element is.
CXmlDomNodeList CXmlDomNode::getElementsByTagName(const std::string& name) const
{
    std::vector<CXmlDomNode> nodes;
    if (!m_node)
        return CXmlDomNodeList();
    for (xmlNodePtr node = m_node->children; node; node = NextInWalk(node, m_node, node->type == XML_ELEMENT_NODE)) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        CXmlDomNode candidate(m_document, node);
        if (name == "*" || candidate.nodeName() == name)
            nodes.push_back(std::move(candidate));
    }
    return CXmlDomNodeList(std::move(nodes));
}

CXmlDomNode CXmlDomNodeList::item(std::size_t index) const
{
    // An index past the end gives a null node instead of an error, so callers can chain calls on
    // it.
    return index < m_nodes.size() ? m_nodes[index] : CXmlDomNode();
}

} // namespace ZEVO::Core
