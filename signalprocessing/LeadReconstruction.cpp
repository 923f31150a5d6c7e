#include "signalprocessing/LeadReconstruction.h"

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
    std::int64_t runStart = 0;
    for (std::int64_t j = 1; j <= n; ++j) {
        if (j == n || x[j] != x[runStart]) {
            const std::int64_t length = j - runStart;
            if (length >= minimum)
                segments.emplace_back(j - length - 1, j);
            runStart = j;
        }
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

bool ComputeSamples(const CDataChannel<short>& a, const CDataChannel<short>& b, Coefficients k,
                    std::int64_t flatLength, std::vector<short>& out)
{
    const std::int64_t nA = static_cast<std::int64_t>(a.m_samples.size());
    const std::int64_t nB = static_cast<std::int64_t>(b.m_samples.size());
    if (nA == 0 || nB == 0)
        return false;
    const auto flatA = FlatSegments(a.m_samples, flatLength);
    const auto flatB = FlatSegments(b.m_samples, flatLength);
    const bool anyFlat = !flatA.empty() || !flatB.empty();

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

    constexpr short Missing = CDataChannel<short>::MissingSample;
    std::size_t cursorA = 0, cursorB = 0;
    for (; iA < nA && iB < nB; ++iA, ++iB) {
        const short va = a.m_samples[iA];
        const short vb = b.m_samples[iB];
        if (va == Missing || vb == Missing) {
            out.push_back(Missing);
            continue;
        }
        if (anyFlat && (InSegment(flatA, cursorA, iA) || InSegment(flatB, cursorB, iB))) {
            out.push_back(0);
            continue;
        }
        const float value = static_cast<float>(static_cast<double>(k.first) * va + static_cast<double>(k.second) * vb);
        out.push_back(boost::numeric_cast<short>(std::round(value)));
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

} // namespace ZEVO::SignalAnalysis
