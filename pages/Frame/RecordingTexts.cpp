/*
 * Builds the texts shown beside a recording from its header and its annotation set. The device
 * texts share one layout helper and differ in the series they read and in the fallback for absent
 * values. Each call composes a new string and keeps nothing.
 */
#include "pages/Frame/RecordingTexts.h"

#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/TessarkWaveform.h"

#include <algorithm>

namespace ZEVO::Pages {

namespace {

std::string WithManufacturer(std::string device, const std::string& manufacturer)
{
    // Must run before the manufacturer is appended, or it would also strip the "\n" of that line
    // break. Nothing replaces a removed break: "AB\nC" becomes "ABC".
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
    // The separating space is added even when both values are absent, so the first line then reads
    // "Device: " plus one more space.
    return WithManufacturer("Device: " + R::GetDeviceName(header, series, derived, "") + " "
                                + R::GetDeviceSoftware(header, series, derived, ""),
                            R::GetDeviceManufacturer(header, series, derived, ""));
}

std::string InterpretationStatements(const ZEVO::CECGAnnotationSet& set)
{
    // The statements, then the summaries: one walk of the set for both, a day's set holding some
    // hundred thousand annotations.
    std::string statements, summaries;
    for (auto it = set.begin(); it != set.end(); ++it) {
        // The set may hold null entries; they are skipped before being dereferenced.
        if (!*it)
            continue;
        if ((*it)->m_id.m_code == ZEVO::AnnotationType::INTERPRETATION_STATEMENT)
            statements += (*it)->m_text + "; ";
        else if ((*it)->m_id.m_code == ZEVO::AnnotationType::INTERPRETATION_SUMMARY)
            summaries += (*it)->m_text + "; ";
    }
    // For statement A, summary B, statement C the result is "A; C; B; ", with the trailing
    // separator kept.
    return statements + summaries;
}

std::string StartTimeCaption(CAnnotatedECG& header)
{
    return ZEVO::TESSARK::Waveform::GetRecordingStartDateTime(header, "%d-%b-%Y %H:%M:%S", 0, "");
}

} // namespace ZEVO::Pages
