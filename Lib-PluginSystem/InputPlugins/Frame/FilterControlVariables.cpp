/*
 * Turns a recording's filter settings into a control variable at the end of a series' list, with
 * nested components for the single settings. Display names come from a fixed table, which serves
 * the filter's own code and those of its settings alike.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/FilterControlVariables.h"

#include "hl7model/SeriesElements.h"
#include "hl7model/TessarkWaveform.h"

#include <algorithm>
#include <utility>

namespace ZEVO::InputPlugins {

const char* FilterDisplayName(std::string_view code)
{
    static constexpr std::pair<std::string_view, const char*> Names[] = {
        {"MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS", "Low Pass Filter"},
        {"MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ", "Cutoff Frequency"},
        {"MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS", "High Pass Filter"},
        {"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH", "Notch Filter"},
        {"MDC_ECG_CTL_VBL_ATTR_FILTER_DESCRIPTION", "Filter Type"},
        {"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ", "Notch Frequency"},
        {"MDC_ECG_CTL_VBL_BASELINE", "Baseline"},
        {"MDC_ECG_CTL_VBL_BASELINE_DESC", "Type"},
    };
    // The match is exact and case-sensitive. An unknown code yields an empty string, never null,
    // so the result can be passed on unchecked.
    for (const auto& [known, name] : Names)
        if (known == code)
            return name;
    return "";
}

void AddFilterControlVariable(CSeries& series, const char* code, std::initializer_list<FilterSetting> settings)
{
    // Tested before the series is touched, so no control variable without components is left
    // behind; an empty list passes the test too.
    if (std::all_of(settings.begin(), settings.end(), [](const FilterSetting& s) { return s.value.empty(); }))
        return;
    // The index equal to the current count is one past the last entry, so this appends.
    CControlVariable& variable = series.controlVariable.GetOrGrow(series.controlVariable.GetCount())->controlVariable;
    variable.code = TESSARK::Constructor::MDCCode(code, FilterDisplayName(code));
    for (const FilterSetting& setting : settings) {
        if (setting.value.empty())
            continue;
        CControlVariable& component = variable.component.GetOrGrow(variable.component.GetCount())->controlVariable;
        component.code = TESSARK::Constructor::MDCCode(setting.code, FilterDisplayName(setting.code));
        // A cutoff frequency of "40" becomes a PQ with value 40 and unit Hz; the value stays the
        // text it was given, unconverted.
        if (setting.quantity) {
            component.value.SetType("PQ");
            component.value.quantity.value = setting.value;
            component.value.quantity.unit = "Hz";
        } else {
            component.value.SetType("ST");
            component.value.text = setting.value;
        }
        component.value.Settings();
    }
}

} // namespace ZEVO::InputPlugins
