#pragma once

#include "ecgmodel/CLeadID.h"

#include <cstdint>
#include <vector>

namespace ZEVO::Graphics {

// The layout of one view. The members and their order are read and written directly by the pages.
class CViewOptions
{
public:
    // Bits of Settings.
    enum : std::int32_t {
        PULSE_INTO_ECG = 0x1,
        PULSE_OUT_ECG = 0x2,
        VERTICAL_SCROLLBAR = 0x10,
        HORIZONTAL_SCROLLBAR = 0x20,
        TOOLBAR = 0x100,
        TIMELINE_ABOVE = 0x10000,
        TIMELINE_BELOW = 0x20000,
    };
    static constexpr std::int16_t MaxColumns = 4;
    static constexpr std::int32_t MaxLeads = 12;

    CViewOptions();
    CViewOptions(const CViewOptions&) = default;
    CViewOptions& operator=(const CViewOptions&) = default;
    ~CViewOptions() = default;

    // Also empties the choice lists and the lead order before filling them again.
    void Defaults();

    std::int32_t Settings;
    bool Superimposed;
    float MilliVoltsPerLead;     // mV per strip
    float SecondsPerLead;        // s per strip
    std::int32_t LeadPerColumn;  // leads of all columns together, 1 to 12
    float TopMargin;             // fractions of the view's height and width
    float BottomMargin;
    float LeftMargin;
    float RightMargin;
    std::vector<std::int32_t> LeadChoices;
    std::vector<float> SecondChoices;
    std::vector<float> MilliVoltChoices;
    std::int16_t Columns;        // 1 to 4
    std::vector<std::int32_t> ColumnChoices;
    std::vector<ZEVO::CLeadID> LeadOrder; // fills the columns column by column
    bool ShowAnnotations;
    bool GblAnnOnSupImpOFF;      // global annotations also when not superimposed
};

} // namespace ZEVO::Graphics
