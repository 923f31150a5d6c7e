/*
 * Computes a correlation coefficient together with its significance. The coefficient is turned
 * into a Student's t value, whose tail probability comes from the incomplete beta function; that
 * in turn takes its leading factor from log-gamma and the rest from a continued fraction. Failures
 * in the beta step are thrown and pass through the correlation routine to its caller.
 */
#include "signalprocessing/NR.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace NR {

namespace {

constexpr double Tiny = 1.0e-20;
constexpr int MaxIterations = 100;
constexpr double Eps = std::numeric_limits<double>::epsilon();
constexpr double FpMin = std::numeric_limits<double>::min() / Eps;

// Lentz's method divides by these terms, so a value too close to zero, of either sign, is replaced
// by a tiny positive one.
double Guard(double v)
{
    return std::fabs(v) < FpMin ? FpMin : v;
}

// Continued fraction of the incomplete beta function, evaluated by the modified Lentz method:
// even and odd steps of the fraction's recurrence alternate.
double betacf(double a, double b, double x)
{
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 / Guard(1.0 - qab * x / qap);
    double h = d;
    for (int m = 1; m <= MaxIterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 / Guard(1.0 + aa * d);
        c = Guard(1.0 + aa / c);
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 / Guard(1.0 + aa * d);
        c = Guard(1.0 + aa / c);
        const double del = d * c;
        h *= del;
        // The last factor being 1 to within rounding means further steps no longer change h.
        if (std::fabs(del - 1.0) <= Eps)
            return h;
    }
    throw std::runtime_error("a or b too big, or MAXIT too small in betacf");
}

} // namespace

double gammln(double xx)
{
    // Lanczos series with gamma = 5 and six terms.
    static const double cof[6] = {76.18009172947146,     -86.50532032941677,     24.01409824083091,
                                  -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};
    double x = xx;
    double y = xx;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    // The loop increments y before dividing, so the six denominators run from xx + 1 to xx + 6.
    double ser = 1.000000000190015;
    for (double c : cof)
        ser += c / ++y;
    return -tmp + std::log(2.5066282746310005 * ser / x);
}

double betai(double a, double b, double x)
{
    if (x < 0.0 || x > 1.0)
        throw std::runtime_error("Bad x in routine betai");
    // Stays 0 at x = 0 and x = 1, where a logarithm would be infinite, so the returns below give 0
    // and 1 there. Elsewhere logarithms are summed before exp, which keeps large gamma values from
    // overflowing.
    double bt = 0.0;
    if (x != 0.0 && x != 1.0)
        bt = std::exp(gammln(a + b) - gammln(a) - gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
    // The fraction converges fast below the mean of the distribution; above it use symmetry.
    if (x < (a + 1.0) / (a + b + 2.0))
        return bt * betacf(a, b, x) / a;
    return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

void pearsn(const NRVec<double>& x, const NRVec<double>& y, double& r, double& prob, double& z)
{
    const int n = x.size();
    double ax = 0.0, ay = 0.0;
    for (int j = 0; j < n; ++j) {
        ax += x[j];
        ay += y[j];
    }
    ax /= n;
    ay /= n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int j = 0; j < n; ++j) {
        const double xt = x[j] - ax;
        const double yt = y[j] - ay;
        sxx += xt * xt;
        syy += yt * yt;
        sxy += xt * yt;
    }
    // With no spread in one series sxy is 0, and Tiny makes r 0 instead of 0/0.
    r = sxy / (std::sqrt(sxx * syy) + Tiny);
    // Tiny keeps z finite for a perfect correlation: r = 1 gives 0.5 * ln(2e20), about 23.4.
    z = 0.5 * std::log((1.0 + r + Tiny) / (1.0 - r + Tiny));
    const double df = n - 2;
    const double t = r * std::sqrt(df / ((1.0 - r + Tiny) * (1.0 + r + Tiny)));
    // For r = 0, t is 0, the last argument is 1 and prob is 1; a growing |t| moves it towards 0.
    // This needs at least three points, as df must be positive.
    prob = betai(0.5 * df, 0.5, df / (df + t * t));
}

} // namespace NR
