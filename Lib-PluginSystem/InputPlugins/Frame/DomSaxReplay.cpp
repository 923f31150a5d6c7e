/*
 * Walks a libxml2 tree in document order and calls a Xerces content handler's startElement,
 * characters and endElement, and no other handler method. ReplayAsSax drives the walk with a
 * single node pointer, and the helpers turn each node's UTF-8 names and text into UTF-16 just
 * before the call that needs them. Converted strings are locals, or caches inside the attribute
 * list made for one startElement call, so the handler must copy what it wants to keep. The tree is
 * only read and must stay unchanged during the replay.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/DomSaxReplay.h"

#include "core/CXmlDomDocument.h"
#include "hl7model/TranscodeXMLText.h"

#include <libxml/tree.h>
#include <xercesc/sax2/Attributes.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ZEVO::InputPlugins {

namespace {

// Stands for a namespace URI that is empty but present; the index lookups below keep null for an
// index out of range.
const XMLCh NoText[] = u"";
const XMLCh CDataType[] = u"CDATA";

const char* Chars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

// An element's or an attribute's name as the file writes it, prefix included.
std::string WrittenName(const xmlNode* node)
{
    std::string name = Chars(node->name);
    // libxml2 keeps the prefix apart from the name, so "value" under prefix "ns" becomes
    // "ns:value" here. Attributes come in cast to xmlNode, which works because xmlAttr has the
    // same leading fields up to and including ns; fields after that must not be read here.
    if (node->ns && node->ns->prefix)
        name = std::string(Chars(node->ns->prefix)) + ":" + name;
    return name;
}

// The attributes of an element of the tree, as a parser with namespaces off gives them: no URI, the
// local name the name as written. Names and values are converted when a handler asks for them, so
// that an attribute that holds samples costs nothing unless it is read.
class CElementAttributes final : public xercesc::Attributes
{
public:
    explicit CElementAttributes(const xmlNode* element)
    {
        for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
            m_attributes.push_back(attribute);
        // Both caches get their full size now and never grow, so pointers handed out by Name and
        // Value stay valid as long as this object lives.
        m_names.resize(m_attributes.size());
        m_values.resize(m_attributes.size());
    }

    XMLSize_t getLength() const override { return m_attributes.size(); }
    const XMLCh* getURI(const XMLSize_t index) const override { return index < getLength() ? NoText : nullptr; }
    const XMLCh* getLocalName(const XMLSize_t index) const override { return Name(index); }
    const XMLCh* getQName(const XMLSize_t index) const override { return Name(index); }
    const XMLCh* getType(const XMLSize_t index) const override { return index < getLength() ? CDataType : nullptr; }
    const XMLCh* getValue(const XMLSize_t index) const override { return Value(index); }

    bool getIndex(const XMLCh* const uri, const XMLCh* const localPart, XMLSize_t& index) const override
    {
        return Found(getIndex(uri, localPart), index);
    }
    int getIndex(const XMLCh* const uri, const XMLCh* const localPart) const override
    {
        // No attribute has a URI here, so a non-empty one finds nothing, while null or empty falls
        // through to the search by written name.
        return uri && *uri ? -1 : getIndex(localPart);
    }
    bool getIndex(const XMLCh* const qName, XMLSize_t& index) const override { return Found(getIndex(qName), index); }
    int getIndex(const XMLCh* const qName) const override
    {
        // The wanted name is converted once and compared as UTF-8, which leaves the UTF-16 name
        // cache unfilled during a search.
        const std::string name = TranscodeXMLText(qName, false);
        for (std::size_t i = 0; i < m_attributes.size(); ++i)
            if (WrittenName(reinterpret_cast<const xmlNode*>(m_attributes[i])) == name)
                return static_cast<int>(i);
        return -1;
    }
    const XMLCh* getType(const XMLCh* const uri, const XMLCh* const localPart) const override
    {
        return getIndex(uri, localPart) < 0 ? nullptr : CDataType;
    }
    const XMLCh* getType(const XMLCh* const qName) const override { return getIndex(qName) < 0 ? nullptr : CDataType; }
    const XMLCh* getValue(const XMLCh* const uri, const XMLCh* const localPart) const override
    {
        return IndexedValue(getIndex(uri, localPart));
    }
    const XMLCh* getValue(const XMLCh* const qName) const override { return IndexedValue(getIndex(qName)); }

private:
    static bool Found(int found, XMLSize_t& index)
    {
        // A failed search leaves the caller's index untouched.
        if (found < 0)
            return false;
        index = static_cast<XMLSize_t>(found);
        return true;
    }
    const XMLCh* IndexedValue(int index) const { return index < 0 ? nullptr : Value(static_cast<XMLSize_t>(index)); }

    const XMLCh* Name(XMLSize_t index) const
    {
        if (index >= m_attributes.size())
            return nullptr;
        if (!m_names[index])
            m_names[index] = ToXMLText(WrittenName(reinterpret_cast<const xmlNode*>(m_attributes[index])).c_str());
        return reinterpret_cast<const XMLCh*>(m_names[index]->c_str());
    }
    const XMLCh* Value(XMLSize_t index) const
    {
        if (index >= m_attributes.size())
            return nullptr;
        if (!m_values[index]) {
            // xmlNodeGetContent returns a new string that belongs to the caller, so it is freed
            // once converted; a null result is cached as the empty text.
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(m_attributes[index]));
            m_values[index] = ToXMLText(value ? Chars(value) : "");
            xmlFree(value);
        }
        return reinterpret_cast<const XMLCh*>(m_values[index]->c_str());
    }

    std::vector<const xmlAttr*> m_attributes;
    mutable std::vector<std::optional<std::u16string>> m_names;
    mutable std::vector<std::optional<std::u16string>> m_values;
};

// A text node's UTF-8 content in pieces of whole characters, so that a long text (a lead's samples
// in a tree loaded whole) is never converted at once.
void Characters(xercesc::ContentHandler& handler, const xmlChar* content)
{
    constexpr std::size_t Piece = 1 << 16;
    const char* text = content ? Chars(content) : "";
    std::size_t left = std::strlen(text);
    std::string piece;
    while (left > 0) {
        std::size_t length = left < Piece ? left : Piece;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the next
        // piece starts on a first byte. If a three-byte character starts at byte 65535, the length
        // drops from 65536 to 65535 and the whole character goes into the next piece.
        while (length < left && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        // The converter takes a zero-terminated string, hence the copy of the piece; the buffer is
        // reused from round to round.
        piece.assign(text, length);
        const std::u16string converted = ToXMLText(piece.c_str());
        handler.characters(reinterpret_cast<const XMLCh*>(converted.c_str()), converted.size());
        text += length;
        left -= length;
    }
}

void StartElement(xercesc::ContentHandler& handler, const xmlNode* element)
{
    const std::u16string name = ToXMLText(WrittenName(element).c_str());
    // Lives only until startElement returns, and with it the names and values the handler got from
    // it.
    const CElementAttributes attributes(element);
    handler.startElement(NoText, NoText, reinterpret_cast<const XMLCh*>(name.c_str()), attributes);
}

void EndElement(xercesc::ContentHandler& handler, const xmlNode* element)
{
    const std::u16string name = ToXMLText(WrittenName(element).c_str());
    handler.endElement(NoText, NoText, reinterpret_cast<const XMLCh*>(name.c_str()));
}

} // namespace

void ReplayAsSax(const Core::CXmlDomDocument& document, xercesc::ContentHandler& handler)
{
    const xmlNode* top = document.document().native();
    if (!top)
        return;
    // Iterative, so that no nesting the tree holds can exhaust the stack.
    for (const xmlNode* node = top->children; node;) {
        if (node->type == XML_ELEMENT_NODE) {
            StartElement(handler, node);
            // An element with children gets its endElement later, from the climb below; a
            // childless one gets it at once.
            if (node->children) {
                node = node->children;
                continue;
            }
            EndElement(handler, node);
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            Characters(handler, node->content);
        }
        // Climbs from a last sibling, ending each parent passed, until one has a next sibling. For
        // <a><b>x</b></a>, the text x has none, so b ends, then a ends, and reaching the document
        // node finishes the replay.
        while (!node->next) {
            node = node->parent;
            if (!node || node == top)
                return;
            EndElement(handler, node);
        }
        node = node->next;
    }
}

} // namespace ZEVO::InputPlugins
