#include "pages/Frame/RecordingTexts.h"

#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/TessarkWaveform.h"

#include <algorithm>

namespace ZEVO::Pages {

namespace {

std::string WithManufacturer(std::string device, const std::string& manufacturer)
{
    device.erase(std::remove(device.begin(), device.end(), '\n'), device.end());
    return device + "\r\nManufacturer: " + manufacturer;
}

} // namespace

std::string DeviceText(CAnnotatedECG& header, unsigned series)
{
    namespace W = ZEVO::TESSARK::Waveform;
    return WithManufacturer("Device: " + W::GetDeviceName(header, series, "---") + " sw: "
                                + W::GetDeviceSoftware(header, series, "---"),
                            W::GetDeviceManufacturer(header, series, "---"));
}

std::string DerivedDeviceText(CAnnotatedECG& header, unsigned series, unsigned derived)
{
    namespace R = ZEVO::TESSARK::RepresentativeBeat;
    return WithManufacturer("Device: " + R::GetDeviceName(header, series, derived, "") + " "
                                + R::GetDeviceSoftware(header, series, derived, ""),
                            R::GetDeviceManufacturer(header, series, derived, ""));
}

std::string InterpretationStatements(const ZEVO::CECGAnnotationSet& set)
{
    std::string text;
    for (const auto code : {ZEVO::AnnotationType::INTERPRETATION_STATEMENT, ZEVO::AnnotationType::INTERPRETATION_SUMMARY})
        for (auto it = set.begin(); it != set.end(); ++it)
            if (*it && (*it)->m_id.m_code == code)
                text += (*it)->m_text + "; ";
    return text;
}

std::string StartTimeCaption(CAnnotatedECG& header)
{
    return ZEVO::TESSARK::Waveform::GetRecordingStartDateTime(header, "%d-%b-%Y %H:%M:%S", 0, "");
}

} // namespace ZEVO::Pages
