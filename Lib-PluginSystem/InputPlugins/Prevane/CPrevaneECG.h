#pragma once

#include "ecgmodel/CECG.h"

#include <string>

namespace ZEVO::Prevane {

// The one ECG of a GE MUSE file, complete when the constructor returns: rhythm leads (with
// III, aVR, aVL and aVF rebuilt for an eight-lead recording), filter settings and device in the
// series, measurements, statements, extra questions and calipers, and the median beat with its
// own leads, heart rate and fiducial points.
class CPrevaneECG final : public CECG
{
public:
    // A MUSE file that does not load gives an ECG without leads whose status text (m_text) is
    // "Cannot parse document: " and the parser's reason; otherwise the status is "None". A file
    // that is no MUSE export is refused (InputPlugins::OpenVendorXml).
    // Throws std::runtime_error or std::logic_error for waveforms that cannot be read (a sample
    // rate, amplitude unit or time offset that is no number, a sample rate or scale of 0).
    CPrevaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress);
    ~CPrevaneECG() override = default;
};

} // namespace ZEVO::Prevane
