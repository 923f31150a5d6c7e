/*
 * Holds a name as five parts and folds them into one text when the text is asked for. Assigning a
 * plain string leaves the whole value in part1, and GetText brings the object to that same state,
 * so reading the text changes the parts.
 */
#include "hl7model/CPersonNameText.h"

CPersonNameText::CPersonNameText()
{
    SetHL7TYpe(TypeST);
}

CPersonNameText::CPersonNameText(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeST);
}

CPersonNameText::CPersonNameText(const CPersonNameText& other)
    : CTag(other)
    , part1(other.part1)
    , part2(other.part2)
    , part3(other.part3)
    , part4(other.part4)
    , part5(other.part5)
{
}

CPersonNameText::~CPersonNameText() = default;

CPersonNameText& CPersonNameText::operator=(const CPersonNameText& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    part1 = other.part1;
    part2 = other.part2;
    part3 = other.part3;
    part4 = other.part4;
    part5 = other.part5;
    return *this;
}

const std::string& CPersonNameText::operator=(const std::string& value)
{
    Clean();
    return part1 = value;
}

const std::string& CPersonNameText::operator=(const char* value)
{
    Clean();
    return part1 = value;
}

void CPersonNameText::Clean()
{
    part1.clear();
    part2.clear();
    part3.clear();
    part4.clear();
    part5.clear();
}

std::string CPersonNameText::GetName() const
{
    std::string name;
    // With part5 "Dr", part2 "Ann" and part1 "Lee" the result is "Dr Ann Lee"; the empty parts
    // leave no extra space.
    for (const TessarkString* part : {&part5, &part2, &part3, &part1, &part4}) {
        if (part->empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += part->str();
    }
    return name;
}

std::string* CPersonNameText::GetText()
{
    // Composed before Clean, which empties the parts it is made from. A second call finds only
    // part1 filled and gives the same text.
    const std::string name = GetName();
    Clean();
    part1 = name;
    return &static_cast<std::string&>(part1);
}
