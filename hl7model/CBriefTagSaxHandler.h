#pragma once

#include "hl7model/CStrictSaxHandler.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CAnnotatedECG;
class CTag;

// Stores into a document only the attributes, types and texts of the elements whose paths are
// wanted, each at its first occurrence. The current path names each open element, with "[n]" after
// the n-th (n > 0) of a run of equally named siblings. Paths match without regard to letter case,
// except the document element, whose name must be exact as it must for the full read. A wanted
// element's text is what the full read gives it: its own text and the text within its children
// that the tree does not know (an address's city and country), piece by piece.
class CBriefTagSaxHandler : public CStrictSaxHandler
{
public:
    // What a read derives from its paths before it starts. The header read of every file asks
    // for the same paths: the last few plans made on a thread are kept for the next reads.
    struct Plan
    {
        std::vector<std::string> paths;
        std::string countedPath;
        // The paths as read: abbreviations mapped, "[0]" steps without index.
        std::vector<std::string> wanted;
        std::vector<std::u16string> countSteps;
        // The element names along the wanted and counted paths (without indexes and attributes),
        // in lower case: the only elements whose content the read must look into.
        std::unordered_set<std::string> keptNames;
        // The names of the wanted elements that may hold text in the tree (by their class, or by
        // the type they state), in lower case: their whole content is looked into.
        std::unordered_set<std::string> wholeNames;
    };
    static std::shared_ptr<const Plan> PlanFor(const std::vector<std::string>& paths, const std::string& countedPath);

    // A read by a plan (see PlanFor: each path may be an abbreviation). It counts the elements at
    // the plan's counted path, if any, matching names exactly as the full read does (so that the
    // count is what the full read will find).
    explicit CBriefTagSaxHandler(std::shared_ptr<const Plan> plan);

    void Attach_Tessark(CAnnotatedECG* document);
    void Detach_Tessark();

    std::size_t CountedElements() const { return m_counted; }
    // The local name of the document element; empty until it has started.
    const std::string& RootName() const { return m_rootName; }
    // Called after each value stored; once it answers true the read has what it needs.
    void SettleWhen(std::function<bool(CAnnotatedECG&)> settled) { m_settled = std::move(settled); }
    // Nothing further can change what the read stores or counts: the parse may end here.
    bool Finished() const { return m_finished || (m_wanted.empty() && m_plan->countSteps.empty()); }

    // Stores the element's attributes at path, its type (xsi:type) first where the tree gives the
    // element one; answers the element in the tree, or null.
    CTag* ReadAttributes(const std::string& path, const xercesc::Attributes& attrs);

    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startDocument() override;
    void endDocument() override {}
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attrs) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void ignorableWhitespace(const XMLCh*, const XMLSize_t) override {}
    void processingInstruction(const XMLCh*, const XMLCh*) override {}


private:
    std::string CurrentXPath() const;
    // Index into the wanted paths of the first that equals the current path; -1 when none.
    int MatchCurrentPath() const;
    // Makes every indexed element of the path exist, so that what is stored for "x[2]" lands in
    // element 2 and not in a new element appended for each attribute.
    void GrowToPath(const std::string& path);
    void Store(const std::string& path, const std::string& value);
    void CheckSettled();

    struct OpenElement
    {
        std::string name;
        int index = 0;
        // Length of the current path before this element was added.
        std::size_t pathLength = 0;
        // A wanted element collects its text, piece by piece.
        bool wanted = false;
        // Where the element's character data goes: the place in m_open of the wanted element that
        // collects it (the element itself, or the one it stands in as an unknown child); -1 for none.
        int collector = -1;
        // The wanted element in the tree.
        CTag* node = nullptr;
        std::string text;
        std::size_t pieceStart = 0;
    };
    // Whether the wanted element takes the text of a child of this name: one the tree does not
    // know there (matched exactly, as the full read enters children), where the element has text.
    static bool TakesTextOfChild(const OpenElement& wanted, const std::string& child);
    void ClosePieceOf(const OpenElement& element);

    CAnnotatedECG* m_document = nullptr;
    const xercesc::Locator* m_locator = nullptr;
    std::vector<OpenElement> m_open;
    std::string m_lastName;
    int m_lastIndex = 0;
    std::shared_ptr<const Plan> m_plan;
    // The plan's wanted paths not found yet.
    std::vector<const std::string*> m_wanted;
    std::string m_path;
    // Nesting depth of the element being parsed, kept also after the last wanted path.
    int m_depth = 0;
    std::string m_rootName;
    // How many of the open elements, from the root on, match the counted path's steps exactly.
    std::size_t m_countMatched = 0;
    std::size_t m_counted = 0;
    std::function<bool(CAnnotatedECG&)> m_settled;
    bool m_finished = false;
};
