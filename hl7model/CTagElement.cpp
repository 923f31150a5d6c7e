#include "hl7model/CTagElement.h"

#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/TessarkText.h"

#include <utility>
#include <vector>

CTagElement::CTagElement(CTag* tag)
    : m_tag(tag)
    , m_hasText(tag->HasText())
    , m_text(tag->GetText())
{
}

std::string CTagElement::Get_Text_Value() const
{
    return m_hasText && m_text ? *m_text : std::string();
}

void CTagElement::Set_Text_Value(const std::string& value)
{
    if (m_hasText && m_text)
        *m_text = TessarkText::Trim(value);
}

void CTagElement::Add_To_Text(const std::string& value)
{
    if (m_hasText && m_text)
        *m_text += TessarkText::Trim(value);
}

namespace {

// One element of the subtree being written. Children of a node stand side by side in the node
// list (the list is filled breadth first), so a child always comes after its parent.
struct Node {
    CTag* tag;
    int indent;
    std::string* text; // null unless the element has a non-empty text
    std::string attributes;
    bool attributesWritten;
    std::size_t firstChild = 0;
    std::size_t childCount = 0;
    bool childsWritten = false;
    bool written = false;
};

Node MakeNode(CTag* tag, int indent, bool hasText, std::string* text)
{
    Node node{tag, indent, hasText && text && !text->empty() ? text : nullptr, {}, false};
    node.attributesWritten = CTagAttributes(tag).ConstructXMLAttributes(&node.attributes);
    return node;
}

void AppendTabs(std::string& out, int indent)
{
    if (indent > 0)
        out.append(static_cast<std::size_t>(indent), '\t');
}

void AppendOpen(std::string& out, const Node& node)
{
    AppendTabs(out, node.indent);
    out += '<';
    out += node.tag->GetTagName().str();
    out += node.attributes;
}

void AppendClose(std::string& out, const Node& node)
{
    out += "</";
    out += node.tag->GetTagName().str();
    out += ">\n";
}

} // namespace

bool CTagElement::ConstructXML(std::string* out, int indent)
{
    // First every element of the subtree with its attribute text, then, children before parents,
    // whether it writes anything; then the text, straight into the output. Neither pass recurses,
    // and each element's text is written once.
    std::vector<Node> nodes;
    nodes.push_back(MakeNode(m_tag, indent, m_hasText, m_text));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::vector<CTag*> childs = CTagChilds(nodes[i].tag).GetChildsInOutputOrder();
        const int childIndent = nodes[i].indent + 1;
        nodes[i].firstChild = nodes.size();
        for (CTag* child : childs) {
            if (!child)
                continue;
            const bool hasText = child->HasText();
            nodes.push_back(MakeNode(child, childIndent, hasText, hasText ? child->GetText() : nullptr));
        }
        nodes[i].childCount = nodes.size() - nodes[i].firstChild;
    }
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node& node = nodes[i];
        for (std::size_t c = node.firstChild; c < node.firstChild + node.childCount; ++c)
            node.childsWritten = node.childsWritten || nodes[c].written;
        node.written = node.childsWritten || node.text || node.attributesWritten;
    }
    if (!nodes.front().written)
        return false;
    if (!out)
        return true;

    // Depth-first over the written elements: (node, next child to visit).
    std::vector<std::pair<std::size_t, std::size_t>> open{{0, nodes.front().firstChild}};
    AppendOpen(*out, nodes.front());
    *out += nodes.front().childsWritten ? ">\n" : "";
    while (!open.empty()) {
        auto& [index, next] = open.back();
        const Node& node = nodes[index];
        if (!node.childsWritten) {
            if (node.text) {
                *out += '>';
                *out += TessarkText::EscapeText(*node.text);
                AppendClose(*out, node);
            } else {
                *out += "/>\n";
            }
            open.pop_back();
            continue;
        }
        if (next == node.firstChild + node.childCount) {
            AppendTabs(*out, node.indent);
            AppendClose(*out, node);
            open.pop_back();
            continue;
        }
        const std::size_t child = next++;
        if (!nodes[child].written)
            continue;
        AppendOpen(*out, nodes[child]);
        if (nodes[child].childsWritten)
            *out += ">\n";
        open.emplace_back(child, nodes[child].firstChild);
    }
    return true;
}

std::string CTagElement::XML()
{
    std::string out;
    ConstructXML(&out, 0);
    return out;
}
