/*
 * Finds one common list of beats across several leads and gives each beat a class.
 * DetectSynchronousBeats drives the work: it bridges gaps in the samples, detects QRS positions
 * lead by lead, clusters them into beats, and has ClassifyShapes set the classes from
 * DeviatingShapes and the RR intervals. If the outcome is implausible, the whole sequence runs
 * once more on low-passed leads. The beat list is shared state that is filled first and then
 * reclassified in place, so detection must come before classification. ComputeVectorMagnitude
 * stands apart and is not used by the detection.
 */
#include "signalprocessing/BeatDetection.h"
#include "signalprocessing/BeatDetection_p.h"

#include "signalprocessing/BaselineFilter.h"
#include "signalprocessing/QRSDetector.h"

#include <algorithm>
#include <cmath>

namespace ZEVO::Median {

namespace {

// The window of beat i in a lead: w samples from its position minus the lead-in, when they all lie
// within the lead from sample 1 on; null otherwise.
const short* ShapeWindow(const BeatList& beats, const std::vector<short>& lead, std::size_t i, int w, int leadIn)
{
    const std::int64_t first = static_cast<std::int64_t>(beats[i].first) - leadIn;
    return w >= 1 && first >= 1 && first + w - 1 < static_cast<std::int64_t>(lead.size()) ? lead.data() + first
                                                                                           : nullptr;
}

// Pairs among n windows, each window with itself included.
std::uint64_t PairsOf(std::size_t n)
{
    // For n = 3 this gives 3 * 4 / 2 = 6: three pairs of different windows and three of a window
    // with itself.
    return static_cast<std::uint64_t>(n) * (static_cast<std::uint64_t>(n) + 1) / 2;
}

} // namespace

// Tallies, for each beat, its values against every valid window of every lead, then asks the tally
// whether the beat deviates. The first round visits each pair once and credits both beats; only
// beats it leaves undecided go through a second round with Exact values.
std::vector<bool> DeviatingShapes(const BeatList& beats, const LeadList& leads, int sampleRate,
                                  const ShapeProgress& progress)
{
    // Half a second of samples, a third of it before the beat: at 500 Hz, w is 250 and the lead-in
    // 83.
    const int w = static_cast<int>(0.5 * sampleRate);
    const int leadIn = w / 3;
    const std::size_t beatCount = beats.size();
    const auto window = [&](const std::vector<short>& lead, std::size_t i) {
        return ShapeWindow(beats, lead, i, w, leadIn);
    };
    const auto validWindows = [&](const std::vector<short>& lead, std::vector<const short*>& windows) {
        windows.clear();
        for (std::size_t j = 0; j < beatCount; ++j)
            if (const short* valid = window(lead, j))
                windows.push_back(valid);
    };
    // Every column holds one value per lead and beat whose window is valid there.
    std::vector<const short*> windows;
    // The total is needed before the first tally is touched, because Settled and RowSides judge a
    // column against its final number of values. It is the same for every beat, since a beat
    // without a window of its own still receives one value per valid window.
    std::size_t values = 0;
    ShapeComparison done;
    done.leads = leads.size();
    for (const auto* lead : leads) {
        validWindows(*lead, windows);
        values += windows.size();
        done.allPairs += PairsOf(windows.size());
    }
    std::vector<ShapeTally> tallies(beatCount);
    // These point into tallies, which therefore must not change size while the rows are being
    // compared. Entry k belongs to windows[k], so both lists are filled together.
    std::vector<ShapeTally*> owners; // the tally of each valid window's beat
    for (done.lead = 0; done.lead < leads.size(); ++done.lead) {
        const auto* lead = leads[done.lead];
        windows.clear();
        owners.clear();
        for (std::size_t j = 0; j < beatCount; ++j) {
            if (const short* valid = window(*lead, j)) {
                windows.push_back(valid);
                owners.push_back(&tallies[j]);
            }
        }
        if (windows.empty())
            continue;
        // A beat whose own window is not valid in this lead takes 1.0 from each valid window; the
        // rows count every pair of valid windows once, for both beats.
        for (std::size_t b = 0; b < beatCount; ++b) {
            // Without these values the beat's column would stay shorter than the total that
            // Settled and Deviates are given.
            if (!tallies[b].Settled(values) && !window(*lead, b)) {
                for (std::size_t j = 0; j < windows.size(); ++j)
                    tallies[b].Add(1.0);
            }
        }
        const WindowSides sides(windows, w);
        done.compared = 0;
        done.pairs = PairsOf(windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            sides.RowSides(i, owners.data(), values);
            // Row i covers the windows from i on, so the steps n, n - 1, ..., 1 add up to exactly
            // done.pairs when the lead is finished.
            done.compared += windows.size() - i;
            if (progress)
                progress(done);
        }
    }
    // Equal sides: the median is the mean of the nearest values on either side, which takes every
    // value whole.
    std::vector<std::size_t> open;
    for (std::size_t b = 0; b < beatCount; ++b) {
        if (!tallies[b].Settled(values) && !tallies[b].exact)
            open.push_back(b);
    }
    if (!open.empty()) {
        // The second round adds every value again from the start, so what the first round left in
        // the tally must go or it would count twice.
        for (std::size_t b : open)
            tallies[b] = ShapeTally{};
        done.again = true;
        for (done.lead = 0; done.lead < leads.size(); ++done.lead) {
            const auto* lead = leads[done.lead];
            validWindows(*lead, windows);
            const CorrelationWindows correlations(windows, w);
            done.compared = 0;
            // Here each open beat meets every window of the lead, without sharing a pair between
            // two beats, so the number is a plain product. allPairs keeps the total of the first
            // round.
            done.pairs = static_cast<std::uint64_t>(open.size()) * windows.size();
            for (std::size_t b : open) {
                const short* own = window(*lead, b);
                for (std::size_t j = 0; j < windows.size(); ++j)
                    tallies[b].Add(own ? correlations.Exact(own, j) : 1.0);
                done.compared += windows.size();
                if (progress)
                    progress(done);
            }
        }
    }
    std::vector<bool> deviating(beatCount);
    for (std::size_t b = 0; b < beatCount; ++b)
        deviating[b] = tallies[b].Deviates(values);
    return deviating;
}

// Changes only deviating beats and the class 0 neighbours of those given class 1. With fewer than
// two beats there is no RR interval to take a median of; DetectSynchronousBeats calls this with at
// least two.
void ClassifyShapes(BeatList& beats, const LeadList& leads, int sampleRate, const ShapeProgress& progress)
{
    const std::size_t beatCount = beats.size();
    const std::vector<bool> deviating = DeviatingShapes(beats, leads, sampleRate, progress);
    std::vector<std::int32_t> rr;
    for (std::size_t i = 1; i < beatCount; ++i)
        rr.push_back(static_cast<std::int32_t>(beats[i].first - beats[i - 1].first));
    const float median = MedianOfValues(static_cast<int>(rr.size()), rr.data());
    for (std::size_t b = 0; b < beatCount; ++b) {
        // A beat without correlations (no valid window to compare with) keeps its class.
        if (!deviating[b])
            continue;
        // The first beat has no interval before it and the last none after it. The median stands
        // in, which passes neither limit below, so the other interval decides alone.
        const std::int64_t previous = b == 0 ? static_cast<std::int64_t>(median)
                                             : static_cast<std::int64_t>(beats[b].first) - beats[b - 1].first;
        const std::int64_t next = b + 1 == beatCount ? static_cast<std::int64_t>(median)
                                                     : static_cast<std::int64_t>(beats[b + 1].first) - beats[b].first;
        // With a median of 500 samples, an interval before the beat under 400 or one after it over
        // 600 gives class 1; otherwise the beat gets class 2.
        if (previous < 0.8 * median || next > 1.2 * median) {
            beats[b].second = 1;
            // Only neighbours still at 0 are marked, so a class 1 or 2 set earlier survives. A
            // following beat marked -1 here is still overwritten if it deviates itself when its
            // turn comes.
            if (b > 0 && beats[b - 1].second == 0)
                beats[b - 1].second = -1;
            if (b + 1 < beatCount && beats[b + 1].second == 0)
                beats[b + 1].second = -1;
        } else {
            beats[b].second = 2;
        }
    }
}

LeadList BridgeMissingSamples(const LeadList& leads, std::vector<std::vector<short>>& storage)
{
    constexpr short Missing = -32768;
    LeadList result = leads;
    storage.clear();
    // The result points at elements of storage. At most one copy is added per lead, so this
    // reservation keeps them from moving. The caller must keep storage alive and unchanged as long
    // as it uses the result.
    storage.reserve(leads.size());
    for (std::size_t l = 0; l < leads.size(); ++l) {
        const std::vector<short>& lead = *leads[l];
        const auto firstValid = std::find_if(lead.begin(), lead.end(), [](short v) { return v != Missing; });
        // A lead with no valid sample at all is passed through as it is. Past this point at least
        // one sample is valid, which the gap at the start below relies on.
        if (firstValid == lead.end() || std::find(lead.begin(), lead.end(), Missing) == lead.end())
            continue;
        // A gap between two samples becomes the straight line between them; a gap at either end
        // holds the nearest sample.
        std::vector<short>& bridged = storage.emplace_back(lead);
        const std::size_t n = bridged.size();
        std::size_t i = 0;
        while (i < n) {
            if (bridged[i] != Missing) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < n && bridged[end] == Missing)
                ++end;
            // A gap at the start has no sample before it, so the first valid one serves for both
            // ends and the step is 0. A gap reaching the end of the lead likewise repeats the
            // sample before it.
            const short before = i > 0 ? bridged[i - 1] : bridged[end];
            const short after = end < n ? bridged[end] : before;
            // The line has one step more than the gap has samples: between 10 and 40, a gap of two
            // gives a step of 30 / 3 = 10 and the values 20 and 30.
            const double step = static_cast<double>(after - before) / static_cast<double>(end - i + 1);
            for (std::size_t k = i; k < end; ++k)
                bridged[k] = static_cast<short>(std::lround(before + step * static_cast<double>(k - i + 1)));
            i = end;
        }
        result[l] = &bridged;
    }
    return result;
}

// Returns false when there are no leads or all are empty. Shorter leads contribute nothing, not
// even over the stretch they cover.
bool ComputeVectorMagnitude(const LeadList& leads, std::vector<short>& magnitude)
{
    magnitude.clear();
    std::size_t longest = 0;
    for (const auto* lead : leads)
        longest = std::max(longest, lead->size());
    magnitude.reserve(longest);
    for (std::size_t i = 0; i < longest; ++i) {
        float sum = 0.0f;
        for (const auto* lead : leads) {
            if (lead->size() == longest) {
                // Squared as 32-bit integers, where even (-32768)^2 = 2^30 fits. Values 3 and 4 in
                // two leads give a magnitude of 5.
                const std::int32_t s = (*lead)[i];
                sum += static_cast<float>(s * s);
            }
        }
        // At most twelve leads of 32768^2 fit a 16-bit root only below 32768: cap it there.
        magnitude.push_back(static_cast<short>(std::min(std::trunc(std::sqrt(sum)), 32767.0f)));
    }
    return !magnitude.empty();
}

// Makes at most two passes through the loop, the second with secondVariant set. An empty lead list
// takes no leads in either pass and ends as BeatsNotFound. The beat list is not cleared on
// failure, so callers must go by the return value.
int DetectSynchronousBeats(BeatList& beats, const LeadList& givenLeads, const std::vector<std::int32_t>& offsets,
                           std::vector<bool>& excluded, int sampleRate, const ShapeProgress& progress)
{
    if (offsets.size() != givenLeads.size())
        return BeatsNotFound;
    // Holds the bridged copies that leads points to, so it has to live as long as leads does.
    std::vector<std::vector<short>> bridged;
    const LeadList leads = BridgeMissingSamples(givenLeads, bridged);
    bool secondVariant = false;
    std::vector<int> positions;
    // The second variant filters the leads a few at a time, side by side.
    constexpr std::size_t FilteredAtOnce = 2;
    // One buffer for the filtered leads of a group, so that it is one allocation.
    std::vector<float> filtered;
    QRSWorkspace workspace;
    for (;;) {
        // Both outputs start afresh in each pass; otherwise the second pass would append to the
        // beats of the first.
        beats.clear();
        excluded.assign(leads.size(), false);
        for (std::size_t i = 0; i < leads.size(); ++i) {
            if (leads[i]->size() != leads[0]->size() || offsets[i] != 0)
                return LeadsNotSynchronous;
        }

        std::size_t taking = 0;
        for (std::size_t i = 0; i < leads.size(); ++i) {
            excluded[i] = IsMirrorSymmetric(*leads[i]);
            if (!excluded[i] && !leads[i]->empty())
                ++taking;
        }

        // The cluster width is 50 ms in samples, 25 at 500 Hz.
        ClusterList clusters(0.05 * sampleRate);
        std::vector<std::size_t> taken;
        for (std::size_t l = 0; l < leads.size(); ++l) {
            if (!excluded[l] && !leads[l]->empty())
                taken.push_back(l);
        }
        // The check above has made all lengths equal, so the first lead's length holds for every
        // lead.
        const int count = leads.empty() ? 0 : static_cast<int>(leads[0]->size());
        for (std::size_t first = 0; first < taken.size(); first += FilteredAtOnce) {
            const std::size_t last = std::min(taken.size(), first + FilteredAtOnce);
            if (secondVariant) {
                const short* inputs[FilteredAtOnce];
                float* outputs[FilteredAtOnce];
                for (std::size_t t = first; t < last; ++t) {
                    // The size is the same each time, so only the first call allocates and the
                    // output pointers already taken for this group stay valid.
                    filtered.resize(FilteredAtOnce * static_cast<std::size_t>(count));
                    inputs[t - first] = leads[taken[t]]->data();
                    outputs[t - first] = filtered.data() + (t - first) * static_cast<std::size_t>(count);
                }
                LowPassZeroPhase(count, outputs, inputs, static_cast<int>(last - first), sampleRate, 30.0f);
            }
            for (std::size_t t = first; t < last; ++t) {
                float slope = 0.0f;
                if (!secondVariant)
                    DetectQRSByDerivative(positions, leads[taken[t]]->data(), count, 0.0f, sampleRate, &slope,
                                          workspace);
                else
                    DetectQRSByDerivative(positions, filtered.data() + (t - first) * static_cast<std::size_t>(count), count, 0.0f, sampleRate, &slope,
                                          workspace);
                for (int position : positions)
                    clusters.Add(static_cast<std::uint32_t>(position));
            }
        }

        bool retry = taking == 0;
        if (!retry) {
            std::size_t excludedCount = 0;
            for (bool e : excluded)
                excludedCount += e ? 1 : 0;
            // The share is measured against the leads left after exclusion: with 12 leads and 2
            // excluded, u is 10 and a cluster needs at least 4 members.
            const double u = static_cast<double>(leads.size() - excludedCount);
            clusters.MergeAndVisit([&](float centre, std::size_t members) {
                // Adding 0.5 before the cast rounds the centre to the nearest sample. Every beat
                // starts with class 0, which ClassifyShapes then refines.
                if (members >= 0.4 * u)
                    beats.emplace_back(static_cast<std::uint32_t>(centre + 0.5f), 0);
            });
            retry = beats.size() <= 1;
        }
        if (!retry) {
            ShapeProgress passProgress;
            // The wrapper takes its own copy of the report, so it can add which pass is running,
            // something DeviatingShapes does not know. Without a callback passProgress stays empty
            // and the reports are skipped.
            if (progress)
                passProgress = [&progress, secondVariant](ShapeComparison done) {
                    done.lowPassed = secondVariant;
                    progress(done);
                };
            ClassifyShapes(beats, leads, sampleRate, passProgress);
            const float rr = ComputeRRGlobalMS(sampleRate, beats);
            // The undefined value is ruled out before it is divided by. An RR of 400 ms is exactly
            // 150 per minute and one of 2000 ms exactly 30; both limits are still accepted.
            retry = rr == UndefinedRR || 60000.0f / rr > 150.0f || 60000.0f / rr < 30.0f;
        }
        if (retry) {
            // A failed second pass ends the search, which bounds the loop.
            if (secondVariant)
                return BeatsNotFound;
            secondVariant = true;
            continue;
        }
        for (bool e : excluded) {
            if (e)
                return BeatsFoundSomeLeadsExcluded;
        }
        return BeatsFound;
    }
}

} // namespace ZEVO::Median
