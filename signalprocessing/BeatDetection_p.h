#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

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

    // r[a][b] for every pair, both halves of the symmetric matrix filled. Four rows at a time
    // share each pass over the deviations; every sum still runs over k in order.
    std::vector<std::vector<double>> Matrix() const
    {
        constexpr double Tiny = 1.0e-20;
        std::vector<std::vector<double>> r(m_count, std::vector<double>(m_count, 0.0));
        std::vector<double> sums(4 * m_count);
        for (std::size_t a = 0; a < m_count; a += 4) {
            const std::size_t rows = std::min<std::size_t>(4, m_count - a);
            std::fill(sums.begin(), sums.end(), 0.0);
            for (int k = 0; k < m_length; ++k) {
                const double* row = &m_deviations[static_cast<std::size_t>(k) * m_count];
                for (std::size_t s = 0; s < rows; ++s) {
                    const double x = row[a + s];
                    double* sum = &sums[s * m_count];
                    for (std::size_t b = a; b < m_count; ++b)
                        sum[b] += x * row[b];
                }
            }
            for (std::size_t s = 0; s < rows; ++s) {
                for (std::size_t b = a + s; b < m_count; ++b) {
                    const double value = sums[s * m_count + b] / (std::sqrt(m_squares[a + s] * m_squares[b]) + Tiny);
                    r[a + s][b] = r[b][a + s] = value;
                }
            }
        }
        return r;
    }

private:
    double& At(int k, std::size_t b) { return m_deviations[static_cast<std::size_t>(k) * m_count + b]; }

    std::size_t m_count;
    int m_length;
    std::vector<double> m_deviations; // [k][window]
    std::vector<double> m_squares;
};

} // namespace ZEVO::Median
