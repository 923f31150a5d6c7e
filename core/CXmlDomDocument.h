#pragma once

#include "core/CXmlDomNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ZEVO::Core {

// A parsed XML document with XPath selection, standing in for the platform DOM.
// Files are untrusted: no network access, no external DTD or entity loading, no entity
// substitution (a document that declares entities is refused); large text nodes (waveforms)
// are allowed.
class CXmlDomDocument {
public:
    enum class ENamespaceMode {
        // Prefixes in XPaths resolve through setSelectionNamespace; unprefixed names match
        // elements without a namespace only.
        Aware,
        // Namespaces are dropped after parsing: unprefixed names match elements of any namespace.
        Blind
    };

    explicit CXmlDomDocument(ENamespaceMode mode = ENamespaceMode::Aware);
    ~CXmlDomDocument();
    CXmlDomDocument(const CXmlDomDocument&) = delete;
    CXmlDomDocument& operator=(const CXmlDomDocument&) = delete;

    // Refuses, on every later load, a document whose elements nest deeper than this many levels
    // (the root element is level 1); 0, the default, sets no bound of its own. A reader sets the
    // depth that its format's real files never come near, so that a deeply nested file is refused
    // while it is parsed instead of being built into a tree many times its size.
    void setMaxDepth(unsigned levels) { m_maxDepth = levels; }

    // Registers a prefix for XPath evaluation (as a "SelectionNamespaces" declaration
    // xmlns:prefix='uri' does). Applies to every later selection on this document's nodes.
    void setSelectionNamespace(const std::string& prefix, const std::string& uri);

    // Registers every xmlns:prefix='uri' declaration of a "SelectionNamespaces" text
    // (blank-separated, either quote). False when the text holds no valid declaration.
    bool setSelectionNamespaces(const std::string& declarations);

    // Parses a file or a text, replacing what was loaded before. False on any failure, with the
    // reason in parseErrorReason(); the document is then empty.
    bool load(const std::string& path);
    // As load(path), but the file's bytes come from read (given a buffer and its size, it answers
    // how many bytes it wrote there, 0 at the end, -1 for an error), so that they can be filtered.
    bool load(const std::string& path, const std::function<int(char* buffer, int length)>& read);
    bool loadXML(const std::string& text);

    bool isLoaded() const;
    const std::string& parseErrorReason() const { return m_reason; }

    // The document node (for absolute XPaths) and its root element; null when nothing is loaded.
    CXmlDomNode document() const;
    CXmlDomNode documentElement() const;

    CXmlDomNode selectSingleNode(const std::string& xpath) const { return document().selectSingleNode(xpath); }
    CXmlDomNodeList selectNodes(const std::string& xpath) const { return document().selectNodes(xpath); }
    CXmlDomNodeList getElementsByTagName(const std::string& name) const
    {
        return document().getElementsByTagName(name);
    }

    // Files larger than this are refused before parsing (bytes).
    static constexpr std::uint64_t MaxFileSize = 0x7FFFFFFF;

private:
    // Drops what was loaded (keeping the registered prefixes) and records the reason.
    bool refuse(const std::string& reason);
    // Runs one libxml2 read on a fresh parser context (passed and returned as void* so that this
    // header needs no libxml2 include) and takes the tree it gives.
    bool parse(const std::function<void*(void*)>& read);

    ENamespaceMode m_mode;
    unsigned m_maxDepth = 0;
    std::shared_ptr<XmlDomDocumentState> m_state;
    std::string m_reason;
};

} // namespace ZEVO::Core
