#pragma once

// Helpers shared by the header and waveform fields of ZEVO::TESSARK.

#include "hl7model/CAny.h"
#include "hl7model/CPersonNameText.h"
#include "hl7model/TessarkString.h"

#include <string>

namespace ZEVO::TESSARK::Facade {

inline std::string OrDefault(const TessarkString& value, std::string defaultValue)
{
    return value.empty() ? defaultValue : std::string(value.c_str());
}

inline std::string OrDefault(const std::string& value, std::string defaultValue)
{
    return value.empty() ? defaultValue : value;
}

// A stored HL7 time stamp written with format; defaultValue when it is empty, cannot be read or
// cannot be written.
std::string FormatTimeStamp(const TessarkString& stored, const std::string& format,
                            std::string defaultValue);

// The facade keeps the last name in part 1, the first name in part 2 and the middle name in
// part 3 of a person name.
inline TessarkString& LastName(CPersonNameText& name) { return name.part1; }
inline TessarkString& FirstName(CPersonNameText& name) { return name.part2; }
inline TessarkString& MiddleName(CPersonNameText& name) { return name.part3; }

// The members of a value typed by xsi:type that hold a physical quantity and a text.
inline CQuantity& AnyQuantity(CAny& any) { return any.quantity; }
inline CText& AnyText(CAny& any) { return any.text; }

} // namespace ZEVO::TESSARK::Facade
