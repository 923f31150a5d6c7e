#pragma once

#include "ecgmodel/CECG.h"

namespace ZEVO::Tolveen {

// The one recording of a Mortara file, read whole by the constructor: the rhythm leads of the
// CHANNEL elements, the device, diagnosis, global measurements and interpretation statements,
// and for resting files the representative beat of TYPICAL_CYCLE with its fiducial points,
// intervals and axes.
class CTolveenECG final : public CECG
{
public:
    // A Mortara file that does not load as XML leaves the ECG without leads and its status text
    // "Cannot parse document: " and the parser's reason; a file that is no Mortara file is
    // refused (InputPlugins::OpenVendorXml). Throws std::runtime_error when the
    // channels' sample rate or units per mV cannot serve as such; a lead, measurement or beat
    // that cannot be read is left out with a WARNING record.
    CTolveenECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress);
    ~CTolveenECG() override = default;
};

} // namespace ZEVO::Tolveen
