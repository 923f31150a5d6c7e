#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Graphics {

// The progress dialog's estimate line. jobsStarted counts the running job (1-based);
// elapsedSeconds is the time since the run started. Up to two started jobs the text is
// "Calculating time..."; after that the time left is the mean time per started job times the
// jobs in the list, less the time elapsed, truncated to whole seconds.
std::string ProgressEstimateText(std::uint32_t jobsStarted, std::int32_t jobCount, double elapsedSeconds);

// "Estimated time to complete work: " with the hours (all of them: a run of more than a day shows
// 25 hours, not 01), the minutes when not 0 and always the seconds, each with at least two digits.
std::string RemainingTimeText(std::int64_t remainingSeconds);

} // namespace ZEVO::Graphics
