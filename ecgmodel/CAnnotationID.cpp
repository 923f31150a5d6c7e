#include "ecgmodel/CAnnotationID.h"

#include "ecgmodel/CLeadID.h"

#include <stdexcept>

namespace ZEVO {

CAnnotationID::CAnnotationID(AnnotationType::ANNOTATION_TYPE code)
{
    if (code == AnnotationType::CUSTOM)
        throw std::runtime_error("Unable to create custom annotaionID with this constructor");
    // Codes come from files and index the name and kind tables.
    if (!AnnotationType::IsValid(code))
        throw std::runtime_error("Unknown annotation code " + std::to_string(static_cast<long>(code)));
    m_label = AnnotationType::Names[code];
    m_code = code;
    m_mode = AnnotationType::Modes[code];
}

CAnnotationID::CAnnotationID(AnnotationMode::ANNOTATION_MODE mode, const std::string& label)
{
    if (label.empty())
        throw std::runtime_error("Unable to create annotationID with empty label");
    if (!AnnotationMode::IsValid(mode))
        throw std::runtime_error("Unknown annotation mode " + std::to_string(static_cast<long>(mode)));
    m_label = label;
    m_code = AnnotationType::CUSTOM;
    m_mode = mode;
}

bool CAnnotationID::Matches(const CAnnotationID& other) const
{
    if (m_code != other.m_code)
        return false;
    if (m_code != AnnotationType::CUSTOM)
        return true;
    return m_label == other.m_label && m_mode == other.m_mode;
}

bool CAnnotationID::operator<(const CAnnotationID& other) const
{
    if (m_code != other.m_code)
        return m_code < other.m_code;
    if (m_code == AnnotationType::CUSTOM)
        return CompareNoCase(m_label, other.m_label) < 0;
    return false;
}

} // namespace ZEVO
