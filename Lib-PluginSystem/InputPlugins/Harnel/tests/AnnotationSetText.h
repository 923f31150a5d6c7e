#pragma once

#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/CCodeSystemCollection.h"

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Test helpers of the annotation import and passes: an annotation set as text, one line per
// annotation in pre-order, children indented by two blanks:
//   label #type/mode [x1 .. x2] {y1 .. y2} lead=<label> g<group> "<text>"
// Unset coordinates are left out; the group and the text only when they differ from a new
// annotation's (1, empty).
namespace HarnelTest {

inline std::string Number(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

inline std::string Pair(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return "";
    return (std::isnan(a) ? std::string("-") : Number(a)) + ".." + (std::isnan(b) ? std::string("-") : Number(b));
}

inline std::string AnnotationText(const ZEVO::CECGAnnotation& a)
{
    std::string line = a.m_id.m_label + " #" + std::to_string(a.m_id.m_code) + "/" + std::to_string(a.m_id.m_mode);
    if (const std::string x = Pair(a.x1, a.x2); !x.empty())
        line += " [" + x + "]";
    if (const std::string y = Pair(a.y1, a.y2); !y.empty())
        line += " {" + y + "}";
    line += " lead=" + a.m_lead.m_label;
    if (a.m_group != 1)
        line += " g" + std::to_string(a.m_group);
    if (!a.m_text.empty())
        line += " \"" + a.m_text + "\"";
    return line;
}

inline std::string SetText(const ZEVO::CECGAnnotationSet& set)
{
    std::string text;
    for (auto it = set.begin(); it != set.end(); ++it) {
        text += std::string(2 * static_cast<std::size_t>(ZEVO::CECGAnnotationSet::depth(it)), ' ');
        text += AnnotationText(**it) + "\n";
    }
    return text;
}

// A code-system collection holding one code system with the given (code, display name) pairs.
inline ZEVO::VocabularyManagement::CCodeSystemCollection
Vocabulary(const char* oid, const std::vector<std::pair<const char*, const char*>>& codes)
{
    ZEVO::VocabularyManagement::CCodeSystem system(oid, "test", "", "1", true);
    for (const auto& [code, name] : codes) {
        ZEVO::VocabularyManagement::CCodedConcept entry;
        entry.code = code;
        entry.displayName = name;
        system.Codes.push_back(entry);
    }
    ZEVO::VocabularyManagement::CCodeSystemCollection collection;
    collection.CodeSystems.push_back(system);
    return collection;
}

inline const char* const MdcSystem = "2.16.840.1.113883.6.24";
inline const char* const OwnAnnotationSystem = "1.3.6.1.4.1.63817.3.3";

} // namespace HarnelTest
