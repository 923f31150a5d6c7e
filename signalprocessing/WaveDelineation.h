#pragma once

#include <vector>

namespace ZEVO::Median {

// Results of DelineateBeatWaves besides the T-wave search's status (0 to 6).
enum DelineationResult : int {
    DelineationShortFormDone = 0,
    DelineationNoOnset = 9,
    DelineationPWindowAtStart = 10,
    DelineationFlat = 200,
    DelineationImpossibleOrder = 300,
};

// The waves of one beat, as sample indexes of the segment (and ms for the two QT values). A
// field that the delineation does not reach keeps what the caller put there; qrsOnset is also an
// input: -1 asks for the short form, which ends after the QRS onset.
struct Delineation {
    int qtPeak = 0;        // ms, QRS onset to T peak
    int qt = 0;            // ms, QRS onset to T end
    int qrsOnset = 0;
    int sOffset = 0;
    int tOnset = 0;
    int tPeak = 0;
    int tSteepest = 0;
    int tEnd = 0;
    int pOnset = 0;
    int isoLevel = 0;      // sample value
    int isoPosition = 0;
    int rPeak = 0;
    int zeroCrossings = 0; // of the derivative in the T-wave search
};

// Delineates one beat segment (integer samples at `sampleRate` Hz, QRS in its first half);
// rr in ms guides the T-wave search, scale is mV per unit. Segments below 250 Hz are worked on
// at 250 Hz. Returns 200 for a flat or nearly empty segment, 9 when no QRS onset is found, 10
// when the P window reaches the segment's start, 300 for positions in an impossible order, 0
// for the short form, else the T-wave search's status. Windows that would reach outside the
// segment find nothing.
int DelineateBeatWaves(const std::vector<int>& segment, int sampleRate, int rr, Delineation& waves, double scale);

// Slope activity: t[k] = | |x[k+2]| - |x[k+1]| | + 2 | |x[k+1]| - |x[k]| |, the last three 0,
// a = t / max(t). threshold gets 0.1. False (a untouched) when max(t) is 0.
bool ComputeSlopeActivity(int n, const int* x, float* a, float* threshold);

// The segment at 250 Hz by windowed-sinc interpolation (0.1 s of input each side).
std::vector<int> ResampleTo250(const std::vector<int>& in, int sampleRate);

} // namespace ZEVO::Median
