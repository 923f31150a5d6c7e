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

bool ComputeSamples(const CDataChannel<short>& a, const CDataChannel<short>& b, Coefficients k,
                    std::int64_t flatLength, std::vector<short>& out)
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
    const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(nA - iA, nB - iB)));
    const short* pa = a.m_samples.data() + iA;
    const short* pb = b.m_samples.data() + iB;
    const int k1 = Sixths(k.first), k2 = Sixths(k.second);

    // Every sample in one pass without branches (vector registers), then the flat stretches; a
    // value beyond 16 bits outside them sends the run through the checked pass below. A day-long
    // lead is written a block at a time, each block set to zero just before it is filled while it
    // is in the cache, on large pages.
    constexpr short Missing = CDataChannel<short>::MissingSample;
    constexpr std::size_t Block = std::size_t{1} << 14;
    std::vector<short> samples;
    samples.reserve(count);
    Core::AdviseLargePages(samples.data(), count * sizeof(short));
    int outOfRange = 0;
    for (std::size_t from = 0; from < count; from += Block) {
        const std::size_t to = std::min(count, from + Block);
        samples.resize(to);
        short* result = samples.data();
        for (std::size_t j = from; j < to; ++j) {
            const int va = pa[j], vb = pb[j];
            const int missing = (va == Missing) | (vb == Missing);
            const int value = RebuiltValue(k1, k2, va, vb);
            outOfRange |= (missing ^ 1) & ((value < -32768) | (value > 32767));
            result[j] = missing ? Missing : static_cast<short>(value);
        }
    }
    short* result = samples.data();
    const auto flatA = FlatSegments(a.m_samples, flatLength);
    const auto flatB = FlatSegments(b.m_samples, flatLength);
    // Indexes of a segment of one source, moved to indexes of the result and clipped to it.
    const auto zero = [&](const std::vector<std::pair<std::int64_t, std::int64_t>>& segments, std::int64_t start) {
        for (const auto& [first, last] : segments) {
            const std::int64_t from = std::max<std::int64_t>(first - start, 0);
            const std::int64_t to = std::min<std::int64_t>(last - start + 1, static_cast<std::int64_t>(count));
            for (std::int64_t j = from; j < to; ++j)
                result[j] = (pa[j] == Missing || pb[j] == Missing) ? Missing : 0;
        }
    };
    zero(flatA, iA);
    zero(flatB, iB);
    if (outOfRange) {
        // The first value beyond 16 bits outside a flat stretch throws; the samples before it stay.
        std::size_t cursorA = 0, cursorB = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const short va = pa[j], vb = pb[j];
            if (va == Missing || vb == Missing)
                continue;
            if (InSegment(flatA, cursorA, iA + static_cast<std::int64_t>(j)) ||
                InSegment(flatB, cursorB, iB + static_cast<std::int64_t>(j)))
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

} // namespace ZEVO::SignalAnalysis
