#pragma once

#include <cstdint>

// Numeric building blocks of the median engine and the fiducial-point code. They work on
// plain arrays given by pointer and length, keep no state and check no bounds: callers pass
// windows that lie inside the arrays.
namespace ZEVO::SignalAnalysis {

// The value that marks an undefined reference, result or marker throughout the library.
inline constexpr int Undefined = 99999;

// y[k] = sum over i < m of c[i] * (x[min(k+i, n-1)] - x[max(k-i, 0)]), in single precision.
// Coefficient 0 weighs a distance of 0 and therefore never counts.
void deriva(const int* x, float* y, int n, int m, const float* c);

// Peak search in x[centre-halfWidth .. centre+halfWidth-1] against a reference level (the
// mean of the window's two ends when not given or 99999). Mode 0: largest |x - ref|;
// mode 1: largest positive x - ref; other modes: most negative x - ref. Without a deviation
// of the asked kind the amplitude is 0 and the position centre+halfWidth.
void qrs(const int* x, int centre, int halfWidth, int* amplitude, int* position, int mode);
void qrs(const int* x, int centre, int halfWidth, int* amplitude, int* position);
void qrs(const int* x, int centre, int halfWidth, int* amplitude, int* position, int reference, int mode);
void qrs(const short* x, int centre, int halfWidth, int* amplitude, int* position, int mode);

// Least-squares line through (x[i], y[i]). Outputs stay untouched when either variance is 0
// (or fewer than two points are given).
void regres(float* slope, float* intercept, float* rSquared, const float* x, const float* y, int n);
// The slope of y against its index 0 .. n-1 only.
void regres(double* slope, const double* y, int n);

// The isoelectric sample before a QRS onset: the flattest well-fitting 30 ms window among
// `candidates` window ends starting 40 ms before the onset, else the sample 60 ms before it.
// Returns that sample's value; `position` gets its index. `unused` is not read.
int basepoint(const int* x, const float* unused, int qrsOnset, int sampleRate, int candidates, int* position);

// T-wave delineation after the QRS end `start` (sample indices; rr in ms; baseline in signal
// units). Status: 0 found, 1 window shorter than 0.1 s, 2 derivative extrema missing or of one
// sign, 3 more than seven zero crossings, 4 none, 5 five or more with the fifth before the
// steepest slope, 6 search beyond the signal. The four positions are written only for status
// 0; `crossings` gets the number of zero crossings from status 3 on.
void qt(const float* signal, const float* derivative, int count, int sampleRate, int start, float rr,
        int* tOnset, int* tPeak, int* steepest, int* tEnd, int unused1, int unused2, int mode, int* status,
        int baseline, int* crossings);

// Neville's polynomial interpolation through xa[1..n], ya[1..n] (1-based, as the classic
// formulation). False when two abscissas coincide.
bool polint(const float* xa, const float* ya, int n, float x, float* y, float* dy);

// Second derivatives of the cubic spline through x[0..n-1], y[0..n-1]; a boundary derivative
// above 0.99e30 makes that end natural (second derivative 0).
void spline(const float* x, const float* y, int n, float yp1, float ypn, float* y2);
// The spline's value at x; false (y untouched) when the bracketing abscissas coincide.
bool splint(const float* xa, const float* ya, const float* y2a, int n, float x, float* y);
// The same value from the bracketing abscissas xa[lo] and xa[hi] found by the caller.
bool splint(const float* xa, const float* ya, const float* y2a, int lo, int hi, float x, float* y);

} // namespace ZEVO::SignalAnalysis
