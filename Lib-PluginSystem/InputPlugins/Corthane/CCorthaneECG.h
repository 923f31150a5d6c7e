#pragma once

#include "ecgmodel/CECG.h"

namespace ZEVO::Corthane {

// The one recording of a GE CardioSoft file, read whole by the constructor: the strip leads, the
// median beat with its leads, the full-disclosure leads, the filter settings as control variables
// of the series, the measurements and interpretation statements, and the median's fiducial points.
class CCorthaneECG final : public CECG
{
public:
    // A CardioSoft file that does not load as XML leaves the ECG without leads and its status
    // text "Cannot parse document: " and the parser's reason; a file that is no CardioSoft file
    // is refused (InputPlugins::OpenVendorXml). A group of leads, a lead's samples, a
    // measurement or a marker that cannot be read is left out with a WARNING record; when no
    // rhythm lead can be read at all, std::runtime_error says why.
    CCorthaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress);
    ~CCorthaneECG() override = default;
};

} // namespace ZEVO::Corthane
