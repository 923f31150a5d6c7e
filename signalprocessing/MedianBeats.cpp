/*
 * Builds one median beat per lead: beats are detected across all leads, a window around each is
 * cut out, a spline baseline is subtracted, and the median is taken sample by sample.
 * MakeMediansEx gathers the channels of an ECG, hands them to BuildMedianBeats and stores the
 * results as channels of the target. Leads, medians and channels share one index order throughout.
 * Detection has to come first, since the vector magnitude's baseline knots and the RR interval are
 * computed from its beats.
 */
#include "signalprocessing/MedianBeats.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/BaselineFilter.h"

#include <algorithm>
#include <cmath>

namespace ZEVO::Median {

namespace {

// The cast drops the fraction toward zero, so -3.7 becomes -3. The lower test is negated so that
// NaN, which fails every comparison, also ends up at -32768.
short TruncateToSample(float v)
{
    // Beyond 16 bits (or not a number) the truncation has no meaning: clamp.
    if (!(v > -32768.0f))
        return -32768;
    if (v > 32767.0f)
        return 32767;
    return static_cast<short>(v);
}

} // namespace

int MedianWindow(unsigned sampleRate)
{
    // Adding 0.5 before the cast rounds to the nearest sample: 600 at 500 Hz, and 154 at 128 Hz
    // (153.6).
    return static_cast<int>(1.2 * sampleRate + 0.5);
}

int MedianLeadIn(unsigned sampleRate)
{
    // The part of the window before the beat position: 200 of the 600 samples at 500 Hz.
    return static_cast<int>(0.4 * sampleRate + 0.5);
}

bool BuildMedianBeats(const LeadList& recorded, std::vector<MedianBeat>& medians, const std::vector<std::int32_t>& offsets,
                      BeatList& beats, std::vector<float>& baseline, int sampleRate, float scale, std::string& reason)
{
    // Detection, magnitude and baseline work on the leads with their gaps bridged; a beat whose
    // window holds a missing sample is left out of the median.
    std::vector<std::vector<short>> bridged;
    const LeadList leads = BridgeMissingSamples(recorded, bridged);
    std::vector<bool> excluded;
    const int detection = DetectSynchronousBeats(beats, leads, offsets, excluded, sampleRate);
    if (detection == LeadsNotSynchronous) {
        reason = "MakeMediansEx(): The leads are not in synch!\nMedians will not be built!";
        return false;
    }
    if (detection == BeatsNotFound) {
        reason = "MakeMediansEx(): The leads are in synch but the fiducials cannot be detected properly!\n"
                 "Medians will not be built!";
        return false;
    }
    // Any other detection result fails too, but leaves the reason as the caller passed it.
    if (detection != BeatsFound && detection != BeatsFoundSomeLeadsExcluded)
        return false;

    const int W = MedianWindow(static_cast<unsigned>(sampleRate));
    const int P = MedianLeadIn(static_cast<unsigned>(sampleRate));
    std::vector<short> magnitude;
    if (!ComputeVectorMagnitude(leads, magnitude)) {
        reason = "MakeMediansEx(): Problems computing Vector Magnitude for Qons detection detection!";
        return false;
    }
    const float rr = ComputeRRGlobalMS(sampleRate, beats);
    const float wholeRR = std::trunc(rr + 0.5f);

    medians.assign(leads.size(), MedianBeat{});
    std::vector<std::vector<float>> segments;
    std::vector<float> column;
    std::vector<float> values(W), filtered(W);
    // The knots come from the vector magnitude alone: the same for every lead.
    const std::vector<std::int64_t> knots =
        ComputeBaselineKnots(magnitude, beats, P, W, wholeRR, sampleRate, scale);
    for (std::size_t i = 0; i < leads.size(); ++i) {
        MedianBeat& median = medians[i];
        // An excluded lead is no failure: it gets a flat window of zeros and is marked through its
        // offset.
        if (excluded[i]) {
            median.samples.assign(W, 0);
            median.offset = ExcludedLead;
            continue;
        }
        const std::vector<short>& lead = *leads[i];
        const int built = ComputeSplineBaseline(lead, knots, baseline);
        // Only this lead is given up: its samples stay empty, the loop goes on and the function
        // still returns true. The reason then holds the text of the last such lead.
        if (built != BaselineBuilt) {
            median.offset = NoBaseline;
            reason = built == BaselineTooFewKnots
                         ? "MakeMediansEx(): Problems computing Qon position for spline interpolation for the "
                           "baseline!\nMedians will not be built!"
                         : "MakeMediansEx(): Problems computing cubic spline interpolation for the baseline!\n"
                           "Medians will not be built!";
            continue;
        }
        median.offset = P;
        segments.clear();
        for (const Beat& beat : beats) {
            // The window must lie wholly inside the lead. At 500 Hz a beat at 150 would start at
            // -50 and is skipped; in a lead of 5000 samples a beat at 4600 just fits (4400 up to
            // 5000) and one at 4601 does not.
            const std::int64_t start = static_cast<std::int64_t>(beat.first) - P;
            if (beat.second != 0 || start < 0 || start + W > static_cast<std::int64_t>(lead.size()))
                continue;
            // The gap test reads the recorded lead, because the bridged one no longer shows where
            // samples were missing. It runs per lead, so a beat can count in one lead and be left
            // out in another.
            const auto window = recorded[i]->begin() + start;
            if (std::find(window, window + W, CDataChannel<short>::MissingSample) != window + W)
                continue;
            std::vector<float>& segment = segments.emplace_back(W);
            for (int j = 0; j < W; ++j)
                segment[j] = static_cast<float>(lead[start + j]) - baseline[start + j];
        }
        column.resize(segments.size());
        for (int k = 0; k < W; ++k) {
            for (std::size_t s = 0; s < segments.size(); ++s)
                column[s] = segments[s][k];
            values[k] = MedianOfFloats(static_cast<int>(column.size()), column.data());
        }
        // Below 360 Hz the value 180 would lie above half the sampling rate, so the medians are
        // left unfiltered there.
        if (sampleRate >= 360) {
            LowPassZeroPhase(W, filtered.data(), values.data(), sampleRate, 180.0f, -32768.0f);
            values.swap(filtered);
        }
        median.samples.resize(W);
        for (int k = 0; k < W; ++k)
            median.samples[k] = TruncateToSample(values[k]);
    }
    return true;
}

bool MakeMediansEx(const CECG* source, CMedianECG* target)
{
    if (!source || source->empty())
        return false;
    // Checked before anything is collected, since the loops below dereference every channel.
    for (const auto& channel : *source) {
        if (!channel)
            return false;
    }
    const int sampleRate = static_cast<int>(source->GetSampleRate());
    const float scale = 1.0f / static_cast<float>(source->GetResolution());
    // Pointers into the source's channels, not copies, so the source has to stay unchanged while
    // the medians are built.
    LeadList leads;
    std::vector<std::int32_t> offsets;
    for (const auto& channel : *source) {
        leads.push_back(&channel->m_samples);
        offsets.push_back(channel->m_startOffset);
    }
    std::vector<MedianBeat> medians;
    BeatList beats;
    std::vector<float> baseline;
    std::string reason;
    if (!BuildMedianBeats(leads, medians, offsets, beats, baseline, sampleRate, scale, reason))
        return false;

    // Cleared only once the medians exist, so a failure leaves the target's earlier content in
    // place.
    target->clear();
    for (std::size_t i = 0; i < source->size(); ++i) {
        const CDataChannel<short>& lead = *(*source)[i];
        CDataChannel<short>* channel = target->AddChannel(lead.m_lead, lead.m_resolution, lead.m_sampleRate, 0);
        channel->m_samples = medians[i].samples;
    }
    target->m_rrInterval = ComputeRRGlobalMS(sampleRate, beats);
    return true;
}

} // namespace ZEVO::Median
