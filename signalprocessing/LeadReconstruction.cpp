#include "signalprocessing/LeadReconstruction.h"

#include "core/LargeMemory.h"
#include "ecgmodel/CECG.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::SignalAnalysis {

namespace {

using LeadSpecification::LEAD_SPECIFICATION;
using Coefficients = std::pair<float, float>;
using CoefficientTable = std::map<std::pair<LEAD_SPECIFICATION, LEAD_SPECIFICATION>,
                                  std::map<LEAD_SPECIFICATION, Coefficients>>;

// Single-precision 4/3 one unit in the last place below the correctly rounded value, and 2/3:
// the values the reconstructed leads of stored recordings were computed with.
const float FourThirds = std::bit_cast<float>(std::uint32_t{0x3FAAAAAA});
const float TwoThirds = std::bit_cast<float>(std::uint32_t{0x3F2AAAAB});

const CoefficientTable& Table()
{
    using namespace LeadSpecification;
    const float f = FourThirds;
    const float t = TwoThirds;
    // target = k1 * first + k2 * second, for targets I, II, III, aVR, aVL, aVF.
    static const CoefficientTable table = [f, t] {
        CoefficientTable result;
        auto add = [&result](LEAD_SPECIFICATION a, LEAD_SPECIFICATION b, std::vector<Coefficients> row) {
            auto& targets = result[{a, b}];
            const LEAD_SPECIFICATION order[] = {I, II, III, AVR, AVL, AVF};
            for (std::size_t i = 0; i < row.size(); ++i)
                targets[order[i]] = row[i];
        };
        add(I, II, {{1, 0}, {0, 1}, {-1, 1}, {-0.5f, -0.5f}, {1, -0.5f}, {-0.5f, 1}});
        add(I, III, {{1, 0}, {1, 1}, {0, 1}, {-1, -0.5f}, {0.5f, -0.5f}, {0.5f, 1}});
        add(II, III, {{1, -1}, {1, 0}, {0, 1}, {-1, 0.5f}, {0.5f, -1}, {0.5f, 0.5f}});
        add(AVR, AVL, {{-t, t}, {-f, -t}, {-t, -f}, {1, 0}, {0, 1}, {-1, -1}});
        add(AVR, AVF, {{-f, -t}, {-t, t}, {t, f}, {1, 0}, {-1, -1}, {0, 1}});
        add(AVL, AVF, {{f, t}, {t, f}, {-t, t}, {-1, -1}, {1, 0}, {0, 1}});
        return result;
    }();
    return table;
}

std::string LeadName(LEAD_SPECIFICATION code)
{
    if (LeadSpecification::HasName(code))
        return LeadSpecification::Names[code];
    return std::to_string(static_cast<int>(code));
}

template <class... Args>
std::runtime_error Error(const char* format, const Args&... names)
{
    const int size = std::snprintf(nullptr, 0, format, names.c_str()...);
    std::string text(size > 0 ? size : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, names.c_str()...);
    return std::runtime_error(text);
}

// First limb lead the ECG holds that is neither the target nor the other source.
LEAD_SPECIFICATION ChooseSource(const CECG& ecg, LEAD_SPECIFICATION target, LEAD_SPECIFICATION other)
{
    using namespace LeadSpecification;
    for (LEAD_SPECIFICATION code : {I, II, III, AVR, AVL, AVF}) {
        if (code != target && code != other && ecg.FindChannel(code))
            return code;
    }
    throw Error("Unable to find a reconstructor lead for lead %s ", LeadName(target));
}

// Runs of at least `minimum` equal samples, widened by one sample on each side, as closed
// index intervals in increasing order.
std::vector<std::pair<std::int64_t, std::int64_t>> FlatSegments(const std::vector<short>& x, std::int64_t minimum)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> segments;
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    if (minimum <= 1) {
        // Every run counts.
        std::int64_t runStart = 0;
        for (std::int64_t j = 1; j <= n; ++j) {
            if (j == n || x[j] != x[runStart]) {
                segments.emplace_back(runStart - 1, j);
                runStart = j;
            }
        }
        return segments;
    }
    // `start` is where a run begins. The last change of value among the next `minimum` samples
    // begins the next run that can be long enough, so most samples are never looked at.
    std::int64_t start = 0;
    while (start + minimum <= n) {
        std::int64_t change = start + minimum - 1;
        while (change > start && x[change] == x[change - 1])
            --change;
        if (change > start) {
            start = change;
            continue;
        }
        std::int64_t end = start + minimum;
        while (end < n && x[end] == x[start])
            ++end;
        segments.emplace_back(start - 1, end);
        start = end;
    }
    return segments;
}

// Whether index lies in one of the segments; `cursor` moves forward with increasing indexes.
bool InSegment(const std::vector<std::pair<std::int64_t, std::int64_t>>& segments, std::size_t& cursor,
               std::int64_t index)
{
    while (cursor < segments.size() && segments[cursor].second < index)
        ++cursor;
    return cursor < segments.size() && segments[cursor].first <= index;
}

// A coefficient in sixths: 0, 1/2, 2/3, 1, 4/3 and their negatives are 0, 3, 4, 6, 8.
int Sixths(float k)
{
    return static_cast<int>(std::lround(static_cast<double>(k) * 6.0));
}

// The rebuilt sample of sources va and vb (neither missing) from the coefficients in sixths, not
// yet narrowed to 16 bits. It is the value the single-precision sum k1 * va + k2 * vb rounds to
// (halves away from zero): with halves the sum is exact; with thirds the exact value n / 6 lies at
// least 1/6 from a half while the two coefficients' and the sum's rounding errors stay below
// 1/150 for 16-bit sources, so both round to the same whole number.
inline int RebuiltValue(int k1, int k2, int va, int vb)
{
    const int n = k1 * va + k2 * vb;
    const unsigned magnitude = static_cast<unsigned>(n < 0 ? -n : n);
    const int rounded = static_cast<int>((magnitude + 3u) / 6u);
    return n < 0 ? -rounded : rounded;
}

// Where two sources overlap on the time axis: the first index in each and the number of samples.
struct Overlap
{
    std::int64_t iA = 0, iB = 0;
    std::size_t count = 0;
};

bool Align(const CDataChannel<short>& a, const CDataChannel<short>& b, Overlap& overlap)
{
    const std::int64_t nA = static_cast<std::int64_t>(a.m_samples.size());
    const std::int64_t nB = static_cast<std::int64_t>(b.m_samples.size());
    if (nA == 0 || nB == 0)
        return false;

    const std::int64_t sA = a.m_startOffset;
    const std::int64_t sB = b.m_startOffset;
    std::int64_t iA = 0, iB = 0;
    if (sB <= sA) {
        if (sA > sB + nB)
            return false;
        iB = sA - sB;
    } else {
        if (sB > sA + nA)
            return false;
        iA = sB - sA;
    }
    overlap.iA = iA;
    overlap.iB = iB;
    overlap.count = static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(nA - iA, nB - iB)));
    return true;
}

constexpr short Missing = CDataChannel<short>::MissingSample;

// Samples [from, to) of one target without branches (vector registers); non-zero when a value
// of a sample that is not missing leaves the 16-bit range.
inline int RebuildBlock(const short* pa, const short* pb, int k1, int k2, short* result, std::size_t from,
                        std::size_t to)
{
    int outOfRange = 0;
    for (std::size_t j = from; j < to; ++j) {
        const int va = pa[j], vb = pb[j];
        const int missing = (va == Missing) | (vb == Missing);
        const int value = RebuiltValue(k1, k2, va, vb);
        outOfRange |= (missing ^ 1) & ((value < -32768) | (value > 32767));
        result[j] = missing ? Missing : static_cast<short>(value);
    }
    return outOfRange;
}

// Every target (coefficients in sixths) from the same two sources in one pass, before the flat
// stretches: a block of each target in turn while the sources' block is in the cache. Each
// block is set to zero just before it is filled, and a day-long lead lies on large pages. Bit t
// of the result is set when a value of target t leaves the 16-bit range.
unsigned RebuildTargets(const short* pa, const short* pb, std::size_t count,
                        const std::vector<std::pair<int, int>>& sixths, std::vector<std::vector<short>>& targets)
{
    constexpr std::size_t Block = std::size_t{1} << 14;
    targets.assign(sixths.size(), std::vector<short>());
    // Every sample is written, so the pages are mapped in one call, on large pages where they can.
    for (auto& samples : targets) {
        Core::ReserveForWriting(samples, count);
        Core::MapForWriting(samples.data(), count * sizeof(short));
    }
    unsigned outOfRange = 0;
    for (std::size_t from = 0; from < count; from += Block) {
        const std::size_t to = std::min(count, from + Block);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            targets[t].resize(to);
            if (RebuildBlock(pa, pb, sixths[t].first, sixths[t].second, targets[t].data(), from, to))
                outOfRange |= 1u << t;
        }
    }
    return outOfRange;
}

using Segments = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Zero over the segments of one source (indexes of that source, which starts at `start` of the
// result), missing where a source sample is.
void ZeroFlat(std::vector<short>& samples, const short* pa, const short* pb, const Segments& segments,
              std::int64_t start)
{
    const std::int64_t count = static_cast<std::int64_t>(samples.size());
    short* result = samples.data();
    for (const auto& [first, last] : segments) {
        const std::int64_t from = std::max<std::int64_t>(first - start, 0);
        const std::int64_t to = std::min<std::int64_t>(last - start + 1, count);
        for (std::int64_t j = from; j < to; ++j)
            result[j] = (pa[j] == Missing || pb[j] == Missing) ? Missing : 0;
    }
}

bool ComputeSamples(const CDataChannel<short>& a, const CDataChannel<short>& b, Coefficients k,
                    std::int64_t flatLength, std::vector<short>& out)
{
    Overlap overlap;
    if (!Align(a, b, overlap))
        return false;
    const std::size_t count = overlap.count;
    const short* pa = a.m_samples.data() + overlap.iA;
    const short* pb = b.m_samples.data() + overlap.iB;
    const int k1 = Sixths(k.first), k2 = Sixths(k.second);

    // Every sample first, then the flat stretches; a value beyond 16 bits outside them sends the
    // run through the checked pass below.
    std::vector<std::vector<short>> targets;
    const bool outOfRange = RebuildTargets(pa, pb, count, {{k1, k2}}, targets) != 0;
    std::vector<short>& samples = targets.front();
    const Segments flatA = FlatSegments(a.m_samples, flatLength);
    const Segments flatB = FlatSegments(b.m_samples, flatLength);
    ZeroFlat(samples, pa, pb, flatA, overlap.iA);
    ZeroFlat(samples, pa, pb, flatB, overlap.iB);
    if (outOfRange) {
        // The first value beyond 16 bits outside a flat stretch throws; the samples before it stay.
        std::size_t cursorA = 0, cursorB = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const short va = pa[j], vb = pb[j];
            if (va == Missing || vb == Missing)
                continue;
            if (InSegment(flatA, cursorA, overlap.iA + static_cast<std::int64_t>(j)) ||
                InSegment(flatB, cursorB, overlap.iB + static_cast<std::int64_t>(j)))
                continue;
            try {
                boost::numeric_cast<short>(RebuiltValue(k1, k2, va, vb));
            } catch (...) {
                out.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(j));
                throw;
            }
        }
    }
    out = std::move(samples);
    return true;
}

// ReconstructLeads for the common case, when every target is one of III, aVR, aVL and aVF, absent
// and distinct, and I and II are present: each target would choose I and II, so both are read
// once for all. False, with the ECG untouched, for anything else, including a value out of range
// (the calls one by one then give the error where it arises).
bool ReconstructFromIAndII(CECG& ecg, const std::vector<LEAD_SPECIFICATION>& targets)
{
    using namespace LeadSpecification;
    const CDataChannel<short>* first = ecg.FindChannel(I);
    const CDataChannel<short>* second = ecg.FindChannel(II);
    if (!first || !second)
        return false;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const LEAD_SPECIFICATION target = targets[t];
        if ((target != III && target != AVR && target != AVL && target != AVF) || ecg.FindChannel(target) ||
            std::find(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(t), target) !=
                targets.begin() + static_cast<std::ptrdiff_t>(t))
            return false;
    }
    if (first->m_sampleRate != second->m_sampleRate || first->m_resolution != second->m_resolution)
        return false;
    Overlap overlap;
    if (!Align(*first, *second, overlap))
        return false;

    const auto& row = Table().at({I, II});
    std::vector<std::pair<int, int>> sixths;
    for (const LEAD_SPECIFICATION target : targets) {
        const Coefficients& k = row.at(target);
        sixths.emplace_back(Sixths(k.first), Sixths(k.second));
    }
    const short* pa = first->m_samples.data() + overlap.iA;
    const short* pb = second->m_samples.data() + overlap.iB;
    std::vector<std::vector<short>> samples;
    if (RebuildTargets(pa, pb, overlap.count, sixths, samples) != 0)
        return false;
    // The flat-segment length is one second at the rate of the ECG's first lead.
    const std::int64_t flatLength = ecg.GetSampleRate();
    const Segments flatA = FlatSegments(first->m_samples, flatLength);
    const Segments flatB = FlatSegments(second->m_samples, flatLength);
    const std::int32_t startOffset = std::max(first->m_startOffset, second->m_startOffset);
    const std::uint16_t resolution = first->m_resolution;
    const std::uint32_t rate = first->m_sampleRate;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        ZeroFlat(samples[t], pa, pb, flatA, overlap.iA);
        ZeroFlat(samples[t], pa, pb, flatB, overlap.iB);
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
        CDataChannel<short>* result = ecg.AddChannel(CLeadID(targets[t], ""), resolution, rate, 5000);
        result->m_samples = std::move(samples[t]);
        result->m_startOffset = startOffset;
    }
    return true;
}

} // namespace

CDataChannel<short>* ReconstructLead(CECG* ecg, LEAD_SPECIFICATION target, bool force, LEAD_SPECIFICATION firstSource,
                                     LEAD_SPECIFICATION secondSource)
{
    CDataChannel<short>* result = ecg->FindChannel(target);
    if (result) {
        if (!force)
            return result;
        result->m_samples.clear();
    }

    if (firstSource == LeadSpecification::UNKNOWN)
        firstSource = ChooseSource(*ecg, target, secondSource);
    if (secondSource == LeadSpecification::UNKNOWN)
        secondSource = ChooseSource(*ecg, target, firstSource);

    const CDataChannel<short>* first = ecg->FindChannel(firstSource);
    const CDataChannel<short>* second = ecg->FindChannel(secondSource);
    if (!first)
        throw Error("Source lead %s is not available", LeadName(firstSource));
    if (!second)
        throw Error("Source lead %s is not available", LeadName(secondSource));
    if (first->m_sampleRate != second->m_sampleRate)
        throw std::runtime_error("Source leads have different sample rates");
    if (first->m_resolution != second->m_resolution)
        throw std::runtime_error("Source leads have different resolution");

    const CoefficientTable& table = Table();
    Coefficients k;
    const std::map<LEAD_SPECIFICATION, Coefficients>* targets = nullptr;
    bool swapped = false;
    if (auto it = table.find({firstSource, secondSource}); it != table.end()) {
        targets = &it->second;
    } else if (auto back = table.find({secondSource, firstSource}); back != table.end()) {
        targets = &back->second;
        swapped = true;
    } else {
        throw Error("Cannot reconstruct lead %s from %s and %s", LeadName(target), LeadName(firstSource),
                    LeadName(secondSource));
    }
    const auto entry = targets->find(target);
    if (entry == targets->end())
        throw Error("Cannot reconstruct lead %s", LeadName(target));
    k = swapped ? Coefficients{entry->second.second, entry->second.first} : entry->second;

    // The flat-segment length is one second at the rate of the ECG's first lead.
    const std::int64_t flatLength = ecg->GetSampleRate();

    if (result) {
        result->m_samples.clear();
        result->m_resolution = first->m_resolution;
        if (first->m_sampleRate != result->m_sampleRate && first->m_sampleRate != 0)
            result->m_sampleRate = first->m_sampleRate;
    } else {
        result = ecg->AddChannel(CLeadID(target, ""), first->m_resolution, first->m_sampleRate, 5000);
    }

    std::vector<short> samples;
    samples.reserve(5000);
    bool computed = false;
    try {
        computed = ComputeSamples(*first, *second, k, flatLength, samples);
    } catch (...) {
        result->m_samples = std::move(samples);
        throw;
    }
    if (!computed)
        throw std::runtime_error("Source leads have not sincronized samples .");
    result->m_samples = std::move(samples);
    result->m_startOffset = std::max(first->m_startOffset, second->m_startOffset);
    return result;
}

void ReconstructLeads(CECG* ecg, const std::vector<LEAD_SPECIFICATION>& targets)
{
    if (ReconstructFromIAndII(*ecg, targets))
        return;
    for (const LEAD_SPECIFICATION target : targets)
        ReconstructLead(ecg, target, false, LeadSpecification::UNKNOWN, LeadSpecification::UNKNOWN);
}

} // namespace ZEVO::SignalAnalysis
