#pragma once

#include "graphics/options/CReportRectOptions.h"

#include <cstdint>
#include <string>
#include <vector>

class CAnnotatedECG;

namespace ZEVO {
class CECG;
}

namespace ZEVO::Graphics {

// Kinds of report text boxes.
enum CATEGORY_TYPES : std::int32_t {
    FREE_CATEGORY = 0,
    SUBJECT_CATEGORY = 1,
    STUDY_VISIT_CATEGORY = 2,
};

// One titled text box of a report page: a free box with the caller's lines, or a subject or a
// study and visit box filled from the recording's header.
class CCategory
{
public:
    CCategory();
    CCategory(std::int32_t kind, std::int32_t percent);
    CCategory(const std::string& title, std::int32_t percent, const std::vector<std::string>& items,
              const CReportRectOptions& options);
    CCategory(const CCategory&) = default;
    CCategory& operator=(const CCategory&) = default;
    virtual ~CCategory() = default;

    void Defaults(std::int32_t kind, std::int32_t percent);

    std::string Title() const { return m_Title; }
    std::int32_t PercentDimension() const { return m_PercentDimension; }
    CReportRectOptions Options() const { return m_Options; }
    // The lines to print: a free box's own lines; for the subject and the study and visit box five
    // lines read from header ("---" for what it lacks), none without a header.
    std::vector<std::string> Items(CAnnotatedECG* header, const ZEVO::CECG* ecg);

    std::int32_t m_Kind;
    std::string m_Title;
    std::int32_t m_PercentDimension; // share of the band's width; 0 or less: not drawn
    std::vector<std::string> m_Items;
    CReportRectOptions m_Options; // FontHeight in millimetres, PenWidth in quarter millimetres
};

} // namespace ZEVO::Graphics
