#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TessarkPredefinedString.h"

#include <climits>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

// The part of a repeated-child container that the generic tree code reads without knowing the
// element class: the number of elements and the name every element is handed out under. The
// address of this part is the container's handle (CTag::GetMultiChilds).
class CMultiStructBase {
public:
    unsigned GetCount() const { return m_count; }
    const TessarkPredefinedString& GetElementName() const { return m_elementName; }
    void SetElementName(const char* name) { m_elementName = name; }
    void SetElementName(const TessarkPredefinedString& name) { m_elementName = name; }

    // Moves every element out into `out`, leaving the container empty.
    virtual void ReleaseElements(std::vector<std::unique_ptr<CTag>>& out) = 0;

protected:
    CMultiStructBase() = default;
    CMultiStructBase(const CMultiStructBase&) = default;
    CMultiStructBase& operator=(const CMultiStructBase&) = default;
    ~CMultiStructBase() = default;

    // Destroys elements without recursing through nested containers: before an element goes, the
    // elements of every container inside it join the list. A tree nested as deep as a file makes
    // it therefore costs no stack when it is emptied or destroyed.
    static void DestroyElements(std::vector<std::unique_ptr<CTag>>& elements);

    // One element assignment of a container assignment.
    struct CopyJob {
        void (*assign)(void* target, const void* source);
        void* target;
        const void* source;
    };
    // Runs the job at once when no container assignment is under way on this thread; otherwise
    // queues it behind the running one, which finishes every queued job before it returns. So the
    // elements of nested containers are assigned one after another, and copying a tree nested as
    // deep as a file makes it costs no stack.
    static void Copy(const CopyJob& job);

    unsigned m_count = 0;
    TessarkPredefinedString m_elementName;

private:
    // The assignments queued by the container assignment running on this thread; null when none
    // runs.
    static thread_local std::vector<CopyJob>* t_pendingCopies;
};

// A child element that may occur several times, kept by value inside its owner. Every element
// lives in a node of its own, so a pointer or reference to an element stays valid while the
// container grows; only Clean, destruction and an assignment from a shorter container end it.
// Invariant: GetCount() equals the number of elements; the container only grows one default
// element at a time, and the owner's Clean empties it.
// Walks the elements of a CMultiStruct rather than their nodes: *it is the element.
template <class NodeIterator, class Element>
class CMultiStructIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Element>;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    CMultiStructIterator() = default;
    explicit CMultiStructIterator(NodeIterator node) : m_node(node) {}
    // An iterator of the elements becomes one of the const elements.
    template <class OtherNode, class OtherElement>
        requires std::is_convertible_v<OtherNode, NodeIterator>
    CMultiStructIterator(const CMultiStructIterator<OtherNode, OtherElement>& other) : m_node(other.base())
    {
    }

    const NodeIterator& base() const { return m_node; }

    reference operator*() const { return **m_node; }
    pointer operator->() const { return m_node->get(); }
    reference operator[](difference_type n) const { return *m_node[n]; }

    CMultiStructIterator& operator++() { ++m_node; return *this; }
    CMultiStructIterator operator++(int) { return CMultiStructIterator(m_node++); }
    CMultiStructIterator& operator--() { --m_node; return *this; }
    CMultiStructIterator operator--(int) { return CMultiStructIterator(m_node--); }
    CMultiStructIterator& operator+=(difference_type n) { m_node += n; return *this; }
    CMultiStructIterator& operator-=(difference_type n) { m_node -= n; return *this; }
    friend CMultiStructIterator operator+(CMultiStructIterator it, difference_type n) { return it += n; }
    friend CMultiStructIterator operator+(difference_type n, CMultiStructIterator it) { return it += n; }
    friend CMultiStructIterator operator-(CMultiStructIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const CMultiStructIterator& a, const CMultiStructIterator& b)
    {
        return a.m_node - b.m_node;
    }
    friend bool operator==(const CMultiStructIterator& a, const CMultiStructIterator& b) { return a.m_node == b.m_node; }
    friend auto operator<=>(const CMultiStructIterator& a, const CMultiStructIterator& b) { return a.m_node <=> b.m_node; }

private:
    NodeIterator m_node{};
};

template <class T>
class CMultiStruct : public CMultiStructBase {
    using Nodes = std::vector<std::unique_ptr<T>>;

public:
    using value_type = T;
    using iterator = CMultiStructIterator<typename Nodes::iterator, T>;
    using const_iterator = CMultiStructIterator<typename Nodes::const_iterator, const T>;

    CMultiStruct() = default;
    CMultiStruct(const CMultiStruct& other)
        : CMultiStructBase()
    {
        *this = other;
    }
    ~CMultiStruct() { Clean(); }

    // Assigns the elements (element assignment copies no names), takes the other container's
    // element name and gives it to every element.
    CMultiStruct& operator=(const CMultiStruct& other)
    {
        if (this == &other)
            return *this;
        if (m_elements.size() > other.m_elements.size()) {
            std::vector<std::unique_ptr<CTag>> surplus;
            for (std::size_t i = other.m_elements.size(); i < m_elements.size(); ++i)
                surplus.push_back(std::move(m_elements[i]));
            m_elements.resize(other.m_elements.size());
            DestroyElements(surplus);
        }
        while (m_elements.size() < other.m_elements.size())
            m_elements.push_back(std::make_unique<T>());
        m_elementName = other.m_elementName;
        for (auto& element : m_elements)
            element->SetTagName(m_elementName);
        m_count = other.m_count;
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            Copy({&AssignElement, m_elements[i].get(), other.m_elements[i].get()});
        return *this;
    }

    // An index inside the count stays; -1 or any index at or beyond the count becomes the position
    // of a new element; an index below -1 passes unchanged (GetOrGrow refuses it).
    int ResolveIndex(int index) const
    {
        if (index >= 0 && static_cast<unsigned>(index) < m_count)
            return index;
        if (index == -1 || index >= 0)
            return static_cast<int>(m_elements.size());
        return index;
    }

    // The element at index, named after the container, appending default elements up to it when
    // it lies beyond the end; std::out_of_range for an index of 2^31 or more (an index that was
    // negative), whatever the number of elements, with nothing appended.
    T* GetOrGrow(unsigned index)
    {
        const std::size_t size = m_elements.size();
        if (index >= size) {
            if (index > static_cast<unsigned>(INT_MAX))
                throw std::out_of_range("CMultiStruct::GetOrGrow: index out of range");
            while (m_elements.size() <= index) {
                m_elements.push_back(std::make_unique<T>());
                ++m_count;
                m_elements.back()->SetTagName(m_elementName);
            }
        }
        T* element = m_elements[index].get();
        element->SetTagName(m_elementName);
        return element;
    }

    // Destroys every element; the element name stays.
    void Clean()
    {
        if (!m_elements.empty()) {
            std::vector<std::unique_ptr<CTag>> elements;
            ReleaseElements(elements);
            DestroyElements(elements);
        }
        m_count = 0;
    }

    void ReleaseElements(std::vector<std::unique_ptr<CTag>>& out) override
    {
        out.reserve(out.size() + m_elements.size());
        for (auto& element : m_elements)
            out.push_back(std::move(element));
        m_elements.clear();
        m_count = 0;
    }

    std::size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    T& operator[](std::size_t index) { return *m_elements[index]; }
    const T& operator[](std::size_t index) const { return *m_elements[index]; }
    T& at(std::size_t index) { return *m_elements.at(index); }
    const T& at(std::size_t index) const { return *m_elements.at(index); }
    iterator begin() { return iterator(m_elements.begin()); }
    iterator end() { return iterator(m_elements.end()); }
    const_iterator begin() const { return const_iterator(m_elements.begin()); }
    const_iterator end() const { return const_iterator(m_elements.end()); }

private:
    // Element assignment copies content and flags, never the name.
    static void AssignElement(void* target, const void* source)
    {
        *static_cast<T*>(target) = *static_cast<const T*>(source);
    }

    Nodes m_elements;
};
