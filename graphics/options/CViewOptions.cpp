/*
 * Gives a view layout its starting values: one column of twelve leads with 10 s and 2 mV per
 * strip. The constructor depends on Defaults for the plain members, which have no initializers, so
 * a new one needs its value there too.
 */
#include "graphics/options/CViewOptions.h"

namespace ZEVO::Graphics {

CViewOptions::CViewOptions()
{
    Defaults();
}

void CViewOptions::Defaults()
{
    Settings = PULSE_INTO_ECG | HORIZONTAL_SCROLLBAR | TOOLBAR | TIMELINE_ABOVE;
    Superimposed = false;
    MilliVoltsPerLead = 2.0f;
    SecondsPerLead = 10.0f;
    LeadPerColumn = 12;
    TopMargin = 0.0f;
    BottomMargin = 0.0f;
    LeftMargin = 0.0f;
    RightMargin = 0.0f;
    LeadChoices = {2, 4, 6, 12};
    SecondChoices = {0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f};
    MilliVoltChoices = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    Columns = 1;
    ColumnChoices = {1, 2, 3, 4};
    LeadOrder.clear();
    for (int code = LeadSpecification::I; code <= LeadSpecification::V6; ++code)
        LeadOrder.emplace_back(static_cast<LeadSpecification::LEAD_SPECIFICATION>(code), "");
    ShowAnnotations = true;
    GblAnnOnSupImpOFF = true;
}

} // namespace ZEVO::Graphics
