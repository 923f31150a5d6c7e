/*
 * Resolves a study-tree row's indices to live ECG objects, and writes and compares the text the
 * row shows. Lookups walk from the document to its series and on to a median or annotation set,
 * and may load the document's ECGs on the way. Captions of grouping rows and time sessions come
 * from the document's header, while annotation captions also need an ECG for its leads. Time
 * sessions are ordered by a header key set against a key parsed back from displayed text, so
 * writing and reading that text must agree. Unreadable times become empty strings, but a series
 * index past the end throws.
 */
#include "pages/Fenwary/ItemStruct.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotation.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace ZEVO::Fenwary {

namespace {

// Shared by TimeSessionCaption, which writes the time, and RowTimeKey, which reads it back.
// Changing it for only one of them would break the ordering of time sessions.
constexpr const char* RowTimeFormat = "%d-%b-%Y %H:%M:%S%F";

bool HoldsDocuments(int kind)
{
    return kind == Trial || kind == Site || kind == Subject || kind == Visit;
}

bool IsRecordingKind(int kind)
{
    // Relies on kinds 5 to 8 being consecutive in RowKind; Site is 9 and so stays outside the
    // range.
    return kind >= TimeSession && kind <= AnnotationRow;
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The start time of series i in the canonical form; empty when the header holds none.
std::string HeaderStartKey(CAnnotatedECG& header, unsigned seriesIndex)
{
    return ZEVO::TESSARK::Waveform::GetRecordingStartDateTime(header, "%FDA", seriesIndex, "");
}

const ZEVO::CDataChannel<short>* LeadOf(const ZEVO::CECGAnnotation& annotation, const ZEVO::CECG& ecg)
{
    // Channels may be null and are skipped. With several channels of the same lead, the first one
    // wins.
    for (const auto& channel : ecg)
        if (channel && channel->m_lead == annotation.m_lead)
            return channel.get();
    return nullptr;
}

const ZEVO::CDataChannel<short>& FirstLead(const ZEVO::CECG& ecg)
{
    if (ecg.empty() || !ecg.front())
        throw std::out_of_range("Requested lead is not available");
    return *ecg.front();
}

std::string Number(double value)
{
    // Default stream formatting keeps six significant digits and drops trailing zeros, so 0.5
    // gives "0.5" and 1234.5678 gives "1234.57".
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

ItemStruct::ItemStruct(int kind, ZEVO::CECGDocument* document, int seriesIndex,
                       int annotationSetIndex, int derivedIndex, ZEVO::CECGAnnotation* annotation)
    : m_kind(kind)
{
    // A null document is stored too, so such a row reports one document while GetDocument returns
    // null.
    if (HoldsDocuments(kind) || IsRecordingKind(kind))
        m_documents.push_back(document);
    if (IsRecordingKind(kind))
        m_seriesIndex = seriesIndex;
    // A derived index given for a time session is dropped here; for set and annotation rows it
    // decides whether lookups go to the median or to the series itself.
    if (kind == DerivedSeries || ((kind == AnnotationSetRow || kind == AnnotationRow) && derivedIndex != None))
        m_derivedIndex = derivedIndex;
    if (kind == AnnotationSetRow || kind == AnnotationRow)
        m_annotationSetIndex = annotationSetIndex;
    if (kind == AnnotationRow)
        m_annotation = annotation;
}

ItemStruct::~ItemStruct() = default;

std::size_t ItemStruct::GetDocumentsNum() const
{
    return m_documents.size();
}

ZEVO::CECGDocument* ItemStruct::GetDocument(std::size_t i) const
{
    // Rows of one recording ignore the position asked for and answer with their single document.
    if (IsRecordingKind(m_kind))
        i = 0;
    return i < m_documents.size() ? m_documents[i] : nullptr;
}

void ItemStruct::AddDocument(ZEVO::CECGDocument* document)
{
    if (HoldsDocuments(m_kind))
        m_documents.push_back(document);
}

void ItemStruct::RemoveDocument(const ZEVO::CECGDocument* document)
{
    // A recording row loses its only document this way; GetSeries and GetCaption then return null
    // and an empty string.
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document), m_documents.end());
}

ZEVO::CECG* ItemStruct::GetSeries() const
{
    if (!IsRecordingKind(m_kind))
        return nullptr;
    ZEVO::CECGDocument* document = GetDocument();
    if (document == nullptr)
        return nullptr;
    // Loading must come before the range check, since a document not yet loaded may hold fewer
    // ECGs than the index needs.
    if (NeedsLoad())
        document->LoadECGs();
    if (m_seriesIndex < 0 || static_cast<std::size_t>(m_seriesIndex) >= document->size())
        throw std::out_of_range("vector");
    return (*document)[static_cast<std::size_t>(m_seriesIndex)].get();
}

bool ItemStruct::NeedsLoad() const
{
    const ZEVO::CECGDocument* document = IsRecordingKind(m_kind) ? GetDocument() : nullptr;
    // Any difference from the expected count asks for a load, not just an empty document.
    return document != nullptr && document->size() != document->m_expectedECGs;
}

ZEVO::CMedianECG* ItemStruct::GetDerivedSeries() const
{
    // The kind is checked as well as the index, because SetDerivedIndex accepts an index on a row
    // of any kind.
    if (m_derivedIndex < 0 || m_kind < DerivedSeries || m_kind > AnnotationRow)
        return nullptr;
    ZEVO::CECG* series = GetSeries();
    return series ? series->GetMedian(static_cast<unsigned>(m_derivedIndex)) : nullptr;
}

ZEVO::CECGAnnotationSet* ItemStruct::GetAnnotationSet() const
{
    if ((m_kind != AnnotationSetRow && m_kind != AnnotationRow) || m_annotationSetIndex < 0)
        return nullptr;
    // Both ways pass through GetSeries, so asking for a set can load the document and can throw
    // for a bad series index.
    ZEVO::CECG* ecg = m_derivedIndex >= 0 ? GetDerivedSeries() : GetSeries();
    if (ecg == nullptr || static_cast<std::size_t>(m_annotationSetIndex) >= ecg->m_annotationSets.size())
        return nullptr;
    return ecg->m_annotationSets[static_cast<std::size_t>(m_annotationSetIndex)].get();
}

std::string ItemStruct::GetCaption() const
{
    namespace T = ZEVO::TESSARK;
    ZEVO::CECGDocument* document = GetDocument();
    // Covers root and placeholder rows, which keep no document, and rows whose document was
    // removed.
    if (document == nullptr)
        return std::string();
    CAnnotatedECG& header = document->m_annotatedECG;
    switch (m_kind) {
    case Trial:
        return T::Study::GetId(header, "MISSING_CLINICAL_TRIAL");
    case Site:
        return T::Site::GetId(header, "MISSING_SITE_ID");
    case Subject:
        return T::Subject::GetId(header, "MISSING_SUBJECT_ID");
    case Visit:
        return T::Visit::GetCode(header, "MISSING_VISIT_CODE");
    case TimeSession:
        return m_seriesIndex < 0 ? std::string()
                                 : TimeSessionCaption(header, static_cast<unsigned>(m_seriesIndex));
    case AnnotationRow: {
        if (m_annotation == nullptr)
            return std::string();
        // The ECG is needed for sample rate, offset and resolution, so even a caption may trigger
        // loading.
        const ZEVO::CECG* ecg = m_derivedIndex >= 0 ? GetDerivedSeries() : GetSeries();
        if (ecg == nullptr)
            throw std::out_of_range("Requested lead is not available");
        return AnnotationCaption(*m_annotation, *ecg);
    }
    // Derived-series and annotation-set rows have no caption of their own here.
    default:
        return std::string();
    }
}

int ItemStruct::Compare(const std::string& rowText) const
{
    // Plain character order, not numeric: "S10" sorts before "S2".
    if (m_kind != TimeSession)
        return Sign(GetCaption().compare(rowText));
    return CompareTimeKeys(StartKey(), RowTimeKey(rowText));
}

std::optional<std::string> ItemStruct::StartKey() const
{
    ZEVO::CECGDocument* document = m_kind == TimeSession ? GetDocument() : nullptr;
    // No value means there is no series to ask about; a series whose header lacks a start time
    // gives an empty string instead.
    if (document == nullptr || m_seriesIndex < 0)
        return std::nullopt;
    return HeaderStartKey(document->m_annotatedECG, static_cast<unsigned>(m_seriesIndex));
}

bool ItemStruct::operator==(const ItemStruct& other) const
{
    // The document lists must match in order as well as content, so two grouping rows filled in
    // different orders are unequal.
    return m_kind == other.m_kind && m_seriesIndex == other.m_seriesIndex
        && m_derivedIndex == other.m_derivedIndex && m_annotationSetIndex == other.m_annotationSetIndex
        && m_documents == other.m_documents && m_annotation == other.m_annotation;
}

std::string RowTimeKey(const std::string& rowText)
{
    // Reading a month name builds the parser's table of them each time: the rows of a visit that
    // came at one time (many recordings of one start) read their shared text once.
    thread_local std::string lastText;
    thread_local std::string lastKey;
    thread_local bool read = false;
    // Failed reads are remembered as well, so repeating an unreadable text does not parse it
    // again. The storage is per thread and needs no lock.
    if (read && rowText == lastText)
        return lastKey;
    std::string key;
    try {
        key = CFdaDateTime(rowText, RowTimeFormat).Format("%FDA");
    } catch (const std::exception&) {
        key.clear();
    }
    lastText = rowText;
    lastKey = key;
    read = true;
    return key;
}

int CompareTimeKeys(const std::optional<std::string>& start, const std::string& rowKey)
{
    // A start that is present but empty passes this test and still comes out less, as an empty
    // string sorts before a nonempty key.
    if (!start || rowKey.empty())
        return -1;
    return Sign(start->compare(rowKey));
}

std::string DurationText(long long microseconds)
{
    const bool negative = microseconds < 0;
    // Negating in unsigned arithmetic keeps the most negative value from overflowing.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(microseconds) : static_cast<unsigned long long>(microseconds);
    const unsigned long long seconds = magnitude / 1000000ULL;
    // The rest is cut off, not rounded: 1234567 microseconds gives "(1.234 sec)". The sign is
    // written separately, so -50000 gives "(-0.050 sec)" although its whole seconds are 0.
    const unsigned long long milliseconds = (magnitude % 1000000ULL) / 1000ULL;
    std::ostringstream out;
    out << '(' << (negative ? "-" : "") << seconds << '.';
    // The width holds for the next output only, so it is set just before the milliseconds: 5
    // becomes "005".
    out.width(3);
    out.fill('0');
    out << milliseconds << " sec)";
    return out.str();
}

std::string TimeSessionCaption(CAnnotatedECG& header, unsigned seriesIndex)
{
    namespace W = ZEVO::TESSARK::Waveform;
    // Declared outside the try block because the duration below needs it, even when the caption
    // falls back to the identifier.
    CFdaDateTime start;
    std::string startText;
    try {
        start.DecodeDate(HeaderStartKey(header, seriesIndex), "%FDA");
        startText = start.Format(RowTimeFormat);
    } catch (const std::exception&) {
        startText.clear();
    }
    if (startText.empty())
        startText = W::GetId(header, seriesIndex, "");

    // A duration needs two real times; otherwise it stays empty.
    std::string durationText;
    try {
        CFdaDateTime end(W::GetRecordingEndDateTime(header, "%FDA", seriesIndex, ""), "%FDA");
        if (start.IsValid() && end.IsValid())
            durationText = DurationText((end - start).total_microseconds());
    } catch (const std::exception&) {
        // A failed end time costs only the duration; the start text already found is kept.
        durationText.clear();
    }
    // The separating space stays even when the duration is empty.
    return startText + " " + durationText;
}

std::string AnnotationCaption(const ZEVO::CECGAnnotation& annotation, const ZEVO::CECG& ecg)
{
    using namespace ZEVO::AnnotationMode;
    const ZEVO::CDataChannel<short>* lead = LeadOf(annotation, ecg);
    // Only the modes that show times or amplitudes need a lead.
    auto time = [&](float position) {
        // Without a matching lead, the first lead supplies the sample rate and the offset counts
        // as 0. With a matching lead at 500 samples per second and offset 250, position 250 gives
        // (250 + 250) / 500, shown as "1s".
        const auto& channel = lead ? *lead : FirstLead(ecg);
        const double offset = lead ? lead->m_startOffset : 0;
        return Number((position + offset) / channel.m_sampleRate) + "s";
    };
    auto amplitude = [&](float value) {
        const auto& channel = lead ? *lead : FirstLead(ecg);
        // Dividing by the resolution and multiplying by 1000 gives microvolts: a value of 50 at
        // resolution 200 gives 250.
        return Number(static_cast<double>(value) / channel.m_resolution * 1000.0);
    };
    // The dots are chosen before time runs, so a position shown as dots needs no lead and cannot
    // throw.
    auto onset = [&] { return annotation.x1 > 0 ? time(annotation.x1) : std::string("..."); };
    auto offset = [&] { return annotation.x2 >= 0 ? time(annotation.x2) : std::string("..."); };

    std::string text = annotation.m_id.m_label + " ";
    const ANNOTATION_MODE mode = annotation.m_id.m_mode;
    switch (mode) {
    case WAVE:
    case PACEMAKER_WAVES:
    case BEAT:
    case NOISE:
    case RHYTHM:
        text += "[" + onset() + " - " + offset() + "] ";
        break;
    case MARKERS:
        text += "[" + onset() + "] ";
        break;
    case LEVEL: {
        text += "[" + onset() + " - " + offset() + "] ";
        const std::string first = amplitude(annotation.y1);
        // The formatted texts are compared, not the floats, so two levels that print alike are
        // shown once.
        const std::string second = amplitude(annotation.y2);
        text += "[" + first + "uV";
        text += second != first ? " - " + second + "uV]" : std::string("] ");
        break;
    }
    case AMPLITUDE:
        text += "[" + amplitude(annotation.y1) + "uV - " + amplitude(annotation.y2) + "uV]";
        break;
    case NUMERIC:
    case INTERPRETATION:
        text += "[" + annotation.m_text + "]";
        break;
    // These modes show the label without times or amplitudes, and so need no lead for their
    // caption.
    case TANGENT:
    case CONTAINER:
        break;
    default:
        text += "[Unknown annotation type]";
        break;
    }
    // Depends on the numeric order of ANNOTATION_MODE: modes valued above NUMERIC get no lead
    // domain, so a new mode's place in the enum matters.
    if (mode <= NUMERIC) {
        text += "[Lead(s) Domain: ";
        // An annotation tied to no lead is shown as applying to all of them.
        text += annotation.m_lead.m_code == ZEVO::LeadSpecification::LEAD_NOT_PRESENT
            ? std::string("All")
            : annotation.m_lead.m_label;
        text += "]";
    }
    return text;
}

} // namespace ZEVO::Fenwary
