/*
 * Gathers the single children and repeated-child containers of one tag and presents them as one
 * sequence. The constructor takes both lists; counting, lookup by name and ordering then work on
 * them. GetChildsInOutputOrder is the basis for writing: it sizes the array and lets the tag fill
 * it, or falls back to the default order.
 */
#include "hl7model/CTagChilds.h"

#include "hl7model/CMultiStruct.h"
#include "hl7model/CTagElement.h"

CTagChilds::CTagChilds(CTag* tag)
    : m_tag(tag)
    , m_singleNum(tag->GetSingleChildsNum())
    , m_multiNum(tag->GetMultiChildsNum())
{
    m_singleChilds.reserve(m_singleNum > 0 ? m_singleNum : 0);
    tag->GetSingleChilds(m_singleChilds);
    m_containers.reserve(m_multiNum > 0 ? m_multiNum : 0);
    tag->GetMultiChilds(m_containers);
}

int CTagChilds::GetNumberOfChilds() const
{
    return m_singleNum + m_multiNum;
}

int CTagChilds::GetActualNumberOfChilds() const
{
    long long n = m_singleNum;
    for (const CMultiStructBase* container : m_containers)
        n += container->GetCount();
    return static_cast<int>(n);
}

std::string CTagChilds::GetName(int i) const
{
    if (i < 0)
        return "";
    if (i < m_singleNum && static_cast<std::size_t>(i) < m_singleChilds.size())
        return m_singleChilds[i]->GetTagName();
    // Containers are numbered after the single children: with 2 single children, i = 3 is
    // container 1.
    const int container = i - m_singleNum;
    if (container < m_multiNum && static_cast<std::size_t>(container) < m_containers.size())
        return m_containers[container]->GetElementName();
    return "";
}

CTag* CTagChilds::GetAChild(const std::string& name, int index)
{
    for (CTag* child : m_singleChilds)
        if (child->GetTagName().str() == name)
            return child;
    for (const CMultiStructBase* container : m_containers) {
        if (container->GetElementName().str() != name)
            continue;
        // A null result does not end the search; a later container of the same name may still
        // answer.
        if (CTag* child = m_tag->GetChildFromMultiStruct(container, index))
            return child;
    }
    return nullptr;
}

void CTagChilds::GetChildsInDefaultOrder(CTag** childs)
{
    if (!childs)
        return;
    for (CTag* child : m_singleChilds)
        *childs++ = child;
    for (const CMultiStructBase* container : m_containers) {
        const unsigned count = container->GetCount();
        // i stays below the count, so this get-or-grow call only fetches and never appends.
        for (unsigned i = 0; i < count; ++i)
            *childs++ = m_tag->GetChildFromMultiStruct(container, static_cast<int>(i));
    }
}

std::vector<CTag*> CTagChilds::GetChildsInOutputOrder()
{
    const int n = GetActualNumberOfChilds();
    if (n <= 0)
        return {};
    // Places that are not filled stay null, which is why the callers test each child. The default
    // order does no bounds check, so GetSingleChilds must append exactly as many tags as
    // GetSingleChildsNum announces.
    std::vector<CTag*> childs(static_cast<std::size_t>(n), nullptr);
    if (!m_tag->GetChildsInSpecialOrder(childs.data()))
        GetChildsInDefaultOrder(childs.data());
    return childs;
}

bool CTagChilds::ConstructXMLChilds(std::string* out, int indent)
{
    if (GetActualNumberOfChilds() <= 0)
        return false;
    const std::vector<CTag*> childs = GetChildsInOutputOrder();
    if (!out) {
        for (CTag* child : childs)
            if (child && !child->empty())
                return true;
        return false;
    }
    std::string common;
    bool wrote = false;
    for (CTag* child : childs) {
        if (!child)
            continue;
        CTagElement element(child);
        // ConstructXML stands before the ||, so later children are still written once one has
        // succeeded.
        wrote = element.ConstructXML(&common, indent + 1) || wrote;
    }
    if (!wrote)
        return false;
    *out += common;
    return true;
}

std::string CTagChilds::Childs()
{
    std::string out;
    ConstructXMLChilds(&out, 0);
    return out;
}
