#pragma once

#include "hl7model/TessarkPredefinedString.h"

#include <boost/iterator/indirect_iterator.hpp>

#include <climits>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

// The part of a repeated-child container that the generic tree code reads without knowing the
// element class: the number of elements and the name every element is handed out under. The
// address of this part is the container's handle (CTag::GetMultiChilds).
class CMultiStructBase {
public:
    unsigned GetCount() const { return m_count; }
    const TessarkPredefinedString& GetElementName() const { return m_elementName; }
    void SetElementName(const char* name) { m_elementName = name; }

protected:
    CMultiStructBase() = default;
    ~CMultiStructBase() = default;

    unsigned m_count = 0;
    TessarkPredefinedString m_elementName;
};

// A child element that may occur several times, kept by value inside its owner. Every element
// lives in a node of its own, so a pointer or reference to an element stays valid while the
// container grows; only Clean, destruction and an assignment from a shorter container end it.
// Invariant: GetCount() equals the number of elements; the container only grows one default
// element at a time, and the owner's Clean empties it.
template <class T>
class CMultiStruct : public CMultiStructBase {
    using Nodes = std::vector<std::unique_ptr<T>>;

public:
    using value_type = T;
    using iterator = boost::indirect_iterator<typename Nodes::iterator>;
    using const_iterator = boost::indirect_iterator<typename Nodes::const_iterator, const T>;

    CMultiStruct() = default;
    CMultiStruct(const CMultiStruct& other) { *this = other; }
    ~CMultiStruct() = default;

    // Assigns the elements (element assignment copies no names), takes the other container's
    // element name and gives it to every element.
    CMultiStruct& operator=(const CMultiStruct& other)
    {
        if (this == &other)
            return *this;
        if (m_elements.size() > other.m_elements.size())
            m_elements.resize(other.m_elements.size());
        while (m_elements.size() < other.m_elements.size())
            m_elements.push_back(std::make_unique<T>());
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            *m_elements[i] = *other.m_elements[i];
        m_elementName = other.m_elementName;
        for (auto& element : m_elements)
            element->SetTagName(m_elementName);
        m_count = other.m_count;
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
    // it lies less than 2^31 beyond the end; std::out_of_range otherwise (an index that was
    // negative).
    T* GetOrGrow(unsigned index)
    {
        const std::size_t size = m_elements.size();
        if (index >= size) {
            if (index - size > static_cast<std::size_t>(INT_MAX))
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
    Nodes m_elements;
};
