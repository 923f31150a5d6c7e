#include "hl7model/CBriefTagSaxHandler.h"

#include "hl7model/AsciiText.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CMultiStruct.h"
#include "hl7model/CTag.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagElement.h"
#include "hl7model/TagPaths.h"
#include "hl7model/TessarkText.h"
#include "hl7model/TranscodeXMLText.h"
#include "hl7model/XsiType.h"

#include <xercesc/sax2/Attributes.hpp>

#include <algorithm>
#include <cstdlib>


CBriefTagSaxHandler::CBriefTagSaxHandler(std::shared_ptr<const Plan> plan) : m_plan(std::move(plan))
{
    m_wanted.reserve(m_plan->wanted.size());
    for (const std::string& path : m_plan->wanted)
        m_wanted.push_back(&path);
}

void CBriefTagSaxHandler::Attach_Tessark(CAnnotatedECG* document)
{
    m_document = document;
}

void CBriefTagSaxHandler::Detach_Tessark()
{
    m_document = nullptr;
}

namespace {

// The steps of a path between its slashes, as written (indexes and attributes included).
std::vector<std::string> Steps(const std::string& path)
{
    std::vector<std::string> steps;
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        if (end > begin)
            steps.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return steps;
}

} // namespace

namespace {

// The element names along the paths (without indexes and attributes).
std::vector<std::string> ElementNamesOf(const std::vector<std::string>& wanted, const std::string& countedPath)
{
    std::vector<std::string> names;
    auto add = [&names](const std::string& path) {
        for (std::string& step : Steps(path)) {
            step.erase(std::min(step.find('['), step.size()));
            if (!step.empty() && step[0] != '@')
                names.push_back(std::move(step));
        }
    };
    for (const std::string& path : wanted)
        add(path);
    add(countedPath);
    return names;
}

// The names of the wanted elements that may hold text, in lower case, as a tree of their own
// shows them: an element whose class has text, or whose type (stated in the file) decides
// whether it has. The class of a repeated element does not depend on its index.
std::vector<std::string> NamesOfElementsWithText(const std::vector<std::string>& wanted)
{
    std::vector<std::string> names;
    CAnnotatedECG tree;
    for (const std::string& path : wanted) {
        std::string plain;
        std::string name;
        for (std::string& step : Steps(path)) {
            step.erase(std::min(step.find('['), step.size()));
            plain += "/" + step;
            name = std::move(step);
        }
        if (name.empty() || name[0] == '@')
            continue;
        // Made as a read would make it: the elements of repeated children on the way are added.
        tree.SetTag(plain.c_str(), "");
        CTag* element = nullptr;
        if (!tree.GetTag(plain, &element) || !element)
            continue;
        if (CTagElement(element).HasText() || CTagAttributes(element).HasTypeDefinition())
            names.push_back(LowerAscii(name));
    }
    return names;
}

std::vector<std::u16string> CountStepsOf(const std::string& path)
{
    std::vector<std::u16string> steps;
    for (const std::string& step : Steps(path))
        steps.push_back(ToXMLText(step.c_str()));
    return steps;
}

} // namespace

std::shared_ptr<const CBriefTagSaxHandler::Plan> CBriefTagSaxHandler::PlanFor(const std::vector<std::string>& paths,
                                                                              const std::string& countedPath)
{
    // Recognition and the header read take turns on each file: a few plans are kept, the most
    // recently used first.
    constexpr std::size_t KeptPlans = 4;
    thread_local std::vector<std::shared_ptr<const Plan>> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if ((*it)->paths == paths && (*it)->countedPath == countedPath) {
            std::rotate(kept.begin(), it, it + 1);
            return kept.front();
        }
    }
    auto plan = std::make_shared<Plan>();
    plan->paths = paths;
    plan->countedPath = countedPath;
    plan->wanted.reserve(paths.size());
    for (const std::string& entry : paths) {
        std::string path = MapAbbreviationToXPath(entry.c_str());
        for (std::size_t at = path.find("[0]"); at != std::string::npos; at = path.find("[0]", at))
            path.erase(at, 3);
        plan->wanted.push_back(std::move(path));
    }
    plan->countSteps = CountStepsOf(countedPath);
    for (const std::string& name : ElementNamesOf(plan->wanted, countedPath))
        plan->keptNames.insert(LowerAscii(name));
    for (std::string& name : NamesOfElementsWithText(plan->wanted))
        plan->wholeNames.insert(std::move(name));
    if (kept.size() == KeptPlans)
        kept.pop_back();
    kept.insert(kept.begin(), std::move(plan));
    return kept.front();
}

void CBriefTagSaxHandler::Store(const std::string& path, const std::string& value)
{
    m_document->SetTag(path.c_str(), value.c_str());
}

void CBriefTagSaxHandler::CheckSettled()
{
    if (m_settled && m_document && !m_finished && m_settled(*m_document))
        m_finished = true;
}

void CBriefTagSaxHandler::setDocumentLocator(const xercesc::Locator* locator)
{
    m_locator = locator;
}

std::string CBriefTagSaxHandler::CurrentXPath() const
{
    return m_path;
}

int CBriefTagSaxHandler::MatchCurrentPath() const
{
    for (std::size_t i = 0; i < m_wanted.size(); ++i)
        if (TessarkText::EqualsNoCase(*m_wanted[i], m_path))
            return static_cast<int>(i);
    return -1;
}

void CBriefTagSaxHandler::GrowToPath(const std::string& path)
{
    for (std::size_t open = path.find('['); open != std::string::npos; open = path.find('[', open + 1)) {
        const std::size_t close = path.find(']', open);
        if (close == std::string::npos)
            return;
        const std::string step = path.substr(0, close + 1);
        const std::string appended = path.substr(0, open) + "[-1]";
        const long index = std::strtol(path.c_str() + open + 1, nullptr, 10);
        CTag* node = nullptr;
        for (long grown = 0; grown < index && (!m_document->GetTag(step, &node) || !node); ++grown)
            if (!m_document->GetTag(appended, &node) || !node)
                return;
    }
}

CTag* CBriefTagSaxHandler::ReadAttributes(const std::string& path, const xercesc::Attributes& attrs)
{
    if (!m_document)
        return nullptr;
    GrowToPath(path);
    const XMLSize_t count = attrs.getLength();
    // Once the element is in the tree, its attributes (and its text) are stored on it directly
    // rather than by walking the whole path for each. Most header elements are in the tree from
    // the start; a repeated one is added by storing its first attribute through the path.
    CTag* element = nullptr;
    if (!m_document->GetTag(path, &element))
        element = nullptr;
    std::string relative = element ? "/" + element->GetTagName().str() + "/@" : std::string();
    bool stored = false;
    // A value of the ANY kind (an age, a room number) holds its attributes and text only under the
    // type it states, as in the full read: the type goes first.
    if (std::string type; ReadXsiType(attrs, type)) {
        stored = true;
        if (element) {
            element->SetTag((relative + "xsi:type").c_str(), type.c_str());
        } else {
            Store(path + "/@xsi:type", type);
            if (m_document->GetTag(path, &element) && element)
                relative = "/" + element->GetTagName().str() + "/@";
            else
                element = nullptr;
        }
    }
    for (XMLSize_t i = 0; i < count; ++i) {
        const std::string name = TranscodeXMLText(attrs.getLocalName(i), false);
        if (CTagAttributes::IsFixedAttribute(name.c_str()))
            continue;
        stored = true;
        const std::string value = TranscodeXMLText(attrs.getValue(i), true);
        if (element) {
            element->SetTag((relative + name).c_str(), value.c_str());
            continue;
        }
        Store(path + "/@" + name, value);
        if (m_document->GetTag(path, &element) && element)
            relative = "/" + element->GetTagName().str() + "/@";
        else
            element = nullptr;
    }
    // An element with fixed attributes only stores nothing: the answer cannot have changed.
    if (stored)
        CheckSettled();
    return element;
}

void CBriefTagSaxHandler::startDocument()
{
    m_depth = 0;
    m_open.clear();
    m_lastName.clear();
    m_lastIndex = 0;
    m_path.clear();
    m_rootName.clear();
    m_countMatched = 0;
    m_counted = 0;
    m_finished = false;
}

void CBriefTagSaxHandler::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                       const xercesc::Attributes& attrs)
{
    CheckDepth(++m_depth);
    if (m_depth == 1) {
        // The full read enters only a document element of the exact name; paths below another
        // one can never be found.
        m_rootName = TranscodeXMLText(localname, false);
        std::erase_if(m_wanted, [this](const std::string* path) {
            const std::size_t end = path->find('/', 1);
            return path->compare(1, end == std::string::npos ? std::string::npos : end - 1, m_rootName) != 0;
        });
    }
    const std::vector<std::u16string>& countSteps = m_plan->countSteps;
    if (!countSteps.empty() && m_countMatched + 1 == static_cast<std::size_t>(m_depth) &&
        m_countMatched < countSteps.size() && countSteps[m_countMatched] == localname) {
        if (++m_countMatched == countSteps.size())
            ++m_counted;
    }
    if (m_wanted.empty())
        return;
    const int parent = static_cast<int>(m_open.size()) - 1;
    if (parent >= 0)
        ClosePieceOf(m_open[static_cast<std::size_t>(parent)]);
    OpenElement element;
    element.name = TranscodeXMLText(localname, false);
    const int parentCollector = parent >= 0 ? m_open[static_cast<std::size_t>(parent)].collector : -1;
    if (parentCollector >= 0 &&
        (parentCollector != parent || TakesTextOfChild(m_open[static_cast<std::size_t>(parent)], element.name)))
        element.collector = parentCollector;
    if (!m_lastName.empty() && TessarkText::EqualsNoCase(element.name, m_lastName)) {
        element.name = m_lastName;
        element.index = ++m_lastIndex;
    } else {
        m_lastName.clear();
    }
    element.pathLength = m_path.size();
    m_path += "/";
    m_path += element.name;
    if (element.index != 0) {
        m_path += '[';
        m_path += std::to_string(element.index);
        m_path += ']';
    }

    const int match = MatchCurrentPath();
    element.wanted = match >= 0;
    if (element.wanted)
        element.collector = static_cast<int>(m_open.size());
    m_open.push_back(std::move(element));
    if (match < 0)
        return;
    const std::string& path = *m_wanted[static_cast<std::size_t>(match)];
    CTag* node = ReadAttributes(path, attrs);
    if (!node && m_document) {
        // The first element of a repeated child, without attributes: made now, as its end would
        // make it, so that its children are known or not as the full read knows them.
        GrowToPath(path);
        Store(path, "");
        if (!m_document->GetTag(path, &node))
            node = nullptr;
    }
    m_open.back().node = node;
}

bool CBriefTagSaxHandler::TakesTextOfChild(const OpenElement& wanted, const std::string& child)
{
    if (!wanted.node || !CTagElement(wanted.node).HasText())
        return false;
    const CTagChilds childs(wanted.node);
    for (const CTag* single : childs.GetSingleChilds())
        if (single && single->GetTagName().str() == child)
            return false;
    for (const CMultiStructBase* container : childs.GetContainers())
        if (container && container->GetElementName().str() == child)
            return false;
    return true;
}

void CBriefTagSaxHandler::ClosePieceOf(const OpenElement& element)
{
    if (element.collector < 0)
        return;
    OpenElement& collector = m_open[static_cast<std::size_t>(element.collector)];
    CloseTextPiece(collector.text, collector.pieceStart);
}

void CBriefTagSaxHandler::characters(const XMLCh* chars, const XMLSize_t length)
{
    if (!m_wanted.empty() && !m_open.empty() && m_open.back().collector >= 0)
        AppendTranscodedXMLText(m_open[static_cast<std::size_t>(m_open.back().collector)].text, chars, length);
}

void CBriefTagSaxHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*)
{
    if (m_countMatched == static_cast<std::size_t>(m_depth))
        --m_countMatched;
    --m_depth;
    if (m_wanted.empty() || m_open.empty())
        return;
    OpenElement& element = m_open.back();
    const int match = MatchCurrentPath();
    if (match >= 0) {
        CloseTextPiece(element.text, element.pieceStart);
        m_wanted.erase(m_wanted.begin() + match);
        if (m_document) {
            // Elements live in the tree by pointer: the one found at its start is still there.
            if (element.node) {
                element.node->SetTag(("/" + element.node->GetTagName().str()).c_str(), element.text.c_str());
            } else {
                GrowToPath(m_path);
                Store(m_path, element.text);
            }
            CheckSettled();
        }
    }
    if (!element.wanted)
        ClosePieceOf(element);
    m_lastName = element.name;
    m_lastIndex = element.index;
    m_path.resize(element.pathLength);
    m_open.pop_back();
    if (!m_open.empty() && m_open.back().wanted)
        m_open.back().pieceStart = m_open.back().text.size();
}
