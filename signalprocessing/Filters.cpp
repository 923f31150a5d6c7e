#include "signalprocessing/Filters.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace ZEVO::SignalAnalysis {

void butter(int sampleRate, double* a, double* b, float cutoff)
{
    const double v = static_cast<float>(cutoff / static_cast<float>(sampleRate));
    // 2 pi cos(pi/8) and 2 pi sin(pi/8): the two pole pairs of the fourth-order prototype.
    const double w1 = 5.804906305 * v;
    const double w2 = 2.404470919 * v;
    const double p1 = -2.0 * std::exp(-w1) * std::cos(w2);
    const double p2 = std::exp(-2.0 * w1);
    const double q1 = -2.0 * std::exp(-w2) * std::cos(w1);
    const double q2 = std::exp(-2.0 * w2);
    a[0] = -(p1 + q1);
    a[1] = -(p1 * q1 + q2 + p2);
    a[2] = -(p1 * q2 + q1 * p2);
    a[3] = -(q2 * p2);
    // Residues of the partial fractions; 2.414213562 = 1 + sqrt 2, 0.414213562 = sqrt 2 - 1.
    const double G = (std::cos(w2) - 2.414213562 * std::sin(w2)) * std::exp(-w1);
    const double C = (std::cos(w1) - 0.414213562 * std::sin(w1)) * std::exp(-w2);
    b[0] = G + p1 - C - q1;
    b[1] = p2 - p1 * C - q2 + G * q1;
    b[2] = G * q2 - p2 * C;
    b[3] = (1.0 - a[0] - a[1] - a[2] - a[3]) / (b[0] + b[1] + b[2]);
}

void filter(const int* x, float* y, float* d, float* e, int n, int sampleRate, const double* a, const double* b)
{
    if (n < 4) {
        for (int k = 0; k < n; ++k) {
            y[k] = static_cast<float>(x[k]);
            d[k] = 0.0f;
            e[k] = 0.0f;
        }
        return;
    }

    // Forward pass into y; x[k] itself does not enter y[k].
    const float head = static_cast<float>((static_cast<double>(x[0]) + x[1] + x[2] + x[3]) / 4.0);
    for (int k = 0; k < 4; ++k)
        y[k] = head;
    for (int k = 4; k < n; ++k) {
        y[k] = static_cast<float>(a[0] * y[k - 1] + a[1] * y[k - 2] + a[2] * y[k - 3] + a[3] * y[k - 4]
                                  + b[3] * (b[0] * x[k - 1] + b[1] * x[k - 2] + b[2] * x[k - 3]));
    }

    // Backward pass in place over the forward result z: z[k+1..k+3] are kept aside before
    // y[k] overwrites z[k]. The derivative and the curve length, which only need final values
    // of y, are filled in the same sweep behind it.
    const double step = 12.0 * 1000.0 / sampleRate;
    auto derivative = [&](int k) {
        d[k] = static_cast<float>((8.0 * y[k + 1] - y[k + 2] - 8.0 * y[k - 1] + y[k - 2]) / step);
    };
    auto length = [&](int k) {
        e[k] = std::fabs(y[k - 1] - y[k - 2]) + std::fabs(y[k] - y[k - 1]) + std::fabs(y[k + 1] - y[k])
               + std::fabs(y[k + 2] - y[k + 1]);
    };
    float z1 = y[n - 4], z2 = y[n - 3], z3 = y[n - 2];
    const float tail = static_cast<float>((static_cast<double>(y[n - 4]) + y[n - 3] + y[n - 2] + y[n - 1]) / 4.0);
    for (int k = n - 4; k < n; ++k) {
        y[k] = tail;
        d[k] = 0.0f;
        e[k] = 0.0f;
    }
    for (int k = n - 5; k >= 0; --k) {
        const float zk = y[k];
        y[k] = static_cast<float>(a[0] * y[k + 1] + a[1] * y[k + 2] + a[2] * y[k + 3] + a[3] * y[k + 4]
                                  + b[3] * (b[0] * z1 + b[1] * z2 + b[2] * z3));
        z3 = z2;
        z2 = z1;
        z1 = zk;
        // y[k..n-1] are final now.
        if (k + 2 < n - 2)
            derivative(k + 2);
        if (k + 4 < n - 4)
            length(k + 4);
    }
    // The first entries of both have no neighbours enough.
    d[0] = d[1] = 0.0f;
    for (int k = 0; k < 4; ++k)
        e[k] = 0.0f;
}

namespace {

// Normalised LMS noise canceller: the reference is filtered by adaptive weights into an
// estimate of the interference, which is taken from the desired signal. Returns 0 or the
// error code of the first inconsistent setting or failure.
int Cancel(const short* desired, const std::vector<double>& reference, int n, int order, double mu, double power,
           double beta, std::vector<float>& error)
{
    if (order < 0)
        return 1;
    if (!(mu > 0.0 && mu < 1.0))
        return 2;
    if (!(power > 0.0))
        return 3;
    if (!(beta >= 0.0 && beta < 1.0))
        return 4;
    double w[50] = {};
    double u[50] = {};
    const int taps = order + 1;
    const std::size_t period = reference.size();
    std::size_t phase = 0;
    for (int i = 0; i < n; ++i) {
        u[0] = reference[phase];
        if (++phase == period)
            phase = 0;
        double y = 0.0;
        for (int k = 0; k < taps; ++k)
            y += u[k] * w[k];
        if (!(std::fabs(y) <= 1e10)) // diverged, or not a number
            return 5;
        const double e = desired[i] - y;
        power = (1.0 - beta) * power + beta * u[0] * u[0];
        const double gain = e * 2.0 * mu / (power * taps);
        for (int k = 0; k < taps; ++k)
            w[k] += gain * u[k];
        for (int k = taps - 1; k > 0; --k)
            u[k] = u[k - 1];
        error[i] = static_cast<float>(std::trunc(e));
    }
    return 0;
}

} // namespace

void NotchFilter(const short* in, float* out, int order, int n, int sampleRate, int frequency)
{
    if (order >= 50)
        throw std::runtime_error("Notch Filter Order requested must be lower than 50");
    if (sampleRate <= 0)
        throw std::runtime_error("Problems running Notch filter");
    if (n <= 0)
        return;
    // The reference sin(2 pi f i / rate + 1.2) repeats every rate / gcd(f, rate) samples; one
    // period is computed (at most the whole signal).
    const double pi = 4.0 * std::atan(1.0);
    const long long g = std::gcd(static_cast<long long>(frequency), static_cast<long long>(sampleRate));
    const long long period = std::min<long long>(g > 0 ? sampleRate / g : n, n);
    std::vector<double> reference(static_cast<std::size_t>(period));
    for (long long i = 0; i < period; ++i)
        reference[i] = std::sin(2.0 * pi * frequency * i / sampleRate + 1.2);
    std::vector<float> error(n);
    if (Cancel(in, reference, n, order, 0.2, 0.5, 0.0, error) != 0)
        throw std::runtime_error("Problems running Notch filter");
    std::copy(error.begin(), error.end(), out);
}

} // namespace ZEVO::SignalAnalysis
