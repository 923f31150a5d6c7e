#pragma once

#include "hl7model/CCode.h"
#include "hl7model/CFdaDateTime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

class CAnnotatedECG;

// The recordings of an annotated ECG as named fields: rhythm series i (the i-th "component" of
// the root), its representative-beat series j (the j-th "derivation" of series i) and the first
// authors of their annotation sets, plus factories of coded values.
//
// The rules of the header fields (hl7model/TessarkHeader.h) hold: getters answer the text or
// defaultValue, setters store the value unchanged, and every series, derived series and annotation
// set named by an index is reached with get-or-grow, by getters as by setters. An index of 2^31
// or more is refused with std::out_of_range.
namespace ZEVO::TESSARK {

namespace Waveform {
// The root of the series id.
std::string GetId(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue);
void SetId(CAnnotatedECG& ecg, std::string value, unsigned int i);
// The start of the series (effectiveTime low) written with outFormat, or defaultValue when it
// is empty or cannot be read.
std::string GetRecordingStartDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                      std::string defaultValue);
// value read with inFormat (a date-time input format; "%FDA" for the HL7 form) and stored in the
// full HL7 form. A value that does not parse stores nothing and adds no series; an empty value
// empties the start.
void SetRecordingStartDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                               std::string inFormat);
void SetRecordingStartDateTime(CAnnotatedECG& ecg, CFdaDateTime value, unsigned int i);
void SetRecordingStartDateTime(CAnnotatedECG& ecg, const boost::posix_time::ptime& value,
                               unsigned int i);
// The end of the series (effectiveTime high), as the start.
std::string GetRecordingEndDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                    std::string defaultValue);
void SetRecordingEndDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                             std::string inFormat);
// The series author's id extension, model name, software name, manufacturer name and
// manufacturer id extension.
std::string GetDeviceID(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue);
void SetDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i);
std::string GetDeviceName(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue);
void SetDeviceName(CAnnotatedECG& ecg, std::string value, unsigned int i);
std::string GetDeviceSoftware(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue);
void SetDeviceSoftware(CAnnotatedECG& ecg, std::string value, unsigned int i);
std::string GetDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue);
void SetDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i);
std::string GetDeviceManufacturerID(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue);
void SetDeviceManufacturerID(CAnnotatedECG& ecg, std::string value, unsigned int i);

// The first author of annotation set j of series i.
namespace Annotation {
// The composed name of the person; the setter empties every part and stores value as part 1.
std::string GetAuthorPersonName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                std::string defaultValue);
void SetAuthorPersonName(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j);
// The extension of the device's first id.
std::string GetAuthorDeviceID(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                              std::string defaultValue);
void SetAuthorDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j);
std::string GetAuthorDeviceModelName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                     std::string defaultValue);
void SetAuthorDeviceModelName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                              unsigned int j);
std::string GetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        std::string defaultValue);
void SetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j);
std::string GetAuthorDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        std::string defaultValue);
void SetAuthorDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j);
} // namespace Annotation
} // namespace Waveform

// Representative beats: derived series j of series i.
namespace RepresentativeBeat {
std::string GetId(CAnnotatedECG& ecg, unsigned int i, unsigned int j, std::string defaultValue);
void SetId(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j);
std::string GetRecordingStartDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                      unsigned int j, std::string defaultValue);
void SetRecordingStartDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                               unsigned int j, std::string inFormat);
std::string GetRecordingEndDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                    unsigned int j, std::string defaultValue);
void SetRecordingEndDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                             unsigned int j, std::string inFormat);
std::string GetDeviceID(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                        std::string defaultValue);
void SetDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j);
std::string GetDeviceName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                          std::string defaultValue);
void SetDeviceName(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j);
std::string GetDeviceSoftware(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                              std::string defaultValue);
void SetDeviceSoftware(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j);
std::string GetDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                  std::string defaultValue);
void SetDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i,
                           unsigned int j);

// The first author of annotation set k of derived series j of series i.
namespace Annotation {
std::string GetAuthorPersonName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                unsigned int k, std::string defaultValue);
void SetAuthorPersonName(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j,
                         unsigned int k);
std::string GetAuthorDeviceID(CAnnotatedECG& ecg, unsigned int i, unsigned int j, unsigned int k,
                              std::string defaultValue);
void SetAuthorDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j,
                       unsigned int k);
std::string GetAuthorDeviceModelName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                     unsigned int k, std::string defaultValue);
void SetAuthorDeviceModelName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                              unsigned int j, unsigned int k);
std::string GetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        unsigned int k, std::string defaultValue);
void SetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j, unsigned int k);
std::string GetAuthorDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        unsigned int k, std::string defaultValue);
void SetAuthorDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j, unsigned int k);
} // namespace Annotation
} // namespace RepresentativeBeat

// Coded values of the code systems the readers use; a null argument leaves its field empty.
namespace Constructor {
// MDC, code system "2.16.840.1.113883.6.24".
CCode MDCCode(const char* code, const char* displayName);
// HL7 ActCode, code system "2.16.840.1.113883.5.4".
CCode ActCode(const char* code, const char* displayName);
// The maker's annotation codes, code system "1.3.6.1.4.1.63817.3.3" named "ZEVO_ANNOTATION".
CCode ZEVOAnnotationCode(const char* code, const char* displayName);
} // namespace Constructor

} // namespace ZEVO::TESSARK
