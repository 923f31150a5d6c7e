#pragma once

#include <cmath>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

namespace ZEVO::Median {

// Pearson's r between the equally long windows of one lead, computed as the library's
// correlation routine computes r: deviations from each window's mean, their sums of squares
// and of products, each accumulated in window order.
class WindowCorrelations
{
public:
    WindowCorrelations(const std::vector<const short*>& windows, int length)
        : m_count(windows.size()), m_length(length), m_deviations(static_cast<std::size_t>(length) * m_count),
          m_squares(m_count, 0.0)
    {
        for (std::size_t b = 0; b < m_count; ++b) {
            const short* x = windows[b];
            double mean = 0.0;
            for (int k = 0; k < length; ++k)
                mean += x[k];
            mean /= length;
            for (int k = 0; k < length; ++k) {
                const double deviation = x[k] - mean;
                At(k, b) = deviation;
                m_squares[b] += deviation * deviation;
            }
        }
    }

    std::size_t Count() const { return m_count; }

    // r between `window` (of the same length) and each of the windows, in their order, into `out`.
    // The sums run over k in order, several windows at a time.
    // Built twice where the compiler can, the wider vector registers taken where the processor has
    // them; the sums and products are the same either way.
    WIDE_VECTORS void Against(const short* window, std::vector<double>& out) const
    {
        double mean = 0.0;
        for (int k = 0; k < m_length; ++k)
            mean += window[k];
        mean /= m_length;
        out.assign(m_count, 0.0);
        double* sum = out.data();
        double squares = 0.0;
        for (int k = 0; k < m_length; ++k) {
            const double deviation = window[k] - mean;
            squares += deviation * deviation;
            const double* row = &m_deviations[static_cast<std::size_t>(k) * m_count];
            for (std::size_t j = 0; j < m_count; ++j)
                sum[j] += deviation * row[j];
        }
        for (std::size_t j = 0; j < m_count; ++j)
            sum[j] /= std::sqrt(squares * m_squares[j]) + Tiny;
    }

private:
    static constexpr double Tiny = 1.0e-20;

    double& At(int k, std::size_t b) { return m_deviations[static_cast<std::size_t>(k) * m_count + b]; }

    std::size_t m_count;
    int m_length;
    std::vector<double> m_deviations; // [k][window]
    std::vector<double> m_squares;
};

} // namespace ZEVO::Median

#undef WIDE_VECTORS
