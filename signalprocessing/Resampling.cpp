/*
 * Converts a whole ECG model to another sample rate or amplitude resolution. A plan function walks
 * annotations and leads, calls itself for each median, works out the new values and queues a
 * closure that stores them. Apply runs that queue only after the whole plan has returned, so an
 * exception while planning leaves the model untouched. New samples come from InterpolateLead,
 * which drives one Interpolator in blocks of eight and then singly for the rest. The Interpolator
 * fills its kernel rows on first use, so even sampling changes its state and one instance must not
 * serve two threads.
 */
#include "signalprocessing/Resampling.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace ZEVO::SignalAnalysis {

namespace {

constexpr short Missing = CDataChannel<short>::MissingSample;

// Changes computed in full before the first of them is applied; applying cannot fail.
using Commits = std::vector<std::function<void()>>;

// Halves away from zero, applied to a value first rounded to single precision.
float RoundSingle(float v)
{
    return std::round(v);
}

short ToSample(float v)
{
    // Rounding has to come first because the cast alone would truncate: 2.5 becomes 3 and -2.5
    // becomes -3. A result outside the range of short throws instead of wrapping, which abandons
    // the plan before anything was stored.
    return boost::numeric_cast<short>(RoundSingle(v));
}

template <class Visit>
void ForEachAnnotation(const CECG& ecg, Visit visit)
{
    for (const auto& set : ecg.m_annotationSets) {
        // A null set ends the list, whereas a null annotation inside a set is merely skipped.
        if (!set)
            break;
        for (auto it = set->begin(); it != set->end(); ++it) {
            if (*it)
                visit(**it);
        }
    }
}

// sin(h) / h with h = pi * (u - m), 0 replaced by 1e-6.
double Sinc(double h)
{
    // At the centre the quotient would be 0 / 0, a NaN that spoils the whole sum; the tiny
    // argument gives 1 to about twelve decimals.
    if (h == 0.0)
        h = 1e-6;
    return std::sin(h) / h;
}

// Computes output i as the sum of the input samples within m_c of position g = r * i / R, each
// weighted by the sinc of its distance. The weights depend only on the remainder of r * i by R, so
// few distinct rows serve a whole lead: from 500 to 360 Hz the gcd is 20, which leaves 18 rows of
// 133 weights.
class Interpolator
{
public:
    Interpolator(const std::vector<short>& x, std::uint32_t r, std::uint32_t R)
        : m_x(x), m_r(r), m_R(R), m_c(static_cast<std::int64_t>(r / 10)), m_last(static_cast<std::int64_t>(x.size()) - 1)
    {
        m_hasMissing = std::find(x.begin(), x.end(), Missing) != x.end();
        const std::uint64_t g = std::gcd<std::uint64_t, std::uint64_t>(r, R);
        m_phases = R / g;
        m_gcd = g;
        const std::uint64_t width = 2 * (m_c + Margin) + 1;
        // The limit keeps the table to 4194304 doubles, 32 MiB. Above it m_kernel stays empty and
        // each weight is evaluated directly.
        if (m_phases * width <= MaxKernelEntries)
            m_kernel.assign(m_phases * width, 0.0);
        m_kernelReady.assign(m_kernel.empty() ? 0 : m_phases, false);
    }

    // The input position of output i (single precision, as the stored results were computed)
    // and, for the usual case of an interior position in a lead without missing samples and a
    // kernel at hand, the kernel row aligned so that term k of the window is row[k].
    struct Position {
        std::int64_t g;
        const double* row; // null: evaluate term by term
    };

    Position Locate(std::uint64_t i)
    {
        const float product = static_cast<float>(static_cast<double>(m_r) * static_cast<double>(i));
        const std::int64_t g = static_cast<std::int64_t>(static_cast<float>(product / static_cast<float>(m_R)));
        // A window that crosses an end of the lead, or a lead with missing samples, needs mirrored
        // indexes, and those are handled only in Sample.
        if (m_kernel.empty() || m_hasMissing || g - m_c < 0 || g + m_c > m_last)
            return {g, nullptr};
        const std::uint64_t scaled = static_cast<std::uint64_t>(m_r) * i;
        // The integer quotient is exact while g went through single precision, so the two can
        // differ. The row is shifted by that difference d, and Margin spare weights on each side
        // leave room for the shift.
        const std::int64_t d = static_cast<std::int64_t>(scaled / m_R) - g;
        if (d < -Margin || d > Margin)
            return {g, nullptr};
        return {g, Kernel(scaled % m_R) + (m_c + Margin - d)};
    }

    // Eight outputs at a time: eight independent sums, each still added in window order.
    void SampleBlock(std::uint64_t first, short* out)
    {
        constexpr int Lanes = 8;
        Position p[Lanes];
        bool fast = true;
        for (int s = 0; s < Lanes; ++s) {
            p[s] = Locate(first + s);
            fast = fast && p[s].row;
        }
        // One output without a row sends the whole block to Sample. That method adds the same
        // rounded terms in the same order, so the choice of path does not depend on the result
        // wanted.
        if (!fast) {
            for (int s = 0; s < Lanes; ++s)
                out[s] = Sample(first + s);
            return;
        }
        // The terms first (independent products, vectorisable), lane-interleaved so that the
        // eight running sums below advance together.
        const std::int64_t width = 2 * m_c + 1;
        // The buffer is a member so that later blocks reuse its storage.
        m_terms.resize(static_cast<std::size_t>(width) * Lanes);
        float* terms = m_terms.data();
        for (int s = 0; s < Lanes; ++s) {
            const short* x = m_x.data() + p[s].g - m_c;
            // This pointer is the table row plus Margin - d. With d between -Margin and Margin,
            // all 2 * m_c + 1 weights read from here lie inside the row.
            const double* w = p[s].row - m_c;
            for (std::int64_t k = 0; k < width; ++k)
                terms[k * Lanes + s] = static_cast<float>(x[k] * w[k]);
        }
        float sum[Lanes] = {};
        // The order of k matters: single-precision sums depend on the order of addition, and
        // Sample adds from the lowest index upwards too.
        for (std::int64_t k = 0; k < width; ++k) {
            for (int s = 0; s < Lanes; ++s)
                sum[s] += terms[k * Lanes + s];
        }
        for (int s = 0; s < Lanes; ++s)
            out[s] = ToSample(sum[s]);
    }

    short Sample(std::uint64_t i)
    {
        // The input position in single precision, as the stored results were computed.
        const float product = static_cast<float>(static_cast<double>(m_r) * static_cast<double>(i));
        const std::int64_t g = static_cast<std::int64_t>(static_cast<float>(product / static_cast<float>(m_R)));
        const std::uint64_t scaled = static_cast<std::uint64_t>(m_r) * i;
        const std::int64_t exact = static_cast<std::int64_t>(scaled / m_R);
        const std::uint64_t phase = scaled % m_R;
        const std::int64_t d = exact - g;

        const double* kernel = nullptr;
        if (!m_kernel.empty() && d >= -Margin && d <= Margin)
            kernel = Kernel(phase);

        // When the whole window lies in a lead without gaps, Reflect would return each index
        // unchanged, so the call is skipped.
        const bool inside = g - m_c >= 0 && g + m_c <= m_last && !m_hasMissing;
        float sum = 0.0f;
        for (std::int64_t k = -m_c; k <= m_c; ++k) {
            const std::int64_t j = g + k;
            const std::int64_t index = inside ? j : Reflect(g, j);
            double w;
            if (kernel) {
                // h / pi = r i / R - j = phase / R + d - k.
                w = kernel[k - d + m_c + Margin];
            } else {
                w = Sinc(Pi * m_r * (static_cast<double>(i) / m_R - static_cast<double>(j) / m_r));
            }
            sum += static_cast<float>(m_x[index] * w);
        }
        // The output is missing exactly when the input sample at g is. Returning before ToSample
        // also means that a sum about to be discarded cannot throw.
        if (m_x[std::clamp<std::int64_t>(g, 0, m_last)] == Missing)
            return Missing;
        return ToSample(sum);
    }

private:
    static constexpr std::int64_t Margin = 16;
    static constexpr std::uint64_t MaxKernelEntries = 1u << 22;
    static inline const double Pi = 4.0 * std::atan(1.0);

    // Beyond the end the index mirrors at g; a negative index or a missing sample takes the
    // mirrored one. Mirrored indexes are kept inside the signal.
    std::int64_t Reflect(std::int64_t g, std::int64_t j) const
    {
        // With m_last = 99 and g = 98, j = 101 reads sample 95; with g = 2, j = -3 reads sample 7.
        // In a lead shorter than the window the mirrored index can fall outside as well, hence the
        // final clamp.
        std::int64_t index = j > m_last ? 2 * g - j : j;
        if (index < 0 || index > m_last || m_x[index] == Missing)
            index = 2 * g - j;
        return std::clamp<std::int64_t>(index, 0, m_last);
    }

    const double* Kernel(std::uint64_t phase)
    {
        // Remainders of r * i by R are multiples of the gcd, so this division numbers the rows
        // without holes. From 500 to 360 Hz, output 1 has remainder 140 and uses row 7.
        const std::uint64_t p = phase / m_gcd;
        const std::int64_t width = 2 * (m_c + Margin) + 1;
        double* row = m_kernel.data() + p * width;
        if (!m_kernelReady[p]) {
            const double u = static_cast<double>(phase) / m_R;
            for (std::int64_t m = -(m_c + Margin); m <= m_c + Margin; ++m)
                row[m + m_c + Margin] = Sinc(Pi * (u - static_cast<double>(m)));
            m_kernelReady[p] = true;
        }
        return row;
    }

    // Held by reference: the input vector must outlive the interpolator and stay unchanged, since
    // m_hasMissing and m_last were taken from it once.
    const std::vector<short>& m_x;
    // Kept in 64 bits so that the product with an output index does not overflow.
    std::uint64_t m_r, m_R;
    std::int64_t m_c, m_last;
    bool m_hasMissing = false;
    std::uint64_t m_phases = 0, m_gcd = 1;
    std::vector<double> m_kernel;
    std::vector<bool> m_kernelReady;
    std::vector<float> m_terms;
};

// Queues the move to rate R. Annotation times scale by the rate of the ECG as a whole, while each
// lead scales by its own, so a lead already at R is left alone.
void PlanResample(CECG& ecg, std::uint32_t R, Commits& commits)
{
    const std::uint32_t r0 = ecg.GetSampleRate();
    if (r0 != R) {
        ForEachAnnotation(ecg, [&](CECGAnnotation& a) {
            float x1 = a.x1, x2 = a.x2;
            if (!std::isnan(x1))
                x1 = RoundSingle(x1 / static_cast<float>(r0) * static_cast<float>(R));
            if (!std::isnan(x2))
                x2 = RoundSingle(x2 / static_cast<float>(r0) * static_cast<float>(R));
            // Only the reference to the annotation is captured, so the annotation sets must not
            // change between planning and applying.
            commits.push_back([&a, x1, x2] {
                a.x1 = x1;
                a.x2 = x2;
            });
        });
    }
    for (const auto& channel : ecg) {
        if (!channel)
            continue;
        const std::uint32_t r = channel->m_sampleRate;
        if (r == R)
            continue;
        auto samples = std::make_shared<std::vector<short>>(InterpolateLead(channel->m_samples, r, R));
        const float moved = RoundSingle(static_cast<float>(channel->m_startOffset) / static_cast<float>(r)
                                        * static_cast<float>(R));
        // The first cast rejects an offset that is negative after rounding, the second one above
        // 2147483647; both throw while the ECG is still unchanged.
        const auto offset = boost::numeric_cast<std::int32_t>(boost::numeric_cast<std::uint32_t>(moved));
        CDataChannel<short>* lead = channel.get();
        // The samples sit behind a shared pointer because std::function needs a copyable closure.
        // Swapping vectors allocates nothing, so this step cannot run out of memory.
        commits.push_back([lead, samples, offset, R] {
            lead->m_samples.swap(*samples);
            lead->m_startOffset = offset;
            lead->m_sampleRate = R;
        });
    }
    for (const auto& median : ecg.m_medians) {
        if (!median)
            break;
        PlanResample(*median, R, commits);
    }
}

void PlanRescale(CECG& ecg, int Q, Commits& commits)
{
    const std::uint16_t q0 = ecg.GetResolution();
    if (q0 != Q) {
        ForEachAnnotation(ecg, [&](CECGAnnotation& a) {
            auto scale = [&](float y) {
                // Amplitudes of NaN and -32768 pass through unscaled, like missing samples in a
                // lead.
                if (std::isnan(y) || y == -32768.0f)
                    return y;
                return RoundSingle(y * static_cast<float>(Q) / static_cast<float>(q0));
            };
            const float y1 = scale(a.y1), y2 = scale(a.y2);
            commits.push_back([&a, y1, y2] {
                a.y1 = y1;
                a.y2 = y2;
            });
        });
    }
    for (const auto& channel : ecg) {
        if (!channel || channel->m_resolution == Q)
            continue;
        const float q = channel->m_resolution;
        auto samples = std::make_shared<std::vector<short>>(channel->m_samples);
        for (short& s : *samples) {
            // Raising the resolution can exceed 16 bits: 20000 at 200 units per mV would become
            // 100000 at 1000, and ToSample throws.
            if (s != Missing)
                s = ToSample(static_cast<float>(Q) * s / q);
        }
        CDataChannel<short>* lead = channel.get();
        commits.push_back([lead, samples, Q] {
            lead->m_samples.swap(*samples);
            lead->m_resolution = static_cast<std::uint16_t>(Q);
        });
    }
    for (const auto& median : ecg.m_medians) {
        if (!median)
            break;
        PlanRescale(*median, Q, commits);
    }
}

template <class Value, class Plan>
void Apply(CECG& ecg, Value value, Plan plan)
{
    Commits commits;
    plan(ecg, value, commits);
    for (auto& commit : commits)
        commit();
}

} // namespace

std::vector<short> InterpolateLead(const std::vector<short>& samples, std::uint32_t fromRate, std::uint32_t toRate)
{
    if (samples.empty() || fromRate == 0 || toRate == 0)
        return {};
    // The length is rounded to the nearest sample: 5000 samples at 500 Hz give 3600 at 360 Hz, and
    // a single sample taken from 1000 to 250 Hz gives none.
    const long double count = static_cast<long double>(samples.size()) * toRate / fromRate + 0.5L;
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    std::vector<short> out(n);
    if (n == 0)
        return out;
    // Output 0 falls exactly on input 0 and is copied, so the loops start at 1. For n = 20 the
    // blocks begin at 1 and 9, and samples 17 to 19 are done singly.
    out[0] = samples[0];
    Interpolator interpolator(samples, fromRate, toRate);
    std::uint64_t i = 1;
    for (; i + 8 <= n; i += 8)
        interpolator.SampleBlock(i, out.data() + i);
    for (; i < n; ++i)
        out[i] = interpolator.Sample(i);
    return out;
}

void resample(CECG* ecg, unsigned int sampleRate)
{
    if (sampleRate < 1 || sampleRate > 65535)
        throw std::out_of_range("Sample rate must lie between 1 and 65535 Hz");
    Apply(*ecg, sampleRate, PlanResample);
}

void rescale(CECG* ecg, int resolution)
{
    if (resolution <= 0)
        throw std::logic_error("Resolution cannot be <=0");
    if (resolution > 65535)
        throw std::logic_error("Resolution cannot be >65535");
    Apply(*ecg, resolution, PlanRescale);
}

void rescale(CECG* ecg, float scale)
{
    const float q = RoundSingle(1.0f / scale);
    // Written as a negation so that NaN is refused too. A scale of 0.005 gives 200, one of 2.5
    // rounds to 0 and fails here, and a scale of 0 gives infinity, which the next test catches.
    if (!(q >= 1.0f))
        throw std::logic_error("Resolution cannot be <=0");
    if (q > 65535.0f)
        throw std::logic_error("Resolution cannot be >65535");
    rescale(ecg, static_cast<int>(q));
}

} // namespace ZEVO::SignalAnalysis
