/*
 * Gives flat get and set functions for the recording times, identifiers, devices and annotation
 * authors of the series in an annotated ECG. The public functions turn their indices into a series
 * or an author record through the locators at the top and mostly pass it to one implementation in
 * Fields, so rhythm series and representative beats behave alike. The locators use GetOrGrow, so
 * even a getter can append empty elements to the document and needs a non-const ecg. The
 * Constructor functions stand apart and build coded values without touching a document.
 */
#include "hl7model/TessarkWaveform.h"

#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkFacade_p.h"

namespace ZEVO::TESSARK {

using Facade::OrDefault;

namespace {

// i counts the components of the root, and a missing one is appended rather than reported. The
// reference leads into the tree itself, so what Fields writes through it changes the document
// directly.
CSeries& RhythmSeries(CAnnotatedECG& ecg, unsigned int i)
{
    return ecg.component.GetOrGrow(i)->series;
}

// Grows on two levels: asking for beat j of a missing component i appends the component as well as
// the derivation. An index past the end therefore changes the document instead of failing.
CSeries& DerivedSeries(CAnnotatedECG& ecg, unsigned int i, unsigned int j)
{
    return RhythmSeries(ecg, i).derivation.GetOrGrow(j)->derivedSeries;
}

// The first author of annotation set k of a series.
CAssignedAuthorType& FirstAuthor(CSeries& series, unsigned int k)
{
    // Both the annotation sets and the author list can grow here, so reading an author's name from
    // a series without annotations leaves an empty set with an empty author behind.
    return series.subjectOf.GetOrGrow(k)->annotationSet.author.GetOrGrow(0)
        ->assignedEntity.assignedAuthorType;
}

// The recording device hangs directly on the series, with a single author and no index, unlike the
// annotation authors found by FirstAuthor().
CSeriesAuthor& Recorder(CSeries& series)
{
    return series.author.seriesAuthor;
}

// The fields that rhythm series and representative beats share, on one series.
namespace Fields {

// The stored text is converted at each read, so outFormat shapes only the result. Taking the bound
// rather than the series lets one function serve both low and high.
std::string GetTime(CQuantity& bound, const std::string& outFormat, std::string defaultValue)
{
    return Facade::FormatTimeStamp(bound.value, outFormat, defaultValue);
}

// Reaches the series only once value is known to be good: a rejected time adds nothing.
template <class SeriesOf>
void SetTime(SeriesOf seriesOf, CQuantity CQuantityInterval::*bound, const std::string& value,
             const std::string& inFormat)
{
    // Stays empty for an empty value, and storing it at the end empties the bound. That path still
    // calls seriesOf(), so clearing the time of a missing series appends the series.
    std::string text;
    if (!value.empty()) {
        try {
            // Input in the layout that inFormat describes is rewritten in the one "%FDA" form, so
            // the stored text does not depend on how the caller wrote the time. Parsing and
            // formatting share the try, so a std::exception from either ends in the same quiet
            // return.
            text = CFdaDateTime(value, inFormat).Format("%FDA");
        } catch (const std::exception&) {
            // The caller gets no sign of the rejection: the bound keeps its previous text, and
            // reading it back is the way to notice.
            return;
        }
        // An empty result from non-empty input counts as a failure too; without this test it would
        // fall through and erase the stored time.
        if (text.empty())
            return;
    }
    (seriesOf().effectiveTime.*bound).value = text;
}

// The series id lives in the root of the identifier, while the device ids below live in the
// extension.
std::string GetId(CSeries& s, std::string d) { return OrDefault(s.id.root, d); }
void SetId(CSeries& s, std::string v) { s.id.root = v; }
std::string GetDeviceID(CSeries& s, std::string d) { return OrDefault(Recorder(s).id.extension, d); }
void SetDeviceID(CSeries& s, std::string v) { Recorder(s).id.extension = v; }
std::string GetDeviceName(CSeries& s, std::string d)
{
    return OrDefault(Recorder(s).manufacturedSeriesDevice.manufacturerModelName.text, d);
}
void SetDeviceName(CSeries& s, std::string v)
{
    Recorder(s).manufacturedSeriesDevice.manufacturerModelName = v;
}
std::string GetDeviceSoftware(CSeries& s, std::string d)
{
    return OrDefault(Recorder(s).manufacturedSeriesDevice.softwareName.text, d);
}
void SetDeviceSoftware(CSeries& s, std::string v)
{
    Recorder(s).manufacturedSeriesDevice.softwareName = v;
}
std::string GetDeviceManufacturer(CSeries& s, std::string d)
{
    return OrDefault(Recorder(s).manufacturerOrganization.name.text, d);
}
void SetDeviceManufacturer(CSeries& s, std::string v)
{
    Recorder(s).manufacturerOrganization.name = v;
}

std::string GetAuthorPersonName(CAssignedAuthorType& a, std::string d)
{
    return OrDefault(a.assignedPerson.name.GetName(), d);
}
void SetAuthorPersonName(CAssignedAuthorType& a, std::string v) { a.assignedPerson.name = v; }
std::string GetAuthorDeviceID(CAssignedAuthorType& a, std::string d)
{
    // An assigned device has a list of ids, and only the first is used. Reading it from a device
    // without ids appends an empty one; the setter overwrites the first and leaves later ids
    // alone.
    return OrDefault(a.assignedDevice.id.GetOrGrow(0)->extension, d);
}
void SetAuthorDeviceID(CAssignedAuthorType& a, std::string v)
{
    a.assignedDevice.id.GetOrGrow(0)->extension = v;
}
std::string GetAuthorDeviceModelName(CAssignedAuthorType& a, std::string d)
{
    return OrDefault(a.assignedDevice.manufacturerModelName.text, d);
}
void SetAuthorDeviceModelName(CAssignedAuthorType& a, std::string v)
{
    a.assignedDevice.manufacturerModelName = v;
}
std::string GetAuthorDeviceSoftwareName(CAssignedAuthorType& a, std::string d)
{
    return OrDefault(a.assignedDevice.softwareName.text, d);
}
void SetAuthorDeviceSoftwareName(CAssignedAuthorType& a, std::string v)
{
    a.assignedDevice.softwareName = v;
}
std::string GetAuthorDeviceManufacturer(CAssignedAuthorType& a, std::string d)
{
    // For an annotation author the organization sits inside the device, below
    // playedManufacturedDevice, while the recorder holds it beside the device. The two
    // manufacturer paths therefore need separate helpers.
    return OrDefault(a.assignedDevice.playedManufacturedDevice.manufacturerOrganization.name.text,
                     d);
}
void SetAuthorDeviceManufacturer(CAssignedAuthorType& a, std::string v)
{
    a.assignedDevice.playedManufacturedDevice.manufacturerOrganization.name = v;
}

} // namespace Fields

// code and displayName may be null, and such a field is left as the CCode constructor made it. The
// two system texts have no such test; the callers below pass literals. MakeCode("X", nullptr,
// "1.2", "N") yields code "X", system "1.2" and system name "N", with no display name set.
CCode MakeCode(const char* code, const char* displayName, const char* codeSystem,
               const char* codeSystemName)
{
    CCode result;
    if (code)
        result.code = code;
    if (displayName)
        result.displayName = displayName;
    result.codeSystem = codeSystem;
    result.codeSystemName = codeSystemName;
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
namespace Waveform {

std::string GetId(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue)
{
    return Fields::GetId(RhythmSeries(ecg, i), defaultValue);
}
void SetId(CAnnotatedECG& ecg, std::string value, unsigned int i)
{
    Fields::SetId(RhythmSeries(ecg, i), value);
}

std::string GetRecordingStartDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                      std::string defaultValue)
{
    return Fields::GetTime(RhythmSeries(ecg, i).effectiveTime.low, outFormat, defaultValue);
}
void SetRecordingStartDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                               std::string inFormat)
{
    // The series is passed as a lambda, not as a reference, because evaluating RhythmSeries() in
    // the argument list would append a missing component before the value had been checked.
    Fields::SetTime([&]() -> CSeries& { return RhythmSeries(ecg, i); }, &CQuantityInterval::low,
                    value, inFormat);
}
void SetRecordingStartDateTime(CAnnotatedECG& ecg, CFdaDateTime value, unsigned int i)
{
    // A ready date-time needs no parsing, so this bypasses Fields::SetTime(): the formatted text
    // is stored without an empty check, and an exception from Format() reaches the caller instead
    // of being swallowed.
    RhythmSeries(ecg, i).effectiveTime.low.value = value.Format("%FDA");
}
void SetRecordingStartDateTime(CAnnotatedECG& ecg, const boost::posix_time::ptime& value,
                               unsigned int i)
{
    SetRecordingStartDateTime(ecg, CFdaDateTime(value), i);
}
std::string GetRecordingEndDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                    std::string defaultValue)
{
    return Fields::GetTime(RhythmSeries(ecg, i).effectiveTime.high, outFormat, defaultValue);
}
void SetRecordingEndDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                             std::string inFormat)
{
    Fields::SetTime([&]() -> CSeries& { return RhythmSeries(ecg, i); }, &CQuantityInterval::high,
                    value, inFormat);
}

std::string GetDeviceID(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue)
{
    return Fields::GetDeviceID(RhythmSeries(ecg, i), defaultValue);
}
void SetDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i)
{
    Fields::SetDeviceID(RhythmSeries(ecg, i), value);
}
std::string GetDeviceName(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue)
{
    return Fields::GetDeviceName(RhythmSeries(ecg, i), defaultValue);
}
void SetDeviceName(CAnnotatedECG& ecg, std::string value, unsigned int i)
{
    Fields::SetDeviceName(RhythmSeries(ecg, i), value);
}
std::string GetDeviceSoftware(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue)
{
    return Fields::GetDeviceSoftware(RhythmSeries(ecg, i), defaultValue);
}
void SetDeviceSoftware(CAnnotatedECG& ecg, std::string value, unsigned int i)
{
    Fields::SetDeviceSoftware(RhythmSeries(ecg, i), value);
}
std::string GetDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue)
{
    return Fields::GetDeviceManufacturer(RhythmSeries(ecg, i), defaultValue);
}
void SetDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i)
{
    Fields::SetDeviceManufacturer(RhythmSeries(ecg, i), value);
}
std::string GetDeviceManufacturerID(CAnnotatedECG& ecg, unsigned int i, std::string defaultValue)
{
    // Reaches the organization directly instead of through Fields, as RepresentativeBeat below
    // offers no manufacturer id. This id is separate from the organization name that
    // GetDeviceManufacturer() reads.
    return OrDefault(Recorder(RhythmSeries(ecg, i)).manufacturerOrganization.id.extension,
                     defaultValue);
}
void SetDeviceManufacturerID(CAnnotatedECG& ecg, std::string value, unsigned int i)
{
    Recorder(RhythmSeries(ecg, i)).manufacturerOrganization.id.extension = value;
}

namespace Annotation {

// In this namespace i is the rhythm series and j the annotation set; in
// RepresentativeBeat::Annotation j is the beat and k the set. Only the set's first author is
// reached, so further authors cannot be read or changed here.
std::string GetAuthorPersonName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                std::string defaultValue)
{
    return Fields::GetAuthorPersonName(FirstAuthor(RhythmSeries(ecg, i), j), defaultValue);
}
void SetAuthorPersonName(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j)
{
    Fields::SetAuthorPersonName(FirstAuthor(RhythmSeries(ecg, i), j), value);
}
std::string GetAuthorDeviceID(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                              std::string defaultValue)
{
    return Fields::GetAuthorDeviceID(FirstAuthor(RhythmSeries(ecg, i), j), defaultValue);
}
void SetAuthorDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j)
{
    Fields::SetAuthorDeviceID(FirstAuthor(RhythmSeries(ecg, i), j), value);
}
std::string GetAuthorDeviceModelName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                     std::string defaultValue)
{
    return Fields::GetAuthorDeviceModelName(FirstAuthor(RhythmSeries(ecg, i), j), defaultValue);
}
void SetAuthorDeviceModelName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                              unsigned int j)
{
    Fields::SetAuthorDeviceModelName(FirstAuthor(RhythmSeries(ecg, i), j), value);
}
std::string GetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        std::string defaultValue)
{
    return Fields::GetAuthorDeviceSoftwareName(FirstAuthor(RhythmSeries(ecg, i), j),
                                               defaultValue);
}
void SetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j)
{
    Fields::SetAuthorDeviceSoftwareName(FirstAuthor(RhythmSeries(ecg, i), j), value);
}
std::string GetAuthorDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        std::string defaultValue)
{
    return Fields::GetAuthorDeviceManufacturer(FirstAuthor(RhythmSeries(ecg, i), j),
                                               defaultValue);
}
void SetAuthorDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j)
{
    Fields::SetAuthorDeviceManufacturer(FirstAuthor(RhythmSeries(ecg, i), j), value);
}

} // namespace Annotation
} // namespace Waveform

// ---------------------------------------------------------------------------------------------
namespace RepresentativeBeat {

// A beat is addressed by the pair i, j: derivation j of component i. With i = 1 and j = 0 it is
// the first derivation of the second rhythm series.
std::string GetId(CAnnotatedECG& ecg, unsigned int i, unsigned int j, std::string defaultValue)
{
    return Fields::GetId(DerivedSeries(ecg, i, j), defaultValue);
}
void SetId(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j)
{
    Fields::SetId(DerivedSeries(ecg, i, j), value);
}
std::string GetRecordingStartDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                      unsigned int j, std::string defaultValue)
{
    return Fields::GetTime(DerivedSeries(ecg, i, j).effectiveTime.low, outFormat, defaultValue);
}
void SetRecordingStartDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                               unsigned int j, std::string inFormat)
{
    // The lambda delays two possible appends, of component and derivation, until the text has
    // parsed. Text is the only accepted form here; the CFdaDateTime and ptime overloads serve
    // rhythm series alone.
    Fields::SetTime([&]() -> CSeries& { return DerivedSeries(ecg, i, j); },
                    &CQuantityInterval::low, value, inFormat);
}
std::string GetRecordingEndDateTime(CAnnotatedECG& ecg, std::string outFormat, unsigned int i,
                                    unsigned int j, std::string defaultValue)
{
    return Fields::GetTime(DerivedSeries(ecg, i, j).effectiveTime.high, outFormat, defaultValue);
}
void SetRecordingEndDateTime(CAnnotatedECG& ecg, std::string value, unsigned int i,
                             unsigned int j, std::string inFormat)
{
    Fields::SetTime([&]() -> CSeries& { return DerivedSeries(ecg, i, j); },
                    &CQuantityInterval::high, value, inFormat);
}
std::string GetDeviceID(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                        std::string defaultValue)
{
    // Reads the beat's own series author. There is no fallback to the recorder of rhythm series i,
    // even when that one names a device.
    return Fields::GetDeviceID(DerivedSeries(ecg, i, j), defaultValue);
}
void SetDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j)
{
    Fields::SetDeviceID(DerivedSeries(ecg, i, j), value);
}
std::string GetDeviceName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                          std::string defaultValue)
{
    return Fields::GetDeviceName(DerivedSeries(ecg, i, j), defaultValue);
}
void SetDeviceName(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j)
{
    Fields::SetDeviceName(DerivedSeries(ecg, i, j), value);
}
std::string GetDeviceSoftware(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                              std::string defaultValue)
{
    return Fields::GetDeviceSoftware(DerivedSeries(ecg, i, j), defaultValue);
}
void SetDeviceSoftware(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j)
{
    Fields::SetDeviceSoftware(DerivedSeries(ecg, i, j), value);
}
std::string GetDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                  std::string defaultValue)
{
    return Fields::GetDeviceManufacturer(DerivedSeries(ecg, i, j), defaultValue);
}
void SetDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i,
                           unsigned int j)
{
    Fields::SetDeviceManufacturer(DerivedSeries(ecg, i, j), value);
}

namespace Annotation {

// With i = 0, j = 2 and k = 1 this reads the first author of the second annotation set on the
// third beat of the first rhythm series. Four lists can grow on the way: component, derivation,
// subjectOf and author.
std::string GetAuthorPersonName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                unsigned int k, std::string defaultValue)
{
    return Fields::GetAuthorPersonName(FirstAuthor(DerivedSeries(ecg, i, j), k), defaultValue);
}
void SetAuthorPersonName(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j,
                         unsigned int k)
{
    Fields::SetAuthorPersonName(FirstAuthor(DerivedSeries(ecg, i, j), k), value);
}
std::string GetAuthorDeviceID(CAnnotatedECG& ecg, unsigned int i, unsigned int j, unsigned int k,
                              std::string defaultValue)
{
    return Fields::GetAuthorDeviceID(FirstAuthor(DerivedSeries(ecg, i, j), k), defaultValue);
}
void SetAuthorDeviceID(CAnnotatedECG& ecg, std::string value, unsigned int i, unsigned int j,
                       unsigned int k)
{
    // A fifth list can grow here, the ids of the author's device, when that device has none yet.
    Fields::SetAuthorDeviceID(FirstAuthor(DerivedSeries(ecg, i, j), k), value);
}
std::string GetAuthorDeviceModelName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                     unsigned int k, std::string defaultValue)
{
    return Fields::GetAuthorDeviceModelName(FirstAuthor(DerivedSeries(ecg, i, j), k),
                                            defaultValue);
}
void SetAuthorDeviceModelName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                              unsigned int j, unsigned int k)
{
    Fields::SetAuthorDeviceModelName(FirstAuthor(DerivedSeries(ecg, i, j), k), value);
}
std::string GetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        unsigned int k, std::string defaultValue)
{
    return Fields::GetAuthorDeviceSoftwareName(FirstAuthor(DerivedSeries(ecg, i, j), k),
                                               defaultValue);
}
void SetAuthorDeviceSoftwareName(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j, unsigned int k)
{
    Fields::SetAuthorDeviceSoftwareName(FirstAuthor(DerivedSeries(ecg, i, j), k), value);
}
std::string GetAuthorDeviceManufacturer(CAnnotatedECG& ecg, unsigned int i, unsigned int j,
                                        unsigned int k, std::string defaultValue)
{
    return Fields::GetAuthorDeviceManufacturer(FirstAuthor(DerivedSeries(ecg, i, j), k),
                                               defaultValue);
}
void SetAuthorDeviceManufacturer(CAnnotatedECG& ecg, std::string value, unsigned int i,
                                 unsigned int j, unsigned int k)
{
    Fields::SetAuthorDeviceManufacturer(FirstAuthor(DerivedSeries(ecg, i, j), k), value);
}

} // namespace Annotation
} // namespace RepresentativeBeat

// ---------------------------------------------------------------------------------------------
namespace Constructor {

// Wraps a code of the ISO/IEEE 11073 medical device nomenclature, which this OID identifies. The
// code text is not checked against the nomenclature.
CCode MDCCode(const char* code, const char* displayName)
{
    return MakeCode(code, displayName, "2.16.840.1.113883.6.24", "MDC");
}
CCode ActCode(const char* code, const char* displayName)
{
    return MakeCode(code, displayName, "2.16.840.1.113883.5.4", "ActCode");
}
// The OID lies under the private enterprise arc 1.3.6.1.4.1, so these codes belong to neither MDC
// nor HL7's ActCode and need their system beside them to be understood.
CCode ZEVOAnnotationCode(const char* code, const char* displayName)
{
    return MakeCode(code, displayName, "1.3.6.1.4.1.63817.3.3", "ZEVO_ANNOTATION");
}

} // namespace Constructor

} // namespace ZEVO::TESSARK
