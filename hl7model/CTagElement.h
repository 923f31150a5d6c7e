#pragma once

#include "hl7model/CTag.h"

#include <string>

// The XML view of one tag. It holds pointers into the tree and must not outlive its tag.
class CTagElement {
public:
    explicit CTagElement(CTag* tag);
    virtual ~CTagElement() = default;

    virtual bool HasText() { return m_hasText; }

    // The text when the tag has text, else "".
    std::string Get_Text_Value() const;
    // The text becomes the value without leading and trailing white space.
    void Set_Text_Value(const std::string& value);
    // The value without leading and trailing white space is appended to the text.
    void Add_To_Text(const std::string& value);

    // Appends the element, its attributes, text and children (one tab deeper per level) to out
    // when given; false when the element writes nothing. The subtree is walked without recursion,
    // so a deeply nested tree cannot exhaust the stack.
    bool ConstructXML(std::string* out, int indent);
    std::string XML();

private:
    CTag* m_tag;
    bool m_hasText;
    std::string* m_text;
};
