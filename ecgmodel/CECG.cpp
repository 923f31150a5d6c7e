#include "ecgmodel/CECG.h"

#include "ecgmodel/CMedianECG.h"
#include "hl7model/SeriesElements.h"

#include <stdexcept>

namespace ZEVO {

CECG::CECG()
    : CECG(std::string(), nullptr, 1, ProgressFunction())
{
}

CECG::CECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress)
    : m_progress(std::move(progress))
    , m_path(path)
    , m_number(number)
    , m_series(series)
    , m_ownsSeries(series == nullptr)
{
    if (m_ownsSeries)
        m_series = new CSeries("series");
}

CECG::CECG(const CECG& other)
    : CECG()
{
    *this = other;
}

CECG& CECG::operator=(const CECG& other)
{
    if (this == &other)
        return *this;

    std::vector<std::shared_ptr<CDataChannel<short>>> leads;
    leads.reserve(other.size());
    for (const auto& channel : other)
        leads.push_back(channel ? std::make_shared<CDataChannel<short>>(*channel) : nullptr);

    std::vector<std::shared_ptr<CMedianECG>> medians;
    medians.reserve(other.m_medians.size());
    for (const auto& median : other.m_medians)
        medians.push_back(median ? std::make_shared<CMedianECG>(*median) : nullptr);

    std::vector<std::shared_ptr<CECGAnnotationSet>> sets;
    sets.reserve(other.m_annotationSets.size());
    for (const auto& set : other.m_annotationSets)
        sets.push_back(set ? std::make_shared<CECGAnnotationSet>(*set) : nullptr);

    // `other` may live inside this ECG (one of its medians) or hold it: take everything of
    // it before the old content, and with it perhaps `other`, is released.
    const std::uint16_t number = other.m_number;
    std::unique_ptr<CSeries> series;
    if (m_series != other.m_series)
        series = std::make_unique<CSeries>(*other.m_series);

    swap(leads);
    m_medians.swap(medians);
    m_annotationSets.swap(sets);
    // The old medians and sets work on elements of the series; they go before it is cleaned.
    leads.clear();
    medians.clear();
    sets.clear();
    m_number = number;
    if (series) {
        m_series->Clean();
        *m_series = *series;
    }
    return *this;
}

CECG::~CECG()
{
    // Sets and medians refer into the series: release them before an owned series goes.
    m_annotationSets.clear();
    m_medians.clear();
    if (m_ownsSeries)
        delete m_series;
}

CDataChannel<short>* CECG::AddChannel(const CLeadID& lead, std::uint16_t resolution, std::uint32_t sampleRate,
                                      int reserve)
{
    auto channel = std::make_shared<CDataChannel<short>>(lead, resolution, sampleRate);
    if (reserve > 0)
        channel->m_samples.reserve(static_cast<std::size_t>(reserve));
    push_back(channel);
    return channel.get();
}

CDataChannel<short>* CECG::GetChannel(unsigned index) const
{
    if (index >= size())
        throw std::runtime_error("Unavailable lead");
    return (*this)[index].get();
}

CDataChannel<short>* CECG::FindChannel(const CLeadID& lead) const
{
    for (const auto& channel : *this) {
        if (channel && channel->m_lead == lead)
            return channel.get();
    }
    return nullptr;
}

CDataChannel<short>* CECG::FindChannel(LeadSpecification::LEAD_SPECIFICATION code) const
{
    return FindChannel(CLeadID(code, std::string()));
}

CDataChannel<short>* CECG::FirstOrMatching(const CLeadID* lead) const
{
    CDataChannel<short>* channel = lead != nullptr ? FindChannel(*lead) : front().get();
    if (channel == nullptr)
        throw std::out_of_range("Requested lead is not available");
    return channel;
}

std::uint16_t CECG::GetResolution(const CLeadID* lead) const
{
    if (lead == nullptr)
        GetChannel(0);
    return FirstOrMatching(lead)->m_resolution;
}

std::uint32_t CECG::GetSampleRate(const CLeadID* lead) const
{
    if (lead == nullptr)
        at(0);
    return FirstOrMatching(lead)->m_sampleRate;
}

CECGAnnotationSet* CECG::AddAnnotationSet()
{
    CSubjectOf* subject = m_series->subjectOf.GetOrGrow(static_cast<unsigned>(m_annotationSets.size()));
    auto set = std::make_shared<CECGAnnotationSet>(&subject->annotationSet);
    m_annotationSets.push_back(set);
    return set.get();
}

CMedianECG* CECG::AddMedian()
{
    const auto n = static_cast<unsigned>(m_medians.size());
    CDerivation* derivation = m_series->derivation.GetOrGrow(n);
    auto median = std::make_shared<CMedianECG>(&derivation->derivedSeries, static_cast<std::uint16_t>(n + 1));
    m_medians.push_back(median);
    return median.get();
}

CMedianECG* CECG::GetMedian(unsigned index) const
{
    return index < m_medians.size() ? m_medians[index].get() : nullptr;
}

namespace {

std::uint64_t LeadBytes(const CECG& ecg)
{
    std::uint64_t bytes = 0;
    for (const auto& channel : ecg) {
        if (channel)
            bytes += channel->m_samples.size() * sizeof(short);
    }
    return bytes;
}

} // namespace

std::uint64_t CECG::GetMemorySize() const
{
    // The ECG's own median beats are counted in place; only median beats of theirs, which no
    // reader makes, are walked with a list of what is left, so that counting takes no memory.
    std::uint64_t bytes = LeadBytes(*this);
    std::vector<const CECG*> pending;
    for (const auto& median : m_medians) {
        if (!median)
            continue;
        bytes += LeadBytes(*median);
        for (const auto& inner : median->m_medians) {
            if (inner)
                pending.push_back(inner.get());
        }
    }
    while (!pending.empty()) {
        const CECG* ecg = pending.back();
        pending.pop_back();
        bytes += LeadBytes(*ecg);
        for (const auto& median : ecg->m_medians) {
            if (median)
                pending.push_back(median.get());
        }
    }
    return bytes;
}

} // namespace ZEVO
