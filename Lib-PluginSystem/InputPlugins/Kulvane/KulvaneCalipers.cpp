#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneCalipers.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "core/LogLevel.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace ZEVO::Kulvane {

namespace {

using namespace AnnotationType;

struct Record
{
    unsigned char flags = 0;
    int code = 0;
    std::uint32_t position = 0;
    float value = 0;
};

// The records of one block, read in order; false once the block has no further record.
class CRecordReader
{
public:
    explicit CRecordReader(const std::string& records) : m_records(records) {}

    bool Next(Record& record)
    {
        if (m_at + 8 > m_records.size())
            return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_records.data() + m_at);
        record.flags = bytes[0];
        record.code = bytes[1] & 0x3F;
        record.position = static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
                          (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
        std::memcpy(&record.value, &record.position, sizeof record.value);
        m_at += 8;
        return true;
    }

private:
    const std::string& m_records;
    std::size_t m_at = 0;
};

CLeadID LeadOf(unsigned char flags)
{
    if (flags & 0x80)
        return CLeadID(LeadSpecification::LEAD_NOT_PRESENT, "");
    return CLeadID(static_cast<LeadSpecification::LEAD_SPECIFICATION>((flags & 0x0F) + 5), "");
}

// The two annotation sets of one block, made on first use.
class CTargets
{
public:
    explicit CTargets(CECG& ecg) : m_ecg(ecg) {}

    // The ECG the record belongs to, or null for a median the ECG does not have.
    CECG* Ecg(unsigned char flags) const
    {
        if (flags & 0x40)
            return &m_ecg;
        return m_ecg.GetMedian(0);
    }

    CECGAnnotationSet* Set(unsigned char flags)
    {
        CECG* target = Ecg(flags);
        if (!target)
            return nullptr;
        CECGAnnotationSet*& set = (flags & 0x40) ? m_rhythm : m_median;
        if (!set)
            set = target->AddAnnotationSet();
        return set;
    }

private:
    CECG& m_ecg;
    CECGAnnotationSet* m_rhythm = nullptr;
    CECGAnnotationSet* m_median = nullptr;
};

// The number of samples the recording of ecg spans (its longest lead, from the start).
double RecordingLength(const CECG& ecg)
{
    double length = 0;
    for (const auto& channel : ecg)
        if (channel)
            length = std::max(length, static_cast<double>(channel->m_startOffset) + channel->m_samples.size());
    return length;
}

// A caliper record that is left out, said in the log: which record (from 1) and why.
void LeftOut(int line, std::int64_t record, const std::string& why)
{
    InputPlugins::PluginLog(Logging::WARNING, KulvaneReaderSource, line,
                            "Caliper record " + std::to_string(record + 1) + " is left out: " + why);
}

const char* const NoMedian = "it belongs to median beats that the recording does not hold";

std::string Outside(double position, double length)
{
    std::ostringstream text;
    text << "its position " << position << " lies outside the recording of " << length << " samples";
    return text.str();
}

// A position of a caliper: finite and inside the recording.
bool Inside(float position, double length)
{
    return std::isfinite(position) && position >= 0 && position <= length;
}

void ReadPositions(CTargets& targets, CRecordReader& reader, std::int64_t count)
{
    Record record;
    for (std::int64_t i = 0; i < count && reader.Next(record); ++i) {
        CECGAnnotationSet* set = targets.Set(record.flags);
        if (!set) {
            LeftOut(__LINE__, i, NoMedian);
            continue;
        }
        const float position = static_cast<float>(record.position);
        if (const double length = RecordingLength(*targets.Ecg(record.flags)); !Inside(position, length)) {
            LeftOut(__LINE__, i, Outside(position, length));
            continue;
        }
        CECGAnnotation* caliper = set->AddAnnotation(AnnotationMode::MARKERS, "Caliper");
        caliper->x1 = position;
        caliper->SetLead(LeadOf(record.flags));
    }
}

// The sample of the lead at a position (truncated toward zero), when the lead is there.
float Amplitude(const CDataChannel<short>& channel, float position)
{
    return static_cast<float>(channel.m_samples.at(static_cast<std::size_t>(position)));
}

void ReadMeasurements(CTargets& targets, CRecordReader& reader, std::int64_t count)
{
    std::int32_t group = 0;
    for (std::int64_t read = 0; read < count;) {
        Record a, b;
        if (!reader.Next(a) || !reader.Next(b))
            return;
        read += 2;
        if (a.flags != b.flags)
            continue;
        CECG* ecg = targets.Ecg(a.flags);
        const CLeadID lead = LeadOf(a.flags);
        if (a.code < 16) {
            CECGAnnotationSet* set = targets.Set(a.flags);
            if (!set) {
                LeftOut(__LINE__, read - 2, NoMedian);
                continue;
            }
            const double length = RecordingLength(*ecg);
            const ANNOTATION_TYPE type = KulvaneMeasurementToAnnotationType(a.code);
            if (!Inside(a.value, length) || !Inside(b.value, length)) {
                LeftOut(__LINE__, read - 2, Outside(Inside(a.value, length) ? b.value : a.value, length));
                continue;
            }
            const bool amplitude = CAnnotationID(type).m_mode == AnnotationMode::AMPLITUDE;
            const CDataChannel<short>* channel = amplitude ? ecg->FindChannel(lead) : nullptr;
            if (channel && (static_cast<std::size_t>(a.value) >= channel->m_samples.size() ||
                            static_cast<std::size_t>(b.value) >= channel->m_samples.size())) {
                LeftOut(__LINE__, read - 2, Outside(std::max(a.value, b.value), channel->m_samples.size()) +
                                                " of its lead");
                continue;
            }
            CECGAnnotation* annotation = set->AddAnnotation(type);
            annotation->x1 = a.value;
            annotation->x2 = b.value;
            annotation->SetLead(lead);
            if (channel) {
                annotation->y1 = Amplitude(*channel, a.value);
                annotation->y2 = Amplitude(*channel, b.value);
            }
            continue;
        }
        // A tangent QT group: A, B and ten more records.
        read += 10;
        ++group;
        Record more[10];
        int got = 0;
        while (got < 10 && reader.Next(more[got]))
            ++got;
        CECGAnnotationSet* set = targets.Set(a.flags);
        if (!set) {
            if (got < 10)
                return;
            continue;
        }
        CECGAnnotation* parent = set->AddAnnotation(QT_TANGENT);
        parent->m_group = group;
        parent->SetLead(lead);
        const struct
        {
            ANNOTATION_TYPE type;
            float x1, y1, x2, y2;
            int needed;
        } children[] = {
            {TANGENT_BASELINE, a.value, b.value, more[0].value, more[1].value, 2},
            {TANGENT_LINE, more[2].value, more[3].value, more[4].value, more[5].value, 6},
            {TANGENT_Q_ONSET, more[6].value, more[7].value, more[8].value, more[9].value, 10},
        };
        for (const auto& child : children) {
            if (got < child.needed)
                return;
            if (!std::isfinite(child.x1) || !std::isfinite(child.y1) || !std::isfinite(child.x2) ||
                !std::isfinite(child.y2)) {
                LeftOut(__LINE__, read - 12 + child.needed - 2, "a tangent QT point is not a number");
                continue;
            }
            CECGAnnotation* annotation = set->AddAnnotation(child.type, parent);
            annotation->x1 = child.x1;
            annotation->y1 = child.y1;
            annotation->x2 = child.x2;
            annotation->y2 = child.y2;
            annotation->m_group = group;
            annotation->SetLead(lead);
        }
    }
}

} // namespace

AnnotationType::ANNOTATION_TYPE KulvaneMeasurementToAnnotationType(int code)
{
    static const ANNOTATION_TYPE table[16] = {RR_WAVE, QT_WAVE, PR_WAVE, QRS_WAVE, PP_WAVE, JT_WAVE, ST_WAVE, QDUR_WAVE,
                                              RDUR_WAVE, SDUR_WAVE, ST_AMP, T_AMP, Q_AMP, R_AMP, S_AMP, P_AMP};
    if (code >= 0 && code < 16)
        return table[code];
    return static_cast<ANNOTATION_TYPE>(code);
}

void ReadCalipers(CECG& ecg, std::int64_t count, const std::string& records)
{
    if (count < 1 || records.size() < 8)
        return;
    CTargets targets(ecg);
    CRecordReader reader(records);
    const bool measurements = static_cast<unsigned char>(records[0]) & 0x20;
    if (measurements)
        ReadMeasurements(targets, reader, count);
    else
        ReadPositions(targets, reader, count);
}

} // namespace ZEVO::Kulvane
