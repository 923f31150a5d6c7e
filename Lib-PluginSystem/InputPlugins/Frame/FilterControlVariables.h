#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class CSeries;

// The recording's filter settings as HL7 control variables of its series, coded in MDC
// ("2.16.840.1.113883.6.24"), as the vendor readers add them.
namespace ZEVO::InputPlugins {

// The display name of a filter code: "Low Pass Filter" for "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS"
// and so on; empty for a code of no filter.
const char* FilterDisplayName(std::string_view code);

// One setting of a filter: its code, and its value as the file writes it, a quantity in Hz (HL7
// type "PQ") or a text ("ST").
struct FilterSetting
{
    const char* code;
    std::string value;
    bool quantity = true;
};

// Appends a control variable of the filter code to the series, with one component per setting
// whose value is not empty, in the order given; nothing when every value is empty.
void AddFilterControlVariable(CSeries& series, const char* code, std::initializer_list<FilterSetting> settings);

} // namespace ZEVO::InputPlugins
