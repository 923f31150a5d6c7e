/*
 * Holds one text box of a report and works out the lines to print in it. The kind decides the
 * source: a free box returns its stored lines, while the subject and the study and visit box build
 * theirs from the header at each call. The short constructors end in Defaults; the one with a
 * title makes a free box.
 */
#include "graphics/report/CCategory.h"

#include "ecgmodel/CECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <algorithm>

namespace ZEVO::Graphics {

CCategory::CCategory()
    : CCategory(0, 0)
{
}

CCategory::CCategory(std::int32_t kind, std::int32_t percent)
{
    Defaults(kind, percent);
}

CCategory::CCategory(const std::string& title, std::int32_t percent, const std::vector<std::string>& items,
                     const CReportRectOptions& options)
    : m_Kind(FREE_CATEGORY)
    , m_Title(title)
    , m_PercentDimension(percent)
    , m_Items(items)
    , m_Options(options)
{
}

void CCategory::Defaults(std::int32_t kind, std::int32_t percent)
{
    m_Options.Defaults();
    m_Options.PenWidth = 1;
    m_Options.FontHeight = 4;
    m_PercentDimension = percent;
    m_Kind = kind;
    m_Title = kind == SUBJECT_CATEGORY ? "Subject Data" : kind == STUDY_VISIT_CATEGORY ? "Study&&Visit Data" : "";
    m_Items.clear();
}

std::vector<std::string> CCategory::Items(CAnnotatedECG* header, const ZEVO::CECG* ecg)
{
    if (m_Kind != SUBJECT_CATEGORY && m_Kind != STUDY_VISIT_CATEGORY)
        return m_Items;
    // The two header kinds keep no lines: m_Items is emptied and the result goes only to the
    // caller.
    m_Items.clear();
    if (!header)
        return {};
    namespace T = ZEVO::TESSARK;
    const std::string none = "---";
    if (m_Kind == STUDY_VISIT_CATEGORY) {
        // Turns a recording number counted from 1 into an index from 0: 3 gives 2, while 0, 1 and
        // a null ecg give 0. Without the max, 0 would become -1 and wrap to a huge unsigned
        // number.
        const unsigned series = ecg ? static_cast<unsigned>(std::max(0, int(ecg->m_number) - 1)) : 0;
        return {"Protocol ID: " + T::Study::GetId(*header, none), "Site ID: " + T::Site::GetId(*header, none),
                "Investigator ID: " + T::Investigator::GetId(*header, none),
                "Visit ID: " + T::Visit::GetCode(*header, none),
                "Date & Time: " +
                    T::Waveform::GetRecordingStartDateTime(*header, "%d-%b-%Y %H:%M:%S", series, none)};
    }
    return {"Subject ID: " + T::Subject::GetId(*header, none), "Subject Name: " + T::Subject::GetInitials(*header),
            "Date of Birth:" + T::Subject::GetDob(*header, "%d-%b-%Y", none), "Age: " + T::Subject::GetAge(*header, none),
            "Gender: " + T::Subject::GetGender(*header, none)};
}

} // namespace ZEVO::Graphics
