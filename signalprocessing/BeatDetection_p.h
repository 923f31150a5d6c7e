#pragma once

#include "signalprocessing/BeatDetection.h"
#include "core/VectorDecoding.h"
#include "signalprocessing/MedianHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ZEVO::Median {

// For each beat b, whether the median of its column of shape correlations lies below 0.8. The column
// holds, for every lead and every beat i whose window (0.5 s from a third of it before the beat) is
// valid in that lead, Pearson's r of the windows of i and b, or 1.0 where b's window is not valid
// there; r is symmetric, so it is b's own row against every valid window. No valid window anywhere:
// false. A beat is settled as soon as more than half of its column lies on one side of 0.8.
// progress, when given, follows the comparisons (ShapeProgress).
std::vector<bool> DeviatingShapes(const BeatList& beats, const LeadList& leads, int sampleRate,
                                  const ShapeProgress& progress = {});

// Classes the beats whose shape deviates (DeviatingShapes) by their RR neighbourhood: 1 after a
// short or before a long interval, with its class-0 neighbours -1; else 2.
void ClassifyShapes(BeatList& beats, const LeadList& leads, int sampleRate, const ShapeProgress& progress = {});

// The clusters of the QRS positions of all leads, in list order. A position joins the first
// cluster, in list order, whose centre (median of its members + 0.5) lies within the tolerance;
// otherwise it opens a cluster of its own, placed after every cluster whose centre lies below it.
// A list scan records the centre of each cluster it passes (`stored`); merging and the beats work
// with those recorded centres, so they are kept as a scan from the front would leave them: a
// cluster that changed after the last scan that passed it keeps its earlier centre, a new one 0.
// While the centres ascend along the list (as they do unless positions come in disorder), the
// cluster a position joins is found by bisection.
class ClusterList
{
public:
    explicit ClusterList(double tolerance) : m_tolerance(tolerance) {}

    void Add(std::uint32_t p)
    {
        const std::size_t n = m_clusters.size();
        const auto takes = [&](const Cluster& c) {
            return static_cast<double>(c.centre) - m_tolerance < p && p < static_cast<double>(c.centre) + m_tolerance;
        };
        std::size_t joined = n;
        std::size_t below = 0;
        if (m_descents == 0) {
            const auto first = std::partition_point(m_clusters.begin(), m_clusters.end(), [&](const Cluster& c) {
                return !(p < static_cast<double>(c.centre) + m_tolerance);
            });
            if (first != m_clusters.end() && takes(*first))
                joined = static_cast<std::size_t>(first - m_clusters.begin());
            else
                below = static_cast<std::size_t>(
                    std::partition_point(m_clusters.begin(), m_clusters.end(),
                                         [&](const Cluster& c) { return c.centre < static_cast<float>(p); })
                    - m_clusters.begin());
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                if (takes(m_clusters[i])) {
                    joined = i;
                    break;
                }
                if (m_clusters[i].centre < static_cast<float>(p))
                    ++below;
            }
        }
        // The scan recorded every centre up to the cluster that took p (all when none did).
        const std::size_t scanned = joined < n ? joined : n - 1;
        while (!m_lagging.empty() && m_lagging.back() <= scanned) {
            Cluster& c = m_clusters[m_lagging.back()];
            c.stored = c.centre;
            m_lagging.pop_back();
        }
        if (joined < n) {
            Cluster& c = m_clusters[joined];
            m_descents -= Descends(joined - 1) + Descends(joined);
            c.members.push_back(p);
            c.centre = MedianOfPositions(static_cast<int>(c.members.size()), c.members.data()) + 0.5f;
            m_descents += Descends(joined - 1) + Descends(joined);
            m_lagging.push_back(joined);
        } else {
            m_descents -= Descends(below - 1);
            Cluster c;
            c.members.push_back(p);
            c.centre = MedianOfPositions(1, &p) + 0.5f;
            m_clusters.insert(m_clusters.begin() + static_cast<std::ptrdiff_t>(below), std::move(c));
            m_descents += Descends(below - 1) + Descends(below);
            m_lagging.push_back(below);
        }
    }

    // Neighbours whose centres (the next one's as recorded now, the earlier one's as recorded
    // before) lie within the tolerance are joined, the later into the earlier; the survivor keeps
    // its recorded centre. Afterwards `visit(recorded centre, member count)` is called per cluster.
    template <class Visit>
    void MergeAndVisit(Visit visit)
    {
        std::size_t last = 0;
        for (std::size_t i = 1; i < m_clusters.size(); ++i) {
            Cluster& c = m_clusters[i];
            c.stored = c.centre;
            Cluster& survivor = m_clusters[last];
            if (c.stored < survivor.stored + m_tolerance) {
                survivor.members.insert(survivor.members.end(), c.members.begin(), c.members.end());
            } else if (++last != i) {
                m_clusters[last] = std::move(c);
            }
        }
        if (!m_clusters.empty())
            m_clusters.resize(last + 1);
        for (const Cluster& c : m_clusters)
            visit(c.stored, c.members.size());
    }

private:
    struct Cluster {
        std::vector<std::uint32_t> members;
        float centre = 0.0f; // median of the members + 0.5
        float stored = 0.0f; // as the last scan that passed recorded it
    };

    // 1 when cluster i's centre lies above that of the next cluster (0 for i = -1).
    int Descends(std::size_t i) const
    {
        return i < m_clusters.size() && i + 1 < m_clusters.size() && m_clusters[i].centre > m_clusters[i + 1].centre
                   ? 1
                   : 0;
    }

    double m_tolerance;
    std::vector<Cluster> m_clusters;
    std::vector<std::size_t> m_lagging; // clusters whose recorded centre lags, the lowest index last
    std::size_t m_descents = 0;
};

// Where the median of one beat's correlations lies against 0.8: the values on either side (as
// floats, the precision of the median) and the nearest of each side.
struct ShapeTally {
    std::size_t below = 0, above = 0;
    double highestBelow = -HUGE_VAL, lowestAbove = HUGE_VAL;
    bool exact = true; // false once a value was counted by its side alone

    void Add(double r)
    {
        if (static_cast<float>(r) < 0.8f) {
            ++below;
            highestBelow = std::max(highestBelow, r);
        } else {
            ++above;
            lowestAbove = std::min(lowestAbove, r);
        }
    }
    // More than half of all `count` values on one side fixes the side of the median.
    bool Settled(std::size_t count) const { return below > count / 2 || above > count / 2; }
    // Whether the median of all `count` values, as a float, lies below 0.8: the middle value, or
    // the mean of the two middle ones, which are the nearest values on either side when the
    // sides are equal (and known only when every value was added whole).
    bool Deviates(std::size_t count) const
    {
        if (count == 0)
            return false;
        if (Settled(count))
            return below > count / 2;
        return static_cast<float>((highestBelow + lowestAbove) * 0.5) < 0.8f;
    }
};

// The windows of one lead and what Pearson's r of any of them with another window of the same
// length takes, computed as the library's correlation routine computes r: deviations from each
// window's mean, their sums of squares and of products, each accumulated in window order.
class CorrelationWindows
{
public:
    CorrelationWindows(const std::vector<const short*>& windows, int length)
        : m_windows(windows), m_length(length), m_means(windows.size()), m_squares(windows.size())
    {
        for (std::size_t b = 0; b < m_windows.size(); ++b)
            Describe(m_windows[b], m_means[b], m_squares[b]);
    }

    std::size_t Count() const { return m_windows.size(); }

    // r between `window` and window j, one pair alone.
    double Exact(const short* window, std::size_t j) const
    {
        double mean = 0.0, squares = 0.0;
        Describe(window, mean, squares);
        const short* other = m_windows[j];
        double sum = 0.0;
        for (int k = 0; k < m_length; ++k)
            sum += (window[k] - mean) * (other[k] - m_means[j]);
        return Ratio(sum, squares, m_squares[j]);
    }

protected:
    void Describe(const short* x, double& mean, double& squares) const
    {
        mean = 0.0;
        for (int k = 0; k < m_length; ++k)
            mean += x[k];
        mean /= m_length;
        squares = 0.0;
        for (int k = 0; k < m_length; ++k) {
            const double deviation = x[k] - mean;
            squares += deviation * deviation;
        }
    }

    static double Ratio(double sum, double squares, double otherSquares)
    {
        return sum / (std::sqrt(squares * otherSquares) + Tiny);
    }

    static constexpr double Tiny = 1.0e-20;

    std::vector<const short*> m_windows;
    int m_length;
    std::vector<double> m_means;
    std::vector<double> m_squares;
};

// The wide routines below are built once per vector width, and the widest the processor has is
// taken when they are called (Core::VectorUnits).
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_PATHS 1
#define WIDE_AVX512F __attribute__((target("avx512f")))
#define WIDE_X86_64_V4 __attribute__((target("arch=x86-64-v4")))
#define WIDE_AVX2 __attribute__((target("avx2")))
#else
#define WIDE_PATHS 0
#endif

// r of a window with all the windows at once.
class WindowCorrelations : public CorrelationWindows
{
public:
    WindowCorrelations(const std::vector<const short*>& windows, int length) : CorrelationWindows(windows, length)
    {
        // The deviations lie in groups of up to Group windows, sample by sample: group g holds, for
        // each k, the k-th deviation of each of its windows (the last group padded to a multiple
        // of eight with zeros).
        const std::size_t count = Count();
        for (std::size_t first = 0; first < count; first += Group)
            m_widths.push_back(static_cast<int>(std::min(Group, (count - first + 7) / 8 * 8)));
        std::size_t size = 0;
        for (int width : m_widths)
            size += static_cast<std::size_t>(width) * static_cast<std::size_t>(length);
        m_deviations.assign(size, 0.0);
        for (std::size_t b = 0; b < count; ++b) {
            const std::size_t group = b / Group;
            const int width = m_widths[group];
            double* deviations = &m_deviations[group * Group * static_cast<std::size_t>(length)] + b % Group;
            for (int k = 0; k < length; ++k)
                deviations[static_cast<std::size_t>(k) * width] = m_windows[b][k] - m_means[b];
        }
    }

    // r between `window` (of the same length) and each of the windows, in their order, into `out`.
    // Each sum runs over k in order; a group of windows is summed at once in vector registers,
    // the widest that the processor has; the sums and products are the same either way.
    void Against(const short* window, std::vector<double>& out) const
    {
#if WIDE_PATHS
        const Core::VectorUnits& units = Core::VectorUnits::OfProcessor();
        if (units.avx512f)
            return AgainstAvx512f(window, out);
        if (units.avx2)
            return AgainstAvx2(window, out);
#endif
        AgainstOn(window, out);
    }

private:
    static constexpr std::size_t Group = 32;

#if WIDE_PATHS
    WIDE_AVX512F void AgainstAvx512f(const short* window, std::vector<double>& out) const { AgainstOn(window, out); }
    WIDE_AVX2 void AgainstAvx2(const short* window, std::vector<double>& out) const { AgainstOn(window, out); }
#endif

    // Compiled into each vector path.
    __attribute__((always_inline)) inline void AgainstOn(const short* window, std::vector<double>& out) const
    {
        double mean = 0.0, squares = 0.0;
        Describe(window, mean, squares);
        const std::size_t count = Count();
        out.resize(count);
        const double* deviations = m_deviations.data();
        for (std::size_t group = 0; group < m_widths.size(); ++group) {
            const int width = m_widths[group];
            double sums[Group];
            switch (width / 8) {
            case 1: Sums<8>(window, mean, deviations, sums); break;
            case 2: Sums<16>(window, mean, deviations, sums); break;
            case 3: Sums<24>(window, mean, deviations, sums); break;
            default: Sums<32>(window, mean, deviations, sums); break;
            }
            deviations += static_cast<std::size_t>(width) * static_cast<std::size_t>(m_length);
            const std::size_t first = group * Group;
            for (std::size_t j = 0; j < std::min(Group, count - first); ++j)
                out[first + j] = Ratio(sums[j], squares, m_squares[first + j]);
        }
    }

    // The sums of products of the window's deviations with those of one group of Width windows,
    // kept in registers over the whole window.
    template <int Width>
    __attribute__((always_inline)) inline void Sums(const short* window, double mean, const double* deviations,
                                                    double* sums) const
    {
        double sum[Width] = {};
        for (int k = 0; k < m_length; ++k) {
            const double deviation = window[k] - mean;
            const double* row = deviations + static_cast<std::size_t>(k) * Width;
            for (int j = 0; j < Width; ++j)
                sum[j] += deviation * row[j];
        }
        for (int j = 0; j < Width; ++j)
            sums[j] = sum[j];
    }

    std::vector<int> m_widths;        // windows per group, padded
    std::vector<double> m_deviations; // per group: [k][window of the group]
};

// On which side of 0.8 the r of a window with each of the windows lies, once rounded to a float
// as the shape classification rounds it. The sums of the samples, of their squares and of their
// products are whole numbers and are summed exactly in integer vector registers; r follows from
// them up to a few units in the last place, while r as the correlation routine computes it
// differs from the exact value by less than (2 n + 10) units of double rounding (n the window
// length: the rounding of the means, deviations, products and sums, bounded through Cauchy's
// inequality by the sums of squares). Only a pair whose r lies within a wide margin of 0.8 is
// computed the routine's way.
class WindowSides : public CorrelationWindows
{
public:
    WindowSides(const std::vector<const short*>& windows, int length)
        : CorrelationWindows(windows, length)
        , m_sums(Count())
        , m_stride((static_cast<std::size_t>(std::max(length, 0)) + Lanes - 1) / Lanes * Lanes)
        , m_padded(Count() * m_stride, 0)
    {
        for (std::size_t j = 0; j < Count(); ++j) {
            m_sums[j] = Sums::Of(m_windows[j], length);
            std::copy(m_windows[j], m_windows[j] + length, m_padded.begin() + static_cast<std::ptrdiff_t>(j * m_stride));
        }
    }

    // Counts the r of window i with each window j from i on by its side, in the tallies of both
    // (once where j is i): tallies[k] is the tally of window k's beat. A pair whose two tallies are
    // both settled (more than half of `total` values on one side; never when `total` is 0) is
    // skipped. r is symmetric, so the rows of all windows in turn give each beat its whole column,
    // each pair computed once.
    void RowSides(std::size_t i, ShapeTally* const* tallies, std::size_t total = 0) const
    {
#if WIDE_PATHS
        const Core::VectorUnits& units = Core::VectorUnits::OfProcessor();
        if (units.x86_64_v4)
            return RowSidesX86_64_v4(i, tallies, total);
        if (units.avx2)
            return RowSidesAvx2(i, tallies, total);
#endif
        RowSidesOn(i, tallies, total);
    }

private:
#if WIDE_PATHS
    WIDE_X86_64_V4 void RowSidesX86_64_v4(std::size_t i, ShapeTally* const* tallies, std::size_t total) const
    {
        RowSidesOn(i, tallies, total);
    }
    WIDE_AVX2 void RowSidesAvx2(std::size_t i, ShapeTally* const* tallies, std::size_t total) const
    {
        RowSidesOn(i, tallies, total);
    }
#endif

    // Compiled into each vector path. The row's own counts stay in a copy until the row ends.
    __attribute__((always_inline)) inline void RowSidesOn(std::size_t i, ShapeTally* const* tallies,
                                                          std::size_t total) const
    {
        const std::size_t settled = total > 0 ? total / 2 : SIZE_MAX;
        const auto open = [settled](const ShapeTally& t) { return t.below <= settled && t.above <= settled; };
        const short* window = Padded(i);
        const Sums& own = m_sums[i];
        ShapeTally mine = *tallies[i];
        double r = 0.0;
        if (open(mine))
            Credit(mine, PairSide(window, own, i, r), r);
        for (std::size_t j = i + 1; j < Count(); ++j) {
            ShapeTally& theirs = *tallies[j];
            if (!open(mine) && !open(theirs))
                continue;
            const Side side = PairSide(window, own, j, r);
            Credit(mine, side, r);
            Credit(theirs, side, r);
        }
        *tallies[i] = mine;
    }

    // The largest r that rounds to a float below 0.8 lies between the float before 0.8 and 0.8;
    // r at least Margin below it, or above it, is surely on that side.
    static constexpr double Margin = 1.0e-8;
    static constexpr double Boundary =
        (static_cast<double>(0.8f) + std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.8f) - 1)) / 2.0;
    static constexpr double BelowSurely = (Boundary - Margin) * (Boundary - Margin);
    static constexpr double AboveSurely = (Boundary + Margin) * (Boundary + Margin);

    // A window's sum, sum of squares, n times its sum of squared deviations, largest magnitude.
    struct Sums {
        std::int64_t sum = 0, squares = 0, spread = 0, largest = 0;
        static Sums Of(const short* x, int length)
        {
            Sums s;
            for (int k = 0; k < length; ++k) {
                s.sum += x[k];
                s.squares += x[k] * x[k];
                s.largest = std::max<std::int64_t>(s.largest, x[k] < 0 ? -x[k] : x[k]);
            }
            s.spread = length * s.squares - s.sum * s.sum;
            return s;
        }
    };

    enum class Side { Below, Above, Value };

    // The side of the r of `window` (its sums `own`, zero-padded to the stride) with window j, or
    // Value with r itself where it lies near 0.8 or a window is flat.
    __attribute__((always_inline)) inline Side PairSide(const short* window, const Sums& own, std::size_t j,
                                                        double& r) const
    {
        const Sums& other = m_sums[j];
        // A flat window has deviations of exactly 0, and r = 0.
        if (own.spread == 0 || other.spread == 0) {
            r = 0.0;
            return Side::Value;
        }
        const short* y = Padded(j);
        const std::int64_t n = m_length;
        std::int64_t products = 0;
        // The padding adds zeros: the whole stride is summed, in whole vector registers.
        if (n * own.largest * other.largest < (std::int64_t{1} << 31)) {
            std::int32_t sum = 0;
            for (std::size_t k = 0; k < m_stride; ++k)
                sum += window[k] * y[k];
            products = sum;
        } else {
            for (std::size_t k = 0; k < m_stride; ++k)
                products += window[k] * y[k];
        }
        // r = c / sqrt(spreads); its side from c^2 against the spreads, without the root.
        const double c = static_cast<double>(n * products - own.sum * other.sum);
        const double spreads = static_cast<double>(own.spread) * static_cast<double>(other.spread);
        const bool surelyBelow = c <= 0.0 || c * c < BelowSurely * spreads;
        const bool surelyAbove = c > 0.0 && c * c > AboveSurely * spreads;
        if (!surelyBelow && !surelyAbove) [[unlikely]] {
            r = Exact(window, j);
            return Side::Value;
        }
        return surelyAbove ? Side::Above : Side::Below;
    }

    // Counted without branches where the side is known: the sides of neighbouring pairs follow no
    // pattern.
    __attribute__((always_inline)) static inline void Credit(ShapeTally& tally, Side side, double r)
    {
        tally.below += side == Side::Below;
        tally.above += side == Side::Above;
        if (side == Side::Value) [[unlikely]]
            tally.Add(r);
        else
            tally.exact = false;
    }

    const short* Padded(std::size_t j) const { return m_padded.data() + j * m_stride; }

    // Samples summed at once in the widest vector registers.
    static constexpr std::size_t Lanes = 32;

    std::vector<Sums> m_sums;
    std::size_t m_stride;        // window length rounded up to whole vector registers
    std::vector<short> m_padded; // the windows, each zero-padded to the stride
};

} // namespace ZEVO::Median

#undef WIDE_PATHS
#undef WIDE_AVX512F
#undef WIDE_X86_64_V4
#undef WIDE_AVX2
