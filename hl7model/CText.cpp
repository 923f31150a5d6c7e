/*
 * Stores an element's character data as an ST tag and hands the tag base a pointer to that string.
 */
#include "hl7model/CText.h"

CText::CText()
{
    SetHL7TYpe(TypeST);
}

CText::CText(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeST);
}

CText::CText(const CText& other)
    : CTag(other)
    , text(other.text)
{
}

CText::~CText() = default;

CText& CText::operator=(const CText& other)
{
    // Without this test, Clean would empty the source before its text is copied.
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    text = other.text;
    return *this;
}

const std::string& CText::operator=(const std::string& value)
{
    return text = value;
}

const std::string& CText::operator=(const char* value)
{
    return text = value;
}

void CText::Clean()
{
    text.clear();
}

std::string* CText::GetText()
{
    return &static_cast<std::string&>(text);
}
