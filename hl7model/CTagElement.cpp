#include "hl7model/CTagElement.h"

#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/TessarkText.h"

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

// One open element of the walk: its start text and the children still to write.
struct Frame {
    CTag* tag;
    int indent;
    bool hasText;
    std::string* text;
    std::string attributes;
    bool attributesWritten;
    std::vector<CTag*> childs;
    std::size_t next = 0;
    std::string childText;
    bool childsWritten = false;
};

Frame Open(CTag* tag, int indent, bool hasText, std::string* text)
{
    Frame frame{tag, indent, hasText, text, {}, false, {}, 0, {}, false};
    frame.attributesWritten = CTagAttributes(tag).ConstructXMLAttributes(&frame.attributes);
    frame.childs = CTagChilds(tag).GetChildsInOutputOrder();
    return frame;
}

// Writes a finished element into out; false when it writes nothing.
bool Close(const Frame& frame, std::string& out)
{
    const std::string tabs(frame.indent > 0 ? static_cast<std::size_t>(frame.indent) : 0, '\t');
    const std::string& name = frame.tag->GetTagName().str();
    if (frame.childsWritten) {
        out += tabs + "<" + name + frame.attributes + ">\n" + frame.childText + tabs + "</" + name + ">\n";
        return true;
    }
    if (frame.hasText && frame.text && !frame.text->empty()) {
        out += tabs + "<" + name + frame.attributes + ">" + TessarkText::EscapeText(*frame.text) + "</" + name + ">\n";
        return true;
    }
    if (frame.attributesWritten) {
        out += tabs + "<" + name + frame.attributes + "/>\n";
        return true;
    }
    return false;
}

} // namespace

bool CTagElement::ConstructXML(std::string* out, int indent)
{
    std::vector<Frame> open;
    open.push_back(Open(m_tag, indent, m_hasText, m_text));
    std::string result;
    bool wrote = false;
    while (!open.empty()) {
        Frame& top = open.back();
        if (top.next < top.childs.size()) {
            CTag* child = top.childs[top.next++];
            if (!child)
                continue;
            const int childIndent = top.indent + 1;
            const bool hasText = child->HasText();
            std::string* text = child->GetText();
            open.push_back(Open(child, childIndent, hasText, text));
            continue;
        }
        std::string text;
        const bool written = Close(top, text);
        open.pop_back();
        if (open.empty()) {
            result = std::move(text);
            wrote = written;
        } else if (written) {
            open.back().childText += text;
            open.back().childsWritten = true;
        }
    }
    if (wrote && out)
        *out += result;
    return wrote;
}

std::string CTagElement::XML()
{
    std::string out;
    ConstructXML(&out, 0);
    return out;
}
