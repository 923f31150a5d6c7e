/*
 * Builds one ECG from a Tolveen XML file: rhythm leads, their annotations and, when the file
 * describes one, the typical beat. The constructor first chooses where samples come from, either
 * their places in the file or the attribute text in the parsed tree, and passes that choice to
 * both lead readers. The rhythm leads come first, because their units per mV are the beat's
 * fallback, and the rhythm annotation set must exist before the beat copies its author. A failure
 * in the rhythm calibration ends the construction, while the smaller steps after it mostly log a
 * warning and let the rest go on. A file that changes during reading is the exception: that error
 * passes through each step.
 */
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenECG.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorLeads.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"
#include "core/CXmlDomDocument.h"
#include "core/LogLevel.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"

#include <libxml/tree.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace ZEVO::Tolveen {

using Core::CXmlDomNode;
using InputPlugins::GetNodeText;
using InputPlugins::GetNodeTextAny;

namespace {

const char* const Manufacturer = "Mortara Instrument, Inc.";
const char* const Milliseconds = " ms";
const char* const BeatsPerMinute = " bpm";
// The degree sign written as its two UTF-8 bytes, so the text does not depend on the encoding of
// the source file.
const char* const Degrees = "\xc2\xb0";

// One table row: the attribute to read, the annotation it becomes and the unit text put after its
// value. The unit is null in the table of fiducial points, so those rows must not go to
// AddMeasurements, which appends the unit to a string.
struct Measurement {
    const char* xpath;
    AnnotationType::ANNOTATION_TYPE code;
    const char* unit;
};

// Used twice: these values go into the rhythm's annotation set and again into the beat's.
const Measurement GlobalMeasurements[] = {
    {"//ECG/@AVERAGE_RR", AnnotationType::RR, Milliseconds},
    {"//ECG/@VENT_RATE", AnnotationType::HR, BeatsPerMinute},
};

// The R peak first: the other points are given in ms from it.
const Measurement FiducialPoints[] = {
    {"//ECG/TYPICAL_CYCLE/@R_PEAK", AnnotationType::R_MAX, nullptr},
    {"//ECG/TYPICAL_CYCLE/@T_OFFSET", AnnotationType::T_OFFSET, nullptr},
    {"//ECG/TYPICAL_CYCLE/@Q_OFFSET", AnnotationType::S_OFFSET, nullptr},
    {"//ECG/TYPICAL_CYCLE/@Q_ONSET", AnnotationType::Q_ONSET, nullptr},
    {"//ECG/TYPICAL_CYCLE/@P_OFFSET", AnnotationType::P_OFFSET, nullptr},
    {"//ECG/TYPICAL_CYCLE/@P_ONSET", AnnotationType::P_ONSET, nullptr},
};

// QTC is not in this table; ReadBeat adds it separately, under a name and not an annotation code.
const Measurement BeatMeasurements[] = {
    {"//ECG/TYPICAL_CYCLE/@P_DURATION", AnnotationType::PDUR, Milliseconds},
    {"//ECG/TYPICAL_CYCLE/@PR_DURATION", AnnotationType::PR, Milliseconds},
    {"//ECG/TYPICAL_CYCLE/@QRS_DURATION", AnnotationType::QRS, Milliseconds},
    {"//ECG/TYPICAL_CYCLE/@QT", AnnotationType::QT, Milliseconds},
    {"//ECG/TYPICAL_CYCLE/@QTCB", AnnotationType::QTCB, Milliseconds},
    {"//ECG/TYPICAL_CYCLE/@QTCF", AnnotationType::QTCF, Milliseconds},
    {"//ECG/TYPICAL_CYCLE/@P_AXIS", AnnotationType::P_AXIS, Degrees},
    {"//ECG/TYPICAL_CYCLE/@QRS_AXIS", AnnotationType::R_AXIS, Degrees},
    {"//ECG/TYPICAL_CYCLE/@T_AXIS", AnnotationType::T_AXIS, Degrees},
};

void Log(int level, int line, const std::string& message)
{
    InputPlugins::PluginLog(level, TolveenReaderSource, line, message);
}

// One step of the reading: an exception ends it (what it added stays), and the next step runs.
void Step(const std::function<void()>& read)
{
    // The handler for a changed file stands first, since a later one would turn the error into a
    // warning and let the reading go on with mixed data.
    try {
        read();
    } catch (const InputPlugins::CWaveformFile::CChanged&) {
        throw; // what was read of the file may belong to another state of it
    } catch (const std::exception& e) {
        Log(Logging::WARNING, __LINE__, std::string("CTolveenECG:: ") + e.what());
    } catch (...) {
        Log(Logging::WARNING, __LINE__, "CTolveenECG:: Unknown error");
    }
}

// Each call starts from a new string, so an absent attribute cannot show the value of an earlier
// lookup. Callers take an empty result as absent.
std::string Text(const CXmlDomNode& node, const char* xpath)
{
    std::string text;
    GetNodeText(node, xpath, text);
    return text;
}

// The channels' sample rate or units per mV: a whole integer from 1 to max. 0 gives the model's
// own refusal; anything else that cannot serve is the reader's error.
std::uint32_t Calibration(const std::string& text, const char* name, std::int64_t max, const char* zeroError)
{
    // For UNITS_PER_MV, where max is 65535, "200" returns 200, "0" throws the zeroError text and
    // "70000" throws the range error.
    const std::optional<int> value = InputPlugins::WholeInt(text);
    if (!value)
        throw std::runtime_error(std::string("CTolveenECG:: Cannot read the channels because ") + name + " '" +
                                 text + "' is not a number");
    if (*value == 0)
        throw std::runtime_error(zeroError);
    if (*value < 0 || *value > max)
        throw std::runtime_error(std::string("CTolveenECG:: Cannot read the channels because ") + name + " '" +
                                 text + "' is out of range");
    // The value is between 1 and max here, so the change to unsigned loses nothing.
    return static_cast<std::uint32_t>(*value);
}

// Where the leads' DATA is decoded from: the tree, or (file set) the file where it lay.
struct SampleSource {
    InputPlugins::CWaveformFile* file = nullptr;
    // Keys and values are borrowed pointers, to elements of the parsed tree and to results of the
    // file's filter. The document and the file must therefore outlive this object, and the tree
    // must not be reloaded while the map is in use.
    std::unordered_map<const void*, const InputPlugins::WaveformPieces*> pieces; // by element

    // Takes the places the file's filter found; false when an element with DATA has none.
    bool Take(InputPlugins::CWaveformFile& from, const Core::CXmlDomDocument& document)
    {
        // Matches tree elements to the filter's results by two numbers: the index in the waveform
        // list and the element's position among those with the same tag name. Both sides have to
        // count alike, or a lead would get another lead's samples.
        const auto& places = TolveenWaveforms();
        for (std::size_t place = 0; place < places.size(); ++place) {
            const Core::CXmlDomNodeList elements = document.document().getElementsByTagName(places[place].path.back());
            for (std::size_t ordinal = 0; ordinal < elements.length(); ++ordinal) {
                const CXmlDomNode element = elements.item(ordinal);
                // An element without DATA is skipped but still uses up its ordinal, so the
                // numbering of those after it stays right.
                if (element.selectSingleNode("./@DATA").isNull())
                    continue;
                const InputPlugins::WaveformPieces* where = from.Filter().Find(place, ordinal);
                // The file pointer is still null at this return, so DecodeData will use the tree
                // and ignore what the map already holds.
                if (!where)
                    return false;
                pieces[element.native()] = where;
            }
        }
        // Set last, once each element with DATA has its place: a non-null pointer is what switches
        // DecodeData to the file.
        file = &from;
        return true;
    }
};

// Decodes DATA; false, with a WARNING record naming the lead, when it is not Base64. From the tree,
// the text is read where the parser left it and the attribute is dropped once decoded, so that a
// day-long lead's text is neither copied nor kept beside its samples.
bool DecodeData(const CXmlDomNode& element, const std::string& lead, std::vector<short>& samples,
                const SampleSource& source)
{
    bool decoded = true; // a lead without DATA has no samples
    const CXmlDomNode data = element.selectSingleNode("./@DATA");
    if (data.native() && data.native()->type == XML_ATTRIBUTE_NODE) {
        const xmlNode* value = data.native()->children;
        if (source.file) {
            // The lookup throws for an element that Take did not record, so any element decoded
            // here must have one of the tag names in the waveform list.
            decoded = source.file->Base64Samples(*source.pieces.at(element.native()), samples);
        } else if (value && !value->next && value->type == XML_TEXT_NODE && value->content) {
            const char* text = reinterpret_cast<const char*>(value->content);
            decoded = InputPlugins::Base64ToSamples(text, std::strlen(text), samples);
        } else {
            const std::string text = data.text();
            decoded = InputPlugins::Base64ToSamples(text.data(), text.size(), samples);
        }
        // Removing the attribute frees its text, so this must follow the decoding, and the data
        // node must not be used afterwards. It also happens when decoding failed; a second call
        // for the same element would find no DATA and report success with no samples.
        xmlRemoveProp(reinterpret_cast<xmlAttrPtr>(data.native()));
    }
    if (!decoded)
        Log(Logging::WARNING, __LINE__, "CTolveenECG:: Cannot read lead " + lead + " because its DATA is not Base64");
    return decoded;
}

// Returns the leads' units per mV.
std::uint16_t ReadRhythmLeads(CECG& ecg, const Core::CXmlDomDocument& document, const SampleSource& source)
{
    const CXmlDomNode root = document.document();
    std::string text;
    GetNodeTextAny(root, {"//HOLTER_ECG/CHANNEL/@SAMPLE_FREQ", "//ECG/CHANNEL/@SAMPLE_FREQ"}, text);
    // One rate and one UNITS_PER_MV serve all rhythm leads. Calibration's exceptions are not
    // caught in this function, so a bad value stops the reading before any lead is added.
    const std::uint32_t rate = Calibration(text, "SAMPLE_FREQ", std::numeric_limits<std::int32_t>::max(),
                                           "SampleRate cannot be 0");
    GetNodeTextAny(root, {"//HOLTER_ECG/CHANNEL/@UNITS_PER_MV", "//ECG/CHANNEL/@UNITS_PER_MV"}, text);
    const auto resolution = static_cast<std::uint16_t>(
        Calibration(text, "UNITS_PER_MV", std::numeric_limits<std::uint16_t>::max(), "Resolution cannot be 0"));

    const CXmlDomNode recording = InputPlugins::FormatElement(document, TolveenRecognition());
    for (const CXmlDomNode& channel : recording.getElementsByTagName("CHANNEL")) {
        const std::string name = Text(channel, "./@NAME");
        const std::string format = Text(channel, "./@FORMAT");
        if (!format.empty() && format != "SIGNED")
            Log(Logging::INFO, 593,
                "CTolveenECG:: Cannot read lead " + name + " because FORMAT '" + format + "' is not supported");
        const std::string bits = Text(channel, "./@BITS");
        if (!bits.empty() && bits != "16")
            Log(Logging::INFO, 606,
                "CTolveenECG:: Cannot read lead " + name + " because BITS number '" + bits + "' is not supported");

        // OFFSET in ms; a lead without a usable one is left out, the others are read.
        const std::string offsetText = Text(channel, "./@OFFSET");
        const std::optional<int> offset = InputPlugins::WholeInt(offsetText);
        // Turns milliseconds into samples, rounding by adding a half and cutting the fraction: 3
        // ms at a rate of 250 is 0.75, then 1.25, then 1.
        double start = 0;
        if (offset && *offset != 0)
            start = std::trunc(*offset / 1000.0 * rate + 0.5);
        // The size is checked while the value is still a double, because casting a double that
        // does not fit into 32 bits is undefined.
        if (!offset || std::fabs(start) > std::numeric_limits<std::int32_t>::max()) {
            Log(Logging::WARNING, __LINE__,
                "CTolveenECG:: Cannot read lead " + name + " because OFFSET '" + offsetText + "' is not usable");
            continue;
        }
        std::vector<short> samples;
        // Decoding comes before AddChannel, so a lead with bad DATA leaves no empty channel
        // behind.
        if (!DecodeData(channel, name, samples, source))
            continue;
        const std::optional<int> duration = InputPlugins::WholeInt(Text(channel, "./@DURATION"));
        // A difference is only recorded: the lead keeps the samples that were decoded, whatever
        // DURATION says.
        if (duration && static_cast<std::int64_t>(*duration) != static_cast<std::int64_t>(samples.size()))
            Log(Logging::WARNING, __LINE__,
                "CTolveenECG:: Lead " + name + " holds " + std::to_string(samples.size()) +
                    " samples where DURATION gives " + std::to_string(*duration));
        CDataChannel<short>* lead = ecg.AddChannel(InputPlugins::VendorLead(name), resolution, rate, 0);
        lead->m_startOffset = static_cast<std::int32_t>(start);
        // The swap hands over the buffer without copying, which matters for long recordings.
        lead->m_samples.swap(samples);
    }
    return resolution;
}

// Adds one annotation for each row whose attribute has text. The value is not parsed: a VENT_RATE
// of "72" is stored as "72 bpm", and text that is no number would be stored the same way.
void AddMeasurements(CECGAnnotationSet& set, const CXmlDomNode& root, const Measurement* rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::string value = Text(root, rows[i].xpath);
        if (value.empty())
            continue;
        set.AddAnnotation(rows[i].code)->m_text = value + rows[i].unit;
    }
}

void AddStatements(CECGAnnotationSet& set, const Core::CXmlDomDocument& document)
{
    // Both places are looked at, not just the first that matches, so a file with statements in
    // both gets two containers.
    for (const char* xpath : {"AUTOMATIC_INTERPRETATION/STATEMENT", "GLOBAL_MEASUREMENTS/AUTOMATIC_INTERPRETATION/STATEMENT"}) {
        const Core::CXmlDomNodeList statements =
            InputPlugins::FormatElement(document, TolveenRecognition()).selectNodes(xpath);
        if (statements.length() == 0)
            continue;
        // Made only once statements are known to exist, so there is no empty container. The
        // statements that follow are attached to it as their parent.
        const CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Interpretation");
        for (const CXmlDomNode& statement : statements) {
            CECGAnnotation* annotation = set.AddAnnotation(AnnotationType::INTERPRETATION_STATEMENT, container);
            const std::optional<int> number = InputPlugins::WholeInt(Text(statement, "./@STATEMENT_NUMBER"));
            // A statement without a usable number keeps its initial group, and its text is still
            // stored.
            if (number && *number >= 0)
                annotation->m_group = *number;
            annotation->m_text = Text(statement, "./@TEXT");
        }
    }
}

// The fiducial points in samples within the beat; each point that cannot be read is left with
// its initial values and a WARNING record.
void AddFiducialPoints(CECGAnnotationSet& set, const CXmlDomNode& root, std::uint32_t rate)
{
    // Holds the R peak in samples for the rows after it. At a rate of 500, an R_PEAK of 400 ms
    // gives 200, and a Q_ONSET of -40 ms gives -20, stored as 180. Without a readable R peak it
    // stays 0, and the other points are then stored as their bare distances.
    double peak = 0;
    for (const Measurement& row : FiducialPoints) {
        const std::string text = Text(root, row.xpath);
        if (text.empty())
            continue;
        CECGAnnotation* point = set.AddAnnotation(row.code);
        const std::optional<int> ms = InputPlugins::WholeInt(text);
        if (!ms) {
            Log(Logging::WARNING, __LINE__,
                std::string("CTolveenECG:: The point ") + AnnotationType::Names[row.code] + " '" + text +
                    "' is not a number");
            continue;
        }
        const double samples = std::round(*ms / 1000.0 * rate);
        if (row.code == AnnotationType::R_MAX)
            peak = samples;
        // The R peak is stored as it is; adding the peak to it as well would count it twice.
        point->x1 = static_cast<float>(row.code == AnnotationType::R_MAX ? samples : samples + peak);
        point->m_group = 1;
    }
}

// Adds the typical beat as a median ECG with its own leads and annotation set. The caller must
// already have filled the series author and added an annotation set to the ECG, since both are
// used here.
void ReadBeat(CECG& ecg, const Core::CXmlDomDocument& document, std::uint16_t rhythmResolution,
              const SampleSource& source)
{
    const CXmlDomNode root = document.document();
    const std::optional<int> rate = InputPlugins::WholeInt(Text(root, "//ECG/TYPICAL_CYCLE/@SAMPLE_FREQ"));
    // The beat's own UNITS_PER_MV when it gives one, else that of the rhythm leads.
    std::optional<int> resolution = InputPlugins::WholeInt(Text(root, "//ECG/TYPICAL_CYCLE/@UNITS_PER_MV"));
    if (!resolution)
        resolution = rhythmResolution;

    const std::string format = Text(root, "//ECG/TYPICAL_CYCLE/@FORMAT");
    if (!format.empty() && format != "SIGNED")
        Log(Logging::INFO, 728,
            std::string("CTolveenECG:: Cannot read Median beat") + " because FORMAT '" + format + "' is not supported");
    const std::string bits = Text(root, "//ECG/TYPICAL_CYCLE/@BITS");
    if (!bits.empty() && bits != "16")
        Log(Logging::INFO, 740,
            std::string("CTolveenECG:: Cannot read median beat") + " because BITS number '" + bits + "' is not supported");

    // Checked before AddMedian, so a file without a usable beat rate gets no beat at all, not an
    // empty one. The upper limit of 65535 lets the resolution fit the 16-bit channel field.
    if (!rate || *rate <= 0 || !resolution || *resolution <= 0 || *resolution > 65535)
        return;

    CMedianECG* beat = ecg.AddMedian();
    const std::string rr = Text(root, "//ECG/@AVERAGE_RR");
    if (!rr.empty()) {
        // An unreadable interval costs only this field; the beat and its leads are still added.
        if (const std::optional<double> value = InputPlugins::WholeDouble(rr))
            beat->m_rrInterval = static_cast<float>(*value);
        else
            Log(Logging::WARNING, __LINE__, "CTolveenECG:: The beat has no RR interval because AVERAGE_RR '" + rr +
                                                "' is not a number");
    }
    const CXmlDomNode recording = InputPlugins::FormatElement(document, TolveenRecognition());
    for (const CXmlDomNode& channel : recording.getElementsByTagName("TYPICAL_CYCLE_CHANNEL")) {
        const std::string name = Text(channel, "./@NAME");
        std::vector<short> samples;
        // As with the rhythm leads, a lead that cannot be decoded is left out and the next one is
        // read.
        if (!DecodeData(channel, name, samples, source))
            continue;
        CDataChannel<short>* lead = beat->AddChannel(InputPlugins::VendorLead(name), static_cast<std::uint16_t>(*resolution),
                                                     static_cast<std::uint32_t>(*rate), 0);
        lead->m_samples.swap(samples);
    }
    beat->m_series->effectiveTime = ecg.m_series->effectiveTime;
    beat->m_series->author = ecg.m_series->author;

    CECGAnnotationSet* set = beat->AddAnnotationSet();
    // Calling front() on an empty list is undefined, so the rhythm's annotation set has to be
    // there first.
    set->m_annotationSet->author = ecg.m_annotationSets.front()->m_annotationSet->author;
    // Each group runs in its own step, so a failure among the points does not cost the
    // measurements. These steps run inside the constructor's step for the whole beat, and a
    // changed file passes through both levels.
    Step([&] { AddFiducialPoints(*set, root, static_cast<std::uint32_t>(*rate)); });
    Step([&] { AddMeasurements(*set, root, GlobalMeasurements, std::size(GlobalMeasurements)); });
    Step([&] { AddMeasurements(*set, root, BeatMeasurements, std::size(BeatMeasurements)); });
    const std::string qtc = Text(root, "//ECG/TYPICAL_CYCLE/@QTC");
    if (!qtc.empty())
        set->AddAnnotation(AnnotationMode::NUMERIC, "QTC")->m_text = qtc + Milliseconds;
}

} // namespace

CTolveenECG::CTolveenECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress)
    : CECG(path, series, number, std::move(progress))
{
    Core::CXmlDomDocument document(Core::CXmlDomDocument::ENamespaceMode::Blind);
    // The depth limit has to be set before the document is loaded, by either of the two ways
    // below.
    document.setMaxDepth(TolveenMaxDepth);
    // The markup alone when the samples can be decoded from where they lie in the file.
    InputPlugins::CWaveformFile file(m_path, TolveenWaveforms());
    SampleSource source;
    const bool markup = file.LoadMarkup(document);
    // The markup route needs its own format check; on the other route the recognition rules are
    // handed to OpenVendorXml.
    if (markup)
        InputPlugins::RequireRecognised(document, m_path, TolveenRecognition(), file.Head());
    // Take runs only if the markup was loaded. If either fails, the same document object is opened
    // again through OpenVendorXml, and the samples then come from the tree.
    if (markup && source.Take(file, document))
        m_text = "None";
    else if (!InputPlugins::OpenVendorXml(*this, document, TolveenRecognition()))
        return;
    const CXmlDomNode root = document.document();
    // Declared outside the step because the rhythm annotation set's author needs the model name
    // again further down.
    std::string model;
    Step([&] {
        GetNodeTextAny(root, {"//HOLTER_ECG/SOURCE/@MODEL", "//ECG/SOURCE/@MODEL"}, model);
        m_series->author.seriesAuthor.manufacturedSeriesDevice.manufacturerModelName = model;
        m_series->author.seriesAuthor.manufacturerOrganization.name = Manufacturer;
    });
    // Not wrapped in a step on purpose of the result: without a valid rate and resolution the
    // exception leaves the constructor and no ECG is made.
    const std::uint16_t resolution = ReadRhythmLeads(*this, document, source);

    // Added before the beat is read, which takes its author from the ECG's first annotation set.
    CECGAnnotationSet* rhythm = AddAnnotationSet();
    auto& author = rhythm->m_annotationSet->author.GetOrGrow(0)->assignedEntity.assignedAuthorType;
    author.assignedDevice.manufacturerModelName = model;
    author.assignedDevice.playedManufacturedDevice.manufacturerOrganization.name = Manufacturer;

    const std::string diagnosis = Text(root, "//ECG/@DIAGNOSIS");
    if (!diagnosis.empty())
        rhythm->AddAnnotation(AnnotationMode::INTERPRETATION, "DIAGNOSIS")->m_text = diagnosis;
    Step([&] { AddMeasurements(*rhythm, root, GlobalMeasurements, std::size(GlobalMeasurements)); });
    Step([&] { AddStatements(*rhythm, document); });
    // Comes last because it relies on the resolution, the series author and the annotation set
    // prepared above. If it fails, the rhythm leads and their annotations remain.
    Step([&] { ReadBeat(*this, document, resolution, source); });
}

} // namespace ZEVO::Tolveen
