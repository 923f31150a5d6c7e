/*
 * Turns XML files or texts into a libxml2 tree held in a shared state, which node handles share
 * too. The load calls check the size and hand parse a callback that does the actual read; parse
 * makes the parser context, watches the nesting depth and decides whether the tree is accepted.
 * Both outcomes pass through refuse, which installs a fresh state with the prefixes copied, so
 * nodes taken from an earlier load keep their own tree. Prefixes registered later go into the
 * current state and reach handles that already share it.
 */
#include "core/CXmlDomDocument.h"

#include "core/CXmlDomDocument_p.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <system_error>

namespace ZEVO::Core {

namespace {

void InitLibxml()
{
    // Several threads may construct their first documents at once; the flag lets one of them
    // initialise the parser while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// No network, no DTD loading, no entity substitution; huge text nodes for waveforms.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// What the element callback below needs: the bound, and whether the parse was stopped by it.
struct DepthGuard {
    unsigned maxDepth = 0;
    // The callback that was replaced; elements within the bound are passed on to it.
    startElementNsSAX2Func startElement = nullptr;
    bool exceeded = false;
    int line = 0;
};

// The parser's own element callback, behind a check of the nesting depth: an element beyond the
// bound stops the parse before it is built.
void StartElementWithinDepth(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                             const xmlChar** attributes)
{
    auto context = static_cast<xmlParserCtxtPtr>(userData);
    auto guard = static_cast<DepthGuard*>(context->_private);
    // nodeNr counts the elements still open, without the one starting now. The root arrives with 0
    // and is level 1; with a bound of 2, an element inside two open ones gives 2 + 1 = 3 and stops
    // the parse.
    if (static_cast<unsigned>(context->nodeNr) + 1 > guard->maxDepth) {
        guard->exceeded = true;
        guard->line = context->input ? context->input->line : 0;
        xmlStopParser(context);
        return;
    }
    guard->startElement(userData, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                        attributes);
}

std::string ErrorText(xmlParserCtxtPtr context)
{
    const xmlError* error = context ? xmlCtxtGetLastError(context) : nullptr;
    if (!error || !error->message)
        return "Unknown XML parse error";
    std::string text = error->message;
    // libxml2 ends its messages with a newline, which would otherwise split the text before the
    // line number is added.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (error->line > 0)
        text += " (line " + std::to_string(error->line) + ")";
    return text;
}

// Element names lose their namespace so that unprefixed XPath steps match them. Iterative, so a
// deeply nested file cannot exhaust the stack.
void DropElementNamespaces(xmlNodePtr root)
{
    xmlNodePtr node = root;
    while (node) {
        // Only the element's link is cleared. The declaration stays in the tree that owns it and
        // is freed there, and attributes keep their prefixes.
        if (node->type == XML_ELEMENT_NODE)
            node->ns = nullptr;
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        // At a leaf, climbs to the nearest ancestor that has a next sibling. In
        // <a><b><c/></b><d/></a> the walk goes from c up to b and on to d; after d it reaches the
        // root and ends.
        while (node && node != root && !node->next)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->next;
    }
}

} // namespace

CXmlDomDocument::CXmlDomDocument(ENamespaceMode mode)
    : m_mode(mode), m_state(std::make_shared<XmlDomDocumentState>())
{
    InitLibxml();
}

CXmlDomDocument::~CXmlDomDocument() = default;

void CXmlDomDocument::setSelectionNamespace(const std::string& prefix, const std::string& uri)
{
    // A prefix registered again takes the new URI instead of getting a second entry.
    for (auto& entry : m_state->namespaces) {
        if (entry.first == prefix) {
            entry.second = uri;
            return;
        }
    }
    m_state->namespaces.emplace_back(prefix, uri);
}

bool CXmlDomDocument::setSelectionNamespaces(const std::string& declarations)
{
    // Group 2 holds a URI in single quotes, group 3 one in double quotes: xmlns:a='u1'
    // xmlns:b="u2" registers a as u1 and b as u2. Text between matches is skipped without an
    // error.
    static const std::regex declaration(R"re(xmlns:([A-Za-z_][-A-Za-z0-9_.]*)\s*=\s*(?:'([^']*)'|"([^"]*)"))re");
    bool any = false;
    for (auto it = std::sregex_iterator(declarations.begin(), declarations.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        const auto& match = *it;
        // Asks whether group 2 matched, not whether it is empty, since '' is a match as well.
        setSelectionNamespace(match[1].str(), match[2].matched ? match[2].str() : match[3].str());
        any = true;
    }
    return any;
}

bool CXmlDomDocument::refuse(const std::string& reason)
{
    // A new state is made rather than the old one cleared, because node handles may still point
    // into the old tree; it is freed with the last of them.
    auto state = std::make_shared<XmlDomDocumentState>();
    state->namespaces = m_state->namespaces;
    m_state = state;
    m_reason = reason;
    return false;
}

bool CXmlDomDocument::parse(const std::function<void*(void*)>& read)
{
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return refuse("Out of memory");
    // The parser context points at this local while it reads, so both the guard and the swapped
    // callback serve this one parse only.
    DepthGuard guard;
    if (m_maxDepth > 0 && context->sax && context->sax->startElementNs) {
        guard.maxDepth = m_maxDepth;
        guard.startElement = context->sax->startElementNs;
        context->sax->startElementNs = StartElementWithinDepth;
        context->_private = &guard;
    }
    auto doc = static_cast<xmlDocPtr>(read(context));
    // Tested before the missing tree, so that the reason names the depth and line instead of the
    // parser's own error about being stopped.
    if (guard.exceeded) {
        if (doc)
            xmlFreeDoc(doc);
        xmlFreeParserCtxt(context);
        return refuse("Elements are nested deeper than " + std::to_string(m_maxDepth) + " levels (line " +
                      std::to_string(guard.line) + ")");
    }
    if (!doc) {
        // The error belongs to the context, so its text is copied before the context is freed.
        const std::string reason = ErrorText(context);
        xmlFreeParserCtxt(context);
        return refuse(reason);
    }
    xmlFreeParserCtxt(context);
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        return refuse("The document has no root element");
    }
    // Entities declared in the file's own DTD are never substituted, so their text would be
    // missing from the tree without a word: such a file is refused as a whole.
    if (doc->intSubset && (doc->intSubset->entities || doc->intSubset->pentities)) {
        xmlFreeDoc(doc);
        return refuse("The document declares entities, which are not read");
    }
    // Used here for its side effects: it drops the previous document, keeps the prefixes and
    // empties the reason. The tree is then handed to the new state, which frees it from now on, so
    // no path below may free it.
    refuse({});
    m_state->doc = doc;
    if (m_mode == ENamespaceMode::Blind)
        DropElementNamespaces(xmlDocGetRootElement(doc));
    return true;
}

namespace {

int ReadThrough(void* read, char* buffer, int length)
{
    // The pointer is the one load gave to xmlCtxtReadIO, so the cast must name exactly that
    // function type.
    return (*static_cast<const std::function<int(char*, int)>*>(read))(buffer, length);
}

} // namespace

bool CXmlDomDocument::load(const std::string& path)
{
    return load(path, {});
}

bool CXmlDomDocument::load(const std::string& path, const std::function<int(char*, int)>& read)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return refuse("The file '" + path + "' does not exist");
    // Directories, pipes and devices stop here, as the size check below needs a regular file.
    if (!std::filesystem::is_regular_file(status))
        return refuse("The path '" + path + "' is not a regular file");
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > MaxFileSize)
        return refuse("The file '" + path + "' is too large");
    return parse([&](void* context) -> void* {
        // The const_cast only satisfies the void* parameter; ReadThrough makes it const again. No
        // close callback is given, so whatever read draws on remains the caller's to close. The
        // path serves as the document's name.
        if (read)
            return xmlCtxtReadIO(static_cast<xmlParserCtxtPtr>(context), ReadThrough, nullptr,
                                 const_cast<std::function<int(char*, int)>*>(&read), path.c_str(), nullptr, ParseOptions);
        return xmlCtxtReadFile(static_cast<xmlParserCtxtPtr>(context), path.c_str(), nullptr, ParseOptions);
    });
}

bool CXmlDomDocument::loadXML(const std::string& text)
{
    // The limit is 2147483647, the largest 32-bit int, so the cast of the size below cannot change
    // its value.
    if (text.size() > MaxFileSize)
        return refuse("The text is too large");
    return parse([&](void* context) -> void* {
        return xmlCtxtReadMemory(static_cast<xmlParserCtxtPtr>(context), text.data(), static_cast<int>(text.size()),
                                 nullptr, nullptr, ParseOptions);
    });
}

bool CXmlDomDocument::isLoaded() const
{
    return m_state->doc != nullptr;
}

CXmlDomNode CXmlDomDocument::document() const
{
    if (!m_state->doc)
        return {};
    // libxml2 lays out a document with the same leading fields as a node, which makes this cast
    // valid and lets the handle act as the parent of the root element.
    return CXmlDomNode(m_state, reinterpret_cast<xmlNodePtr>(m_state->doc));
}

CXmlDomNode CXmlDomDocument::documentElement() const
{
    if (!m_state->doc)
        return {};
    return CXmlDomNode(m_state, xmlDocGetRootElement(m_state->doc));
}

} // namespace ZEVO::Core
