/*
 * Feeds filter settings into a CSeries through AddFilterControlVariable and compares the resulting
 * control variables with expected text. The series is shared by successive calls, so the
 * comparison covers the order in which variables were appended as well as their content. Variables
 * flattens the nested series into one string per variable, using Described for the codes, so that
 * a single vector comparison checks codes, display names, value types and units together.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/FilterControlVariables.h"

#include "hl7model/SeriesElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEVO::InputPlugins;

namespace {

// Joins the code, its system and the quoted display name. The quotes keep an empty display name
// visible as '' in the expected text.
std::string Described(CCode& code)
{
    return code.code.str() + " [" + code.codeSystem.str() + " " + code.codeSystemName.str() + "] '" +
           code.displayName.str() + "'";
}

// Each control variable of the series: its code, then each component's code, type and value.
std::vector<std::string> Variables(CSeries& series)
{
    std::vector<std::string> lines;
    // The index stays below GetCount, so GetOrGrow reads existing elements here and does not
    // lengthen the series being checked. The same holds for the component loop.
    for (unsigned i = 0; i < series.controlVariable.GetCount(); ++i) {
        CControlVariable& variable = series.controlVariable.GetOrGrow(i)->controlVariable;
        std::string line = Described(variable.code) + ":";
        for (unsigned k = 0; k < variable.component.GetCount(); ++k) {
            CControlVariable& setting = variable.component.GetOrGrow(k)->controlVariable;
            CAny& value = setting.value;
            // The type decides which member holds the value: PQ is printed as number and unit,
            // anything else as its text. A 150 Hz cutoff becomes "PQ 150 Hz;", a description
            // becomes "ST Adaptive;".
            line += " " + Described(setting.code) + " " + value.GetType() + " " +
                    (value.GetType() == "PQ" ? value.quantity.value.str() + " " + value.quantity.unit.str()
                                             : value.text.text.str()) + ";";
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The three shapes the readers use: one quantity, two quantities of one setting, a quantity and a
// text; empty values add no component, and no variable when all are empty.
TEST(FilterControlVariables, AddOneCodedVariableWithAComponentPerValue)
{
    const char* const mdc = "2.16.840.1.113883.6.24 MDC";
    CSeries series;
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS", {{"MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ", "150"}});
    // The only value is empty, so this call leaves no trace: six calls give five expected lines,
    // and none mentions the high pass filter.
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS", {{"MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ", ""}});
    // The empty first value is skipped without dropping the second, so this variable has one
    // component, 60 Hz. The next call uses the same variable code and still gets its own entry
    // instead of being merged.
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH",
                             {{"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ", ""}, {"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ", "60"}});
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH",
                             {{"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ", "50"},
                              {"MDC_ECG_CTL_VBL_ATTR_FILTER_DESCRIPTION", "Adaptive", false}});
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_BASELINE", {{"MDC_ECG_CTL_VBL_BASELINE_DESC", "Cubic Spline", false}});
    // Codes without a known display name are still added. Both names come out empty, while the
    // value keeps the PQ type and the Hz unit.
    AddFilterControlVariable(series, "MDC_OTHER", {{"MDC_OTHER_SETTING", "1"}});
    const std::string m = std::string(" [") + mdc + "] ";
    EXPECT_EQ(Variables(series),
              (std::vector<std::string>{
                  "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS" + m + "'Low Pass Filter': MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ" +
                      m + "'Cutoff Frequency' PQ 150 Hz;",
                  "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH" + m + "'Notch Filter': MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ" + m +
                      "'Notch Frequency' PQ 60 Hz;",
                  "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH" + m + "'Notch Filter': MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ" + m +
                      "'Notch Frequency' PQ 50 Hz; MDC_ECG_CTL_VBL_ATTR_FILTER_DESCRIPTION" + m + "'Filter Type' ST Adaptive;",
                  "MDC_ECG_CTL_VBL_BASELINE" + m + "'Baseline': MDC_ECG_CTL_VBL_BASELINE_DESC" + m + "'Type' ST Cubic Spline;",
                  "MDC_OTHER" + m + "'': MDC_OTHER_SETTING" + m + "'' PQ 1 Hz;",
              }));
}
