#pragma once

#include <vector>

// Correlation with significance, after the classic numerical routines.
namespace NR {

// A vector holding its length and its values.
template <class T>
class NRVec
{
public:
    NRVec() = default;
    explicit NRVec(int n) : m_values(n > 0 ? n : 0) {}
    NRVec(const T* values, int n) : m_values(values, values + (n > 0 ? n : 0)) {}
    int size() const { return static_cast<int>(m_values.size()); }
    T& operator[](int i) { return m_values[i]; }
    const T& operator[](int i) const { return m_values[i]; }

private:
    std::vector<T> m_values;
};

// Pearson's r of x and y (same length), the two-sided significance of r from Student's t
// with n-2 degrees of freedom, and Fisher's z. Throws std::runtime_error "Bad x in routine
// betai" or "a or b too big, or MAXIT too small in betacf".
void pearsn(const NRVec<double>& x, const NRVec<double>& y, double& r, double& prob, double& z);

// The regularised incomplete beta function I_x(a, b) and log Gamma(x) it is built on.
double betai(double a, double b, double x);
double gammln(double x);

} // namespace NR
